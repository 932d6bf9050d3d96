// The nine words of one pen group of a print element.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CPrintModeConfig;
class CSweep;
class CSweepSource;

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

// Nozzles and overlap rows go into 32-bit page-location arithmetic (times the
// row height); nozzles travel in 16 bits in the sweep record.
inline bool InNozzleRange(std::int64_t v) { return v >= -0xFFFF && v <= 0xFFFF; }

// How a print element's groups choose their rows.
enum LineSelectMode : int { SelectNormal = 0, SelectBeforeSmartPass = 1, SelectSmartPassOnly = 2, SelectUnderPen = 3 };

// A colour plane that a print element prints: the first group naming it and
// the plane's pens.
struct ColourPlaneGroup {
    int plane = 0;
    PenGroupSpec spec;
    std::vector<std::uint32_t> penIds;
};

// The installed colour planes 1..planes that the groups name, in plane order.
// `distinct` turns false when two groups name one plane.
std::vector<ColourPlaneGroup> ColourPlaneGroups(std::span<const PenGroupSpec> groups, int planes,
                                                const CPrintModeConfig* config, bool& distinct);

// The sweeps of one pass, one a plane, as one sweep that moves as the last
// plane's; the first alone when their pens do not fit one sweep.
std::unique_ptr<CSweep> MergePlaneSweeps(CSweepSource& cutter, std::vector<std::unique_ptr<CSweep>>& sweeps,
                                         const CPrintModeConfig* config, std::int32_t value4);
