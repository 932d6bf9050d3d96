// The nine words of one pen group of a print element.
#pragma once

#include <cstdint>

struct PenGroupSpec {
    std::int32_t shingleType = 8;   // shingle selector 0..7
    std::int32_t colourMask = 0;    // colour groups: bit 0 plane 1 ... bit 4 plane 5
    std::int32_t firstNozzle = 0;
    std::int32_t lastNozzle = 0;
    std::int32_t firingResolution = 0;
    std::int32_t overlapRows = 0;
    std::int32_t maskValue = 0;
    std::int32_t shinglerPass = 0;  // k > 0: the group's shinglers go to pass k - 1 first
    std::int32_t partitions = 0;    // 1, 2, 3; 0 = from the plane's configuration
};

// How a print element's groups choose their rows.
enum LineSelectMode : int { SelectNormal = 0, SelectBeforeSmartPass = 1, SelectSmartPassOnly = 2, SelectUnderPen = 3 };
