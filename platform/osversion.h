// The operating system's version, as GetVersionExW reports it.
#pragma once

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

// Fails with ERROR_INVALID_PARAMETER unless dwOSVersionInfoSize is 276.
BOOL GetVersionExW(OSVERSIONINFOW* info);

// The test side; the default is NT 6.1.
class FakeOsVersion {
public:
    static void Set(DWORD platformId, DWORD major, DWORD minor);
    static void Fail();
    static void Reset();
};

}  // namespace win
