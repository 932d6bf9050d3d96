// The library's one export, and what its load and unload do.  The platform's
// own entry (posix/ or win32/) calls the two below.
#include "language_monitor/LibraryEntry.h"
#include "language_monitor/MonitorEntry.h"

namespace {

bool attached = false;

}  // namespace

namespace zemvimon {

bool AttachLibrary() {
    attached = MonitorDllMain(DLL_PROCESS_ATTACH) != 0;
    return attached;
}

void DetachLibrary() {
    if (attached) MonitorDllMain(DLL_PROCESS_DETACH);
    attached = false;
}

}  // namespace zemvimon

extern "C" __attribute__((visibility("default"))) win::MONITOR2* InitializePrintMonitor2(win::MONITORINIT* init,
                                                                                         win::HANDLE* monitor) {
    // Without the spooler's library the monitor cannot serve (its load would have failed).
    if (!attached) {
        win::SetLastError(win::ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return zemvimon::InitializePrintMonitor2(init, monitor);
}
