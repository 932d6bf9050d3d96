#include "platform/wintypes.h"

namespace win {

WString Folded(const WString& text) {
    WString out = text;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

WString Widen(const std::string& text) {
    // Every name the stand-ins take is ASCII; bytes beyond it keep their value.
    WString out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

std::string Narrow(const WString& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace win
