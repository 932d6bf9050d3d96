// What page set-up learns about the job from the print mode (the uber engine
// fills every field; the stored-record route only the first two and the last).
#pragma once

#include <cstdint>

struct PrintModeJobInfo {
    std::uint16_t depletionFlag = 0;      // 0 or 8
    std::uint16_t memByte = 0;            // share of the raster needs served, percent
    std::uint32_t memValueD = 0;          // raster-store bytes of the largest needs
    std::int32_t topOffset = 0;           // first-raster offset, native rows (negated)
    std::uint32_t maxSubAdvance = 0;      // native rows
    std::uint32_t maxMinAdvance = 0;      // native rows
    std::uint32_t memValueC = 0;          // free SRAM bytes after the masks
    std::uint16_t dropTarget = 0;         // black drops per pixel kept, hundredths
    std::uint16_t lastWord = 0;
};
