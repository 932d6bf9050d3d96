// The monitor's process-wide pieces: load and unload, the monitor lock, the
// spooler library and its functions by name, the operating-system kind and
// the table handed to the spooler.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/modules.h"
#include "platform/portmonitor.h"
#include "platform/wintypes.h"

namespace zemvimon {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::HANDLE;
using win::WCHAR;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// Library entry: attach makes the lock and loads the spooler library (and
// fails without it); detach undoes both.
BOOL MonitorDllMain(DWORD reason);

// The one monitor lock.  Re-entrant; never held across a port monitor call.
void EnterMonitorLock();
void LeaveMonitorLock();
// Whether the calling thread holds the lock (what a port monitor call must never see).
bool MonitorLockHeldHere();

class MonitorLock {
public:
    MonitorLock() { EnterMonitorLock(); }
    ~MonitorLock() { LeaveMonitorLock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;
};

// A spooler function looked up afresh, under the lock; null when the library
// or the name is missing (no error of our own is set then).
win::FARPROC GetSpoolerFunctionProc(const char* name);

template <typename Function>
Function GetSpoolerFunction(const char* name) {
    return reinterpret_cast<Function>(GetSpoolerFunctionProc(name));
}

// 0 Win32s, 1 9x, 2 NT3, 3 NT4, 4 NT5.0, 5 NT5.1, 6 NT5.2, 7 NT6.x, 8 other or failure.
int GetOsKind();

// Process-wide job bookkeeping shared with the status and cancel paths.
inline constexpr std::uint32_t kJobActive = 0x10000000;
extern std::atomic<std::int32_t> CancelCountdown;
extern std::atomic<std::uint32_t> DeviceCancelPending;
extern std::atomic<std::uint32_t> JobActiveMark;

win::MONITOR2* InitializePrintMonitor2(win::MONITORINIT* init, HANDLE* monitor);
void MonShutdown(HANDLE monitor);

}  // namespace zemvimon
