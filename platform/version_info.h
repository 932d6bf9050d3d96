// The file version of the process's executable, as the render modules read it
// through the version-resource calls.  On Windows these are the system's and
// the version is the file's version resource.  The Linux stand-in reads the
// text "a.b.c.d" from a file next to it named <file>.version; tests may set
// versions and the executable's name directly.
#pragma once

#include <array>
#include <optional>

#include "platform/wintypes.h"

namespace win {

using UINT = std::uint32_t;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// A null module names the process's executable.  Returns the characters
// copied, 0 on failure; a name cut to fit is terminated.
DWORD GetModuleFileNameW(void* module, WCHAR* fileName, DWORD size);
DWORD GetFileVersionInfoSizeW(const WCHAR* fileName, DWORD* handle);
BOOL GetFileVersionInfoW(const WCHAR* fileName, DWORD handle, DWORD length, void* data);
BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length);

// Stand-in set-up (Linux only).
using FileVersion = std::array<WORD, 4>;
void SetFileVersion(const WString& fileName, std::optional<FileVersion> version);
void ClearFileVersions();
// Empty: the real executable's path.
void SetModuleFileName(const WString& fileName);

}  // namespace win
