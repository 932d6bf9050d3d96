// The mask that one pen of a sweep prints with: the mask geometry and data
// of its shingler, and where each sub-sweep's part of the packed mask block
// lies for the two print directions.
#pragma once

#include <array>
#include <cstdint>

// What the shingler's mask descriptor contributes to a pen mask.
struct MaskSource {
    std::uint32_t maskRows = 0;
    std::uint32_t maskColumns = 0;
    const std::uint8_t* maskSet = nullptr;       // the mask data
    const std::uint8_t* packedMask = nullptr;    // the packed mask parameter block
    std::uint16_t valuesPresent = 0;
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
};

struct PenMaskRecord {
    static constexpr int kMaxSubSweeps = 4;

    PenMaskRecord(const MaskSource& source, std::uint32_t shinglerKind, std::uint16_t dataHorizontalResolution,
                  std::uint16_t dataVerticalResolution, std::uint16_t subSweeps, std::uint16_t maskWordD,
                  std::uint32_t firstNozzleRow, int levelsA, int levelsB, std::uint16_t bitsPerDot,
                  std::uint32_t blockSize, std::uint16_t lastValue);

    // Bits a mask level needs: 1 up to two levels, 2 up to four, else 4.
    static std::uint16_t BitsPerLevel(int levels);

    std::uint32_t maskRows;
    std::uint32_t maskColumns;
    std::array<const std::uint8_t*, kMaxSubSweeps> firstHalf{};   // direction 0
    std::array<const std::uint8_t*, kMaxSubSweeps> secondHalf{};  // the other direction
    const std::uint8_t* maskSet;
    std::uint32_t firstNozzleRow;
    std::uint32_t shinglerKind;
    std::uint16_t dataHorizontalResolution;
    std::uint16_t dataVerticalResolution;
    std::uint16_t subSweeps;
    std::uint16_t maskWordD;
    std::uint16_t bitsPerLevelA;
    std::uint16_t bitsPerLevelB;
    std::uint16_t bitsPerDot;
    std::uint16_t valuesPresent;
    std::uint32_t valueA;
    std::uint32_t valueB;
    std::uint32_t blockSize;
    std::uint16_t lastValue;
};
