// One plane's page image for the printer model's end-to-end tests, a bit per
// dot, rows as the host sends them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace printer {

struct PageImage {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> rows;

    PageImage(int w, int h)
        : width(w), height(h), rows(static_cast<std::size_t>(h), std::vector<std::uint8_t>(static_cast<std::size_t>(w / 8))) {}
    bool Bit(int x, int y) const {
        return (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
    }
    void Set(int x, int y) {
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    bool RowBlank(int y) const {
        const auto& row = rows[static_cast<std::size_t>(y)];
        return std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
    }
};

}  // namespace printer
