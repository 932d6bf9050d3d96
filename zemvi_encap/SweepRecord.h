// Everything the job writer and the swath builder need of one sweep: where
// and how the head moves, and per pen slot its rows, resolutions, nozzles
// and mask geometry.  The swath manager fills the sweep's part, the swath
// builder the data's part (extents, coding, the lowered speed).
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int kSweepSlots = 18;

template <typename T>
using SlotArray = std::array<T, kSweepSlots>;

// A pen's slot in the record: the pen id for ids 1 to 17, else slot 0.
constexpr int PenIdToSlot(std::uint32_t penId) { return penId >= 1 && penId < kSweepSlots ? static_cast<int>(penId) : 0; }

struct SweepRecord {
    // --- the sweep, from the swath manager ---
    std::int32_t verticalPosition = 0;  // 1/2400 inch
    std::uint8_t direction = 0;         // 0 left to right
    std::uint8_t carriageSpeed = 0;     // lowered by the ink-flux limit
    std::uint8_t returnSpeed = 0;
    std::uint8_t mediaByte52 = 0;
    std::uint8_t mediaByte56 = 0;
    std::int32_t nearbyData = 0;
    std::uint8_t dryTime = 0;
    std::uint16_t nativeHorizontalResolution = 0;
    std::int32_t firstPlane = 0;
    std::int32_t inkFluxWindow = 0;  // 0: no dot counting, no speed limit
    std::uint16_t speedTableChoice = 0;
    std::span<const std::uint8_t> speedTable;  // from the first entry on
    std::uint16_t speedTableCount = 0;

    // --- per pen slot, from the swath manager ---
    SlotArray<std::int32_t> penPresent{};
    SlotArray<std::uint16_t> penHorizontalResolution{};
    SlotArray<std::uint16_t> effectiveNozzlePitch{};
    SlotArray<std::uint16_t> nozzlesPerInch{};
    SlotArray<std::uint16_t> firstNozzle{};
    SlotArray<std::uint16_t> lastNozzle{};
    SlotArray<std::int32_t> firstBandRow{};  // rows of the page's band index
    SlotArray<std::int32_t> lastBandRow{};
    SlotArray<std::int32_t> firstSubRow{};  // the first row's place among its band's rows of the plane
    SlotArray<const std::uint8_t*> maskSet{};
    SlotArray<std::int32_t> maskFirstRow{};
    SlotArray<std::uint16_t> dataHorizontalResolution{};
    SlotArray<std::uint16_t> dataVerticalResolution{};
    SlotArray<std::uint16_t> divisionOffset{};  // 1/4800 inch
    SlotArray<std::uint16_t> maskColumnOffset{};
    SlotArray<std::uint16_t> rasterColumnsPerPenDot{};
    SlotArray<std::uint16_t> horizontalOffset{};  // dots of the data resolution
    SlotArray<std::int32_t> maskBlockPresent{};
    SlotArray<std::uint8_t> subSweeps{};
    SlotArray<std::uint16_t> maskColumns{};
    SlotArray<std::uint16_t> subSweepRows{};
    SlotArray<const std::uint8_t*> maskBlock{};
    SlotArray<std::int32_t> maskBlockLength{};
    SlotArray<std::uint16_t> maskWordC{};
    SlotArray<std::uint16_t> maskWordD{};
    SlotArray<std::uint8_t> bitsPerDot{};
    SlotArray<std::int32_t> twoMask{};
    SlotArray<std::int32_t> maskWordG{};
    SlotArray<std::int32_t> maskParameter{};

    // --- the data, from the swath builder ---
    std::int32_t headerSize = 0;
    std::uint32_t penDataMask = 0;
    std::int32_t coded = 0;
    std::int32_t rawBytes = 0;
    std::int32_t codedBytes = 0;
    std::int32_t dotCountOff = 0;
    SlotArray<std::uint16_t> maskBlockOffset{};
    SlotArray<std::int32_t> streamOffset{};
    SlotArray<std::int32_t> dataStartColumn{};  // dots of the data resolution
    SlotArray<std::int32_t> dataEndColumn{};
};
