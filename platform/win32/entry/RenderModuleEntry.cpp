// The library entry point of a render module: every notification is
// accepted, and nothing is kept that the module reads.
#include "platform/win32/windows_api.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
