// The mask one pen of a three-pen sweep prints with: the current pass's mask
// of the plane shingler serving the pen, and the shingler's values.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlaneMaskRecord {
    std::uint32_t maskWidth = 0;
    std::uint32_t maskHeight = 0;
    std::uint32_t planeValue = 0;
    const std::uint8_t* maskData = nullptr;  // null: the pass has no mask data
    std::uint32_t reserved = 0;
    std::uint32_t constructorType = 0;
    std::uint16_t maskResolution = 0;
    std::uint16_t secondMaskResolution = 0;
    std::size_t maskDataSize = 0;  // bytes from maskData to the end of its record
};
