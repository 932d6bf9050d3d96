// One pass of one shingler entry: the mask geometry, where its stored or
// generated mask lies, its values and its level bytes.
#pragma once

#include <cstdint>
#include <vector>

struct MaskDescriptor {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    const std::uint8_t* packedMask = nullptr;  // into the database, or ownedMask
    const std::uint8_t* maskData = nullptr;    // the mask set, into the database; null: none
    std::uint16_t valuesPresent = 0;
    std::uint16_t topLevel = 0;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> ownedMask;        // a generated mask, packed
    std::vector<std::uint8_t> thresholdPlanes;  // set by the generated-mask route only
    std::vector<std::uint8_t> ownedData;        // a generated mask's rows x columns bytes (maskData)
};
