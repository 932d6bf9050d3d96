// The DLL entry: the load fails without the spooler's library.
#include "language_monitor/LibraryEntry.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // The monitor keeps no per-thread state: the spooler's many threads need not call in.
        DisableThreadLibraryCalls(instance);
        return zemvimon::AttachLibrary() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // At process exit the other threads are gone and the loader lock is held:
        // nothing may be waited for, and the system frees everything anyway.
        if (reserved == nullptr) zemvimon::DetachLibrary();
        return TRUE;
    default:
        return TRUE;
    }
}
