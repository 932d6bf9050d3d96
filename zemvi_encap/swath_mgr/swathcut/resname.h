// Resource names built from a base name and a suffix into a fixed field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// base + suffix, cut to the field so that it always ends in a terminator.
template <std::size_t N>
void MakeResourceName(char (&dest)[N], std::string_view base, std::string_view suffix) {
    std::size_t at = 0;
    for (std::string_view part : {base, suffix}) {
        const std::size_t n = std::min(part.size(), N - 1 - at);
        std::copy_n(part.begin(), n, dest + at);
        at += n;
    }
    dest[at] = '\0';
}
