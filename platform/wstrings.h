// The wide-string comparisons and character classes the monitor asks of the
// system.  Case is folded for every letter, not only ASCII ones.
#pragma once

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

inline constexpr DWORD LOCALE_INVARIANT = 0x007F;
inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// <0, 0, >0 as the texts compare with case folded; null sorts first.
int lstrcmpiW(const WCHAR* a, const WCHAR* b);
// Lengths of -1 mean "up to the terminator".  0 with ERROR_INVALID_PARAMETER
// on bad arguments.
int CompareStringW(DWORD locale, DWORD flags, const WCHAR* a, int aLength, const WCHAR* b, int bLength);
BOOL IsCharAlphaNumericW(WCHAR c);

}  // namespace win
