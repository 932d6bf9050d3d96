// What each platform's form supplies beneath the parts of the services that
// are the same everywhere (test hooks, comparisons, text helpers).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/guid.h"
#include "platform/wintypes.h"

namespace win::system {

HRESULT NewGuid(GUID* guid);
bool LocalTime(std::tm* out);
void Sleep(std::uint32_t milliseconds);
// One 16-bit unit to lower case by the system's table; a unit that is half of
// a surrogate pair, or has no lower case, stays as it is.
WCHAR FoldCase(WCHAR c);
bool IsAlphaNumeric(WCHAR c);

}  // namespace win::system
