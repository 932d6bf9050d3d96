// The monitor table's port and job entry points.
#pragma once

#include "language_monitor/MonitorEntry.h"

namespace zemvimon {

BOOL MonOpenPortEx(HANDLE monitor, HANDLE monitorPort, WCHAR* portName, WCHAR* printerName, HANDLE* port,
                   win::MONITOR2* portMonitor);
BOOL MonStartDocPort(HANDLE port, WCHAR* printerName, DWORD jobId, DWORD level, BYTE* docInfo);
BOOL MonWritePort(HANDLE port, BYTE* buffer, DWORD size, DWORD* written);
BOOL MonReadPort(HANDLE port, BYTE* buffer, DWORD size, DWORD* read);
BOOL MonEndDocPort(HANDLE port);
BOOL MonClosePort(HANDLE port);

// At unload: every status thread is told to stop; none is waited for (each
// holds the library until it has ended).
void AskAllStatusThreadsToStop();

}  // namespace zemvimon
