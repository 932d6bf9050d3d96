/*
 * Compares and classifies UTF-16 text. Both comparisons measure their strings and then share one
 * unit-by-unit loop; the system's tables are asked only about units not settled here.
 */
#include "platform/wstrings.h"

#include "platform/shared/system.h"

namespace win {

namespace {

WCHAR Fold(WCHAR c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a pair: no case of its own
    return system::FoldCase(c);
}

int Compare(const WCHAR* a, std::size_t aLength, const WCHAR* b, std::size_t bLength, bool fold) {
    for (std::size_t i = 0;; ++i) {
        bool aEnd = i == aLength, bEnd = i == bLength;
        // The string that ends first sorts first: "ab" against "abc" gives -1 at i = 2, and two
        // that end together are equal.
        if (aEnd || bEnd) return aEnd && bEnd ? 0 : aEnd ? -1 : 1;
        WCHAR x = fold ? Fold(a[i]) : a[i], y = fold ? Fold(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
}

std::size_t Length(const WCHAR* text, int given) {
    // A negative length means the text ends at its first zero unit; a given length is taken as it
    // is, zeros inside included.
    if (given >= 0) return static_cast<std::size_t>(given);
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

int lstrcmpiW(const WCHAR* a, const WCHAR* b) {
    // Null sorts before every string, even an empty one, and equals only null.
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    return Compare(a, Length(a, -1), b, Length(b, -1), true);
}

int CompareStringW(DWORD, DWORD flags, const WCHAR* a, int aLength, const WCHAR* b, int bLength) {
    if (a == nullptr || b == nullptr || aLength < -1 || bLength < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int order = Compare(a, Length(a, aLength), b, Length(b, bLength), (flags & NORM_IGNORECASE) != 0);
    // Returning 0 means failure here, so an equal result must leave as CSTR_EQUAL and not as the 0
    // from Compare.
    return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

BOOL IsCharAlphaNumericW(WCHAR c) {
    if (c >= 0xD800 && c <= 0xDFFF) return FALSE_;
    return system::IsAlphaNumeric(c) ? TRUE_ : FALSE_;
}

}  // namespace win
