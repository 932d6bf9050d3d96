// What building shinglers needs from the firmware masker, the mask packing
// and the nozzle replacer.  Each is one function the masker plugs in; a
// service that is not plugged in is empty, and a print mode that needs it is
// refused (generated masks) or goes without it (sizes 0, no replacement).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"
#include "zemvi_encap/swath_mgr/swathcut/maskdesc.h"

struct DeadNozzleTable;

// A mask the firmware masker generated from a stored parameter record,
// already packed for the descriptor.
struct GeneratedMask {
    std::vector<std::uint8_t> packed;
    std::vector<std::uint16_t> levels;  // the masker's levels; the low byte of each is kept
};

struct GeneratedMaskRequest {
    DbView parameterRecord;  // bounded to the Shingler record's end
    std::span<const DeadNozzleTable* const> deadNozzleTables;  // empty: none
    std::int32_t rowShift = 0;
    std::uint32_t maskerMemory = 0;
    std::uint16_t rows = 0;     // the level record's geometry, which the mask must have
    std::uint16_t columns = 0;
    int maskType = 0;   // the entry's second level count
    int subSweeps = 0;
    int packingUnit = 0;
};

// Nothing when the masker cannot build the mask; the print mode is refused.
using GeneratedMaskProvider = std::function<std::optional<GeneratedMask>(const GeneratedMaskRequest&)>;

// Size in bytes of a mask's packed form.
using PackedMaskSizer = std::function<std::uint32_t(const MaskDescriptor& mask, int maskType, int subSweeps,
                                                    int packingUnit)>;

struct NozzleReplacementRequest {
    std::span<MaskDescriptor> passes;
    std::int32_t valueB = 0;
    std::int32_t r24 = 0;
    std::int32_t r26 = 0;
    int maskType = 0;
    int subSweeps = 0;
    int packingUnit = 0;
    // The pen's dead-nozzle record; the replacer works on a copy that takes
    // the entry's flags word in place of the record's and the record's own
    // flags word after it.
    const DeadNozzleTable* penTable = nullptr;
    std::uint16_t entryFlags = 0;
    std::int32_t rowShift = 0;
    std::uint32_t maskerMemory = 0;
};

using DeadNozzleReplacer = std::function<void(NozzleReplacementRequest&)>;

struct ShinglerServices {
    GeneratedMaskProvider generate;
    PackedMaskSizer packedSize;
    DeadNozzleReplacer replaceNozzles;
};
