// Golden bytes written as hex text: "24 00 10 ..." (spaces ignored).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

inline std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of a pair until its partner comes; -1 means none is waiting.
    int high = -1;
    for (char c : text) {
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else if (c == ' ' || c == '\n') continue;
        else throw std::invalid_argument("bad hex text");
        if (high < 0) {
            high = value;
        } else {
            // Spaces may fall inside a pair: "2 4" also gives 2 << 4 | 4 = 0x24.
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A lone last digit is refused, while empty text gives an empty vector.
    if (high >= 0) throw std::invalid_argument("odd hex text");
    return bytes;
}
