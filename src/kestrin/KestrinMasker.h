// The kestrin firmware masker: from a Shingler entry's parameter record it
// computes one multi-pass shingle mask for one pen.  A screen spreads the
// levels of every cell over the pass bands, a sine-shaped shifted boundary and
// a dithered overlap zone soften the band edges, and the mask is then expanded
// to the printer's resolution, moved off dead nozzles, split over sub-sweeps,
// quantized to drop levels and, for black, fortified by one level.
//
// Everything lives in the masker object and the masks; the tables it reads are
// constant and every random draw runs from the step's own index, so masks made
// on several threads at once are the same as masks made one after the other.
// A failed check stops the masker with no mask: the steps divide by, shift by
// and index the mask with what the checks cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kestrin/KestrinMaskerParameters.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/kprntmsk.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"

// A generated mask packed for the printer, as a Shingler entry keeps it.
struct KestrinPackedMask {
    std::uint32_t rows = 0;         // pen height
    std::uint32_t columns = 0;      // mask width at the printer's resolution
    std::uint16_t dropLevels = 0;   // pixel values run 0 (never) to dropLevels
    std::size_t packedSize = 0;     // bytes of `packed`, both halves
    std::unique_ptr<std::uint8_t[]> packed;
    // The same mask as the sweep masker reads it: header and three sets of
    // whole-word rows, set k firing the pixels of drop level 1 to k (the
    // drops a pixel of data level k takes).
    std::vector<std::uint8_t> maskSet;
};

class KestrinMasker {
public:
    // Mask values below 0, as signed bytes.
    static constexpr std::int8_t kRemoved = -6;     // 250: would print twice under a shifted overlap
    static constexpr std::int8_t kToPartner = -5;   // 251: given to its partner in the overlap zone
    static constexpr std::int8_t kNotPrinted = -3;  // 253
    static constexpr std::int8_t kUnfilled = -2;    // 254

    // The kestrin mask's five flags among the attribute bytes.
    static constexpr std::size_t kShifted = 0;
    static constexpr std::size_t kOverlapped = 1;
    static constexpr std::size_t kExpanded = CKestrinPrintMask::kExpanded;
    static constexpr std::size_t kQuantized = CKestrinPrintMask::kQuantized;
    static constexpr std::size_t kFortified = 5;

    // Bytes the base mask and the expanded mask may take together.
    static constexpr std::uint32_t kMaskerMemory = 179200;

    // The one call the shinglers make, once per pass of a masker-kind entry.
    // Reads the parameter record at the start of `record`, generates the mask
    // with the configuration's dead-nozzle tables (empty, or null entries,
    // where there are none) and packs it with the entry's mask type,
    // sub-sweep count and alignment unit.  Nothing when the record is refused,
    // a check fails, or the drop levels do not fit the type's bits.
    //
    // Where the record is: a Shingler record's level records follow its
    // entries (at 24 + 20 x entry count), 20 bytes each: u16 rows, u16
    // columns, u32 mask-data offset, u32 offset of the stored packed mask or,
    // for the masker kind, of this parameter record, then i32 values A and B
    // (-1: none); offsets count from the Shingler record's start, 0 is none.
    // Every entry whose level-records word is not 0 owns one record per pass,
    // in entry order; an entry whose word is 0 uses the records of the
    // nearest entry before it that has them.  `record` runs from the offset
    // to the end of the Shingler record; the generated mask's rows and
    // columns stand in for the level record's.
    static std::optional<KestrinPackedMask> Generate(const DbView& record, NeddTables deadNozzleTables,
                                                     PackFormat format);

    // Takes the record's values; turns replacement off when the configuration
    // has no table at the record's index, and takes the table's list when the
    // record has none.  False when no usable list can be had.
    bool ReconstructParms(const KestrinMaskerParameters& parameters, NeddTables deadNozzleTables);

    // Runs every step; the finished mask (pen height rows, one drop level per
    // byte, 253 where the clamp removed a pixel), or null.  Run it once.
    std::unique_ptr<CKestrinPrintMask> FWGenerateMask();

    // The steps in pipeline order, for callers that watch a mask being made.
    bool AdjustInputsGetMaskStruct(std::unique_ptr<CKestrinPrintMask>& mask);
    bool DoPlainFill(CKestrinPrintMask& mask) const;
    bool ShiftedBoundary(CKestrinPrintMask& mask) const;
    bool DoOverlappedZone(CKestrinPrintMask& mask) const;
    std::unique_ptr<CKestrinPrintMask> DoPixelExpansion(const CKestrinPrintMask& mask) const;
    bool NozzleReplacement(CKestrinPrintMask& mask) const;
    bool DoMaskSplitting(CKestrinPrintMask& mask) const;
    bool DoLevelQuantization(CKestrinPrintMask& mask);
    bool DoKFortification(CKestrinPrintMask& mask);
    void ClampKFortifiedLevels(CKestrinPrintMask& mask);

    // Rows column `column` of the base mask moves down by.
    int BoundaryShift(std::uint32_t column) const;

    // The record's values, normalised by AdjustInputsGetMaskStruct.
    const KestrinMaskerParameters& Parameters() const { return p_; }
    const std::vector<std::uint16_t>& DeadNozzles() const { return deadNozzles_; }
    int DropLevels() const { return dropLevels_; }
    int OverlapZoneHeight() const { return zoneHeight_; }
    bool ShiftedActive() const { return shifted_; }
    bool OverlapActive() const { return overlapped_; }
    bool DitherActive() const { return dither_; }
    bool SplittingActive() const { return splitting_; }
    bool ReplacementActive() const { return replacement_; }
    bool FortificationActive() const { return fortification_; }

private:
    bool NormaliseGeometry();
    bool WithinLimits() const;
    int Expansions() const { return p_.verticalExpansion * p_.horizontalExpansion; }
    // Mask row of dead nozzle `nozzle` as sub-sweep `subSweep` (from 0) prints it.
    int DeadRow(std::uint16_t nozzle, int subSweep) const;

    KestrinMaskerParameters p_;
    std::vector<std::uint16_t> deadNozzles_;
    int baseHeight_ = 0;   // unreduced height before expansion
    int zoneHeight_ = 0;   // H
    int dropLevels_ = 0;   // D
    bool shifted_ = false;
    bool overlapped_ = false;
    bool dither_ = false;
    bool splitting_ = false;
    bool replacement_ = false;
    bool fortification_ = false;
    bool generated_ = false;
};
