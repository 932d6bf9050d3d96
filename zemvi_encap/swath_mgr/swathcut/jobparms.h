// The job's memory and geometry parameters that page set-up hands the print
// mode (the uber engine copies them; the resource route reads only the
// masker memory).
#pragma once

#include <array>
#include <cstdint>

class CUberMaskCache;

struct PrintJobParams {
    std::uint32_t rasterStore = 0;    // bytes of printer memory for raster data
    std::uint32_t rasterWidth = 0;    // dots
    std::uint32_t rasterReserve = 0;  // bytes of the raster store kept back
    std::uint32_t rowOverhead = 0;    // bytes added to every stored row
    std::uint32_t sramSize = 0;       // bytes of printer SRAM
    std::array<std::uint16_t, 4> swingSizes{};
    std::uint16_t pixelCacheExtra = 0;  // words per nozzle column
    std::uint16_t blockSize = 0;
    std::uint16_t unused16 = 0;
    std::int32_t vertAlign = 0;  // native rows
    std::uint32_t depletionRatioNum = 1000;
    std::uint32_t depletionRatioDenA = 1000;
    std::uint32_t depletionRatioDenB = 1000;
    std::uint32_t maskerMemory = 179200;  // bytes the firmware masker may use
    std::uint32_t maskMemory = 0x18000;   // bytes of printer memory for masks
    std::int32_t worstVertAlign = 0;      // native rows
    std::uint32_t penEnableMask = 0;      // bit s enables pen slot s; 0: all
    std::uint32_t jobOption1 = 0;         // carried, read by nothing
    std::uint32_t unused32 = 0;
    CUberMaskCache* maskCache = nullptr;  // the job's generated masks (not owned); none: made afresh
};
