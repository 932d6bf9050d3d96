/*
 * Cuts the running program's path after its last backslash; with none, the result is empty.
 */
#include "wine-monitor/ProgramDirectory.h"

#include <windows.h>

std::wstring ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
