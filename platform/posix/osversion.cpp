/*
 * Answers version queries from three stored numbers, which start as NT platform 6.1 and change
 * through Set. One mutex guards them and the failure switch, so a query never mixes old and new
 * numbers.
 */
#include "platform/osversion.h"

#include <mutex>

namespace win {

namespace {
std::mutex versionMutex;
DWORD platform = VER_PLATFORM_WIN32_NT, majorVersion = 6, minorVersion = 1;
bool failing = false;
}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    std::lock_guard<std::mutex> lock(versionMutex);
    // The caller must fill in the structure size beforehand; on a refusal the structure is left
    // untouched.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) || failing) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    info->dwMajorVersion = majorVersion;
    info->dwMinorVersion = minorVersion;
    info->dwBuildNumber = 0;
    info->dwPlatformId = platform;
    info->szCSDVersion[0] = 0;
    return TRUE_;
}

void FakeOsVersion::Set(DWORD platformId, DWORD major, DWORD minor) {
    std::lock_guard<std::mutex> lock(versionMutex);
    platform = platformId;
    majorVersion = major;
    minorVersion = minor;
    // Setting a version also ends a forced failure, so Reset undoes Fail.
    failing = false;
}

void FakeOsVersion::Fail() {
    std::lock_guard<std::mutex> lock(versionMutex);
    failing = true;
}

void FakeOsVersion::Reset() { Set(VER_PLATFORM_WIN32_NT, 6, 1); }

}  // namespace win
