// Print parameters the swath cutter derives from the Quo block and the media
// record for the print mode; the uber engine reads the black depletion and the
// extra black level from them.
#pragma once

#include <cstdint>

struct DerivedPrintParams {
    std::uint8_t kDepletionPercent = 0;   // p0
    std::uint8_t dropVolumeSlope = 100;
    std::uint8_t kMergeExpand = 0;        // extra black level
    std::uint8_t kDepletionSlope = 0;     // depletion blend
    std::uint16_t mediaFlag = 0;          // switch between the two depletion denominators
    std::uint8_t blackIdFillPercent = 100;  // p6
};
