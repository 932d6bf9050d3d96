#include "platform/win32/windows_api.h"

#include "platform/shared/system.h"

namespace win::system {

// The single-character form of CharLowerW: the unit travels in the pointer's
// low word.
WCHAR FoldCase(WCHAR c) {
    const auto folded = reinterpret_cast<std::uintptr_t>(::CharLowerW(reinterpret_cast<LPWSTR>(std::uintptr_t{c})));
    return static_cast<WCHAR>(folded & 0xFFFF);
}

bool IsAlphaNumeric(WCHAR c) { return ::IsCharAlphaNumericW(static_cast<wchar_t>(c)) != 0; }

}  // namespace win::system
