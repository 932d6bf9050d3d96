// The library's one export, and its load and unload.
#include "language_monitor/MonitorEntry.h"

namespace {

bool attached = false;

__attribute__((constructor)) void OnLoad() { attached = zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH) != 0; }

__attribute__((destructor)) void OnUnload() {
    if (attached) zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) win::MONITOR2* InitializePrintMonitor2(win::MONITORINIT* init,
                                                                                         win::HANDLE* monitor) {
    // Without the spooler's library the monitor cannot serve (its load would have failed).
    if (!attached) {
        win::SetLastError(win::ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return zemvimon::InitializePrintMonitor2(init, monitor);
}
