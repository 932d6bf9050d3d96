// The page record that page start fills and the job writer reads.
#pragma once

#include <cstdint>

struct PageInfo {
    std::uint32_t kind = 0;  // always 101
    std::uint16_t horizontalResolution = 0;
    std::uint16_t verticalResolution = 0;
    std::int32_t pageHeight = 0;  // dots
    std::int32_t pageWidth = 0;   // dots
    std::uint16_t leftEdge = 0;
    std::uint16_t rightEdge = 0;
    std::uint16_t topEdge = 0;
    std::uint16_t bottomEdge = 0;
    std::uint16_t edgeFlag = 0;  // host property 100
    std::uint16_t horizontalExtent20 = 0;
    std::uint16_t horizontalExtent21 = 0;
    std::uint16_t verticalExtent22 = 0;
    std::uint16_t verticalExtent23 = 0;
};

inline constexpr std::uint32_t kPageInfoKind = 101;
