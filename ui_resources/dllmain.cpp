// The library entry of zeltui.  The library is resources only: the settings
// user interface loads it and reads its templates and bitmaps through the
// module handle kept here.  Built without a C runtime, so it imports nothing.
#include <windows.h>

// External linkage keeps the store: nothing in the library reads the handle.
extern "C" HINSTANCE g_zeltuiModule;
HINSTANCE g_zeltuiModule = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) g_zeltuiModule = instance;
    return TRUE;
}
