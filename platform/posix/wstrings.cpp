#include <clocale>
#include <cwctype>
#include <locale.h>

#include "platform/shared/system.h"

namespace win::system {

namespace {
// One UTF-8 character locale for the whole process, never the global one.
locale_t Unicode() {
    static locale_t unicode = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return unicode;
}
}  // namespace

WCHAR FoldCase(WCHAR c) {
    auto lower = towlower_l(static_cast<wint_t>(c), Unicode());
    return lower <= 0xFFFF ? static_cast<WCHAR>(lower) : c;
}

bool IsAlphaNumeric(WCHAR c) { return iswalnum_l(static_cast<wint_t>(c), Unicode()) != 0; }

}  // namespace win::system
