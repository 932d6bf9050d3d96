// Printer data and bidirectional queries on a port.
#pragma once

#include "language_monitor/MonitorEntry.h"

namespace zemvimon {

BOOL MonGetPrinterDataFromPort(HANDLE port, DWORD controlId, WCHAR* valueName, WCHAR* inBuffer, DWORD inSize,
                               WCHAR* outBuffer, DWORD outSize, DWORD* returned);
DWORD MonSendRecvBidiDataFromPort(HANDLE port, DWORD access, const WCHAR* action, void* request, void** response);

}  // namespace zemvimon
