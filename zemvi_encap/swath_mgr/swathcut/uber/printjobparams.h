// What the swath manager tells the uber engine about the job: the printer's
// memories, the raster geometry and the depletion corrections.  The engine
// copies it when it loads, so the caller's record need not outlive it.
#pragma once

#include <array>
#include <cstdint>

struct PrintJobParams {
    std::uint32_t rasterStore = 0;       // bytes of printer memory for raster data
    std::uint32_t rasterWidth = 0;       // raster width, 1/2400 inch before the loader converts it
    std::uint32_t rasterReserve = 0;     // bytes of the raster store kept back
    std::uint32_t rowOverhead = 0;       // bytes added to every stored raster row
    std::uint32_t sramSize = 0;          // bytes of printer SRAM for masks and pixel generation
    std::array<std::uint16_t, 4> swingSizes{};  // candidate dotmap swing sizes, smallest first
    std::uint16_t pixelCacheExtra = 0;   // extra words per nozzle column of the pixel cache
    std::uint16_t blockSize = 0;         // raster rows per block of the job
    std::uint16_t unused0 = 0;
    std::int32_t vertAlign = 0;          // first printable raster row, native rows
    std::uint32_t depletionRatioNum = 1000;
    std::uint32_t depletionRatioDenA = 1000;  // denominator when the derived switch is 0
    std::uint32_t depletionRatioDenB = 1000;  // denominator when it is not
    std::uint32_t maskerMemory = 179200; // bytes the firmware masker may use
    std::uint32_t maskMemory = 0x18000;  // bytes of printer memory for masks
    std::int32_t worstVertAlign = 0;     // worst-case alignment offset, native rows
    std::uint32_t penEnableMask = 0;     // bit s enables pen slot s; 0 enables all
    std::uint32_t setupArgument = 0;     // carried for the page set-up, not read by the engine
    std::uint32_t unused1 = 0;
};
