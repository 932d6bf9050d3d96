#include "language_monitor/MonitorEntry.h"

#include "language_monitor/PortEntryPoints.h"
#include "language_monitor/PrinterData.h"
#include "platform/osversion.h"
#include "platform/threads.h"

namespace zemvimon {

std::atomic<std::int32_t> CancelCountdown{1};
std::atomic<std::uint32_t> DeviceCancelPending{0};
std::atomic<std::uint32_t> JobActiveMark{0};

namespace {

win::CriticalSection monitorLock;
win::HMODULE spoolerLibrary = nullptr;
win::MONITOR2 monitorTable{};
thread_local int lockDepthHere = 0;

// Only the system copy will do: a bare name would follow the search path,
// and the loader's flag that limits the search to the system folder is
// refused by the older systems the monitor still serves.  A full path is
// accepted by all of them and never searched.
win::HMODULE LoadSpoolerLibrary() {
    constexpr DWORD kRoom = 260;  // MAX_PATH
    WCHAR folder[kRoom];
    const DWORD length = win::GetSystemDirectoryW(folder, kRoom);
    if (length == 0 || length >= kRoom) return nullptr;
    win::WString path(folder, length);
    if (path.back() != u'\\') path += u'\\';
    path += u"spoolss.dll";
    return win::LoadLibraryExW(path.c_str(), 0);
}

}  // namespace

BOOL MonitorDllMain(DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) {
        spoolerLibrary = LoadSpoolerLibrary();
        return spoolerLibrary != nullptr ? win::TRUE_ : win::FALSE_;
    }
    if (reason == DLL_PROCESS_DETACH) {
        // The loader's lock is held here: a status thread ending now would
        // need it, so none is waited for.  Each holds the library until it
        // has ended, so none can still be running in it unless it is the
        // thread unloading it.
        AskAllStatusThreadsToStop();
        MonitorLock lock;
        if (spoolerLibrary != nullptr) win::FreeLibrary(spoolerLibrary);
        spoolerLibrary = nullptr;
    }
    return win::TRUE_;
}

void EnterMonitorLock() {
    monitorLock.Enter();
    ++lockDepthHere;
}

void LeaveMonitorLock() {
    --lockDepthHere;
    monitorLock.Leave();
}

bool MonitorLockHeldHere() { return lockDepthHere > 0; }

win::FARPROC GetSpoolerFunctionProc(const char* name) {
    MonitorLock lock;
    if (spoolerLibrary == nullptr) return nullptr;
    DWORD saved = win::GetLastError();
    win::FARPROC proc = win::GetProcAddress(spoolerLibrary, name);
    win::SetLastError(saved);
    return proc;
}

int GetOsKind() {
    win::OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!win::GetVersionExW(&info)) return 8;
    switch (info.dwPlatformId) {
    case win::VER_PLATFORM_WIN32s:
        return 0;
    case win::VER_PLATFORM_WIN32_WINDOWS:
        return 1;
    case win::VER_PLATFORM_WIN32_NT:
        switch (info.dwMajorVersion) {
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return info.dwMinorVersion <= 2 ? 4 + static_cast<int>(info.dwMinorVersion) : 8;
        case 6:
            return 7;
        default:
            return 8;
        }
    default:
        return 8;
    }
}

win::MONITOR2* InitializePrintMonitor2(win::MONITORINIT* init, HANDLE* monitor) {
    if (init == nullptr || init->hckRegistryRoot == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool noBidi = GetOsKind() == 4;
    monitorTable = win::MONITOR2{};
    monitorTable.cbSize = noBidi ? 148 : 160;
    monitorTable.pfnOpenPortEx = &MonOpenPortEx;
    monitorTable.pfnStartDocPort = &MonStartDocPort;
    monitorTable.pfnWritePort = &MonWritePort;
    monitorTable.pfnReadPort = &MonReadPort;
    monitorTable.pfnEndDocPort = &MonEndDocPort;
    monitorTable.pfnClosePort = &MonClosePort;
    monitorTable.pfnGetPrinterDataFromPort = &MonGetPrinterDataFromPort;
    monitorTable.pfnShutdown = &MonShutdown;
    monitorTable.pfnSendRecvBidiDataFromPort = noBidi ? nullptr : &MonSendRecvBidiDataFromPort;
    if (monitor != nullptr) *monitor = nullptr;
    return &monitorTable;
}

void MonShutdown(HANDLE) {}

}  // namespace zemvimon
