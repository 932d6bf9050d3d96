// The dot map a pen of a dot-map shingler prints with, from one item of the
// print mode's dot maps.
#pragma once

#include <cstddef>
#include <cstdint>

struct DotmapRecord {
    std::uint32_t value4 = 0;      // the item's 16-bit values at 4 and 6
    std::uint32_t value6 = 0;
    std::uint32_t bitsPerDotCode = 0;
    std::uint32_t value0 = 0;      // and at 0
    const std::uint8_t* data = nullptr;
    const std::uint8_t* secondData = nullptr;  // null: one half only
    std::size_t dataSize = 0;        // bytes from data to the end of the item
    std::size_t secondDataSize = 0;  // bytes from secondData to the end of the item
};
