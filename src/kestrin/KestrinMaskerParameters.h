// The kestrin masker's parameter record, read and checked whole before the
// masker runs.  The record comes from the print-mode database (or an override
// file), so every count is checked against the record's size and every value
// a later step divides by, shifts by or indexes with against its range; a
// record that fails is not used and no mask is made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

struct KestrinMaskerParameters {
    // Limits of the record's values.
    static constexpr std::uint16_t kMaxPowerOfTwo = 256;   // expansions, periods, expansion-mask sides
    static constexpr std::uint16_t kMaxBitsPerLevel = 8;
    static constexpr std::uint16_t kDeadNozzleTables = 10;
    static constexpr std::uint32_t kDropsUpperBound = 10000;  // drops past the last entry, for fortification

    // Fields in stored order; the comments give the record's field numbers.
    std::uint16_t sourcePasses = 0;                  // 1
    std::uint16_t unused2 = 0, unused3 = 0;          // 2-3
    std::uint16_t screenRows = 0;                    // 4: A
    std::uint16_t screenColumns = 0;                 // 5: B
    std::vector<std::int8_t> screen;                 // 6: L bytes, pass band per level and cell
    std::uint16_t verticalExpansion = 0;             // 7: Mexp
    std::uint16_t horizontalExpansion = 0;           // 8: Nexp
    std::uint16_t unused9 = 0, unused10 = 0, unused11 = 0, unused12 = 0;
    std::uint16_t expansionMaskRows = 0;             // 13
    std::uint16_t expansionMaskColumns = 0;          // 14
    std::vector<std::uint32_t> expansionMask;        // 15: N entries, row-major
    std::uint16_t passCount = 0;                     // 16
    std::uint16_t levelCount = 0;                    // 17
    std::uint16_t maskHeight = 0;                    // 18: rows x Mexp
    std::uint16_t maskWidth = 0;                     // 19: columns x Nexp
    std::uint16_t partnerSpacing = 0;                // 20
    std::uint16_t shiftedRange = 0;                  // 21
    std::uint16_t sineAmplitude = 0;                 // 22
    std::uint16_t sinePeriodDivisor = 0;             // 23
    std::uint16_t sinePeriod = 0;                    // 24
    std::uint16_t overlapHeight = 0;                 // 25
    std::uint16_t overlapDither = 0;                 // 26
    std::uint16_t shiftedOverlap = 0;                // 27
    std::uint16_t overlapRowsPresent = 0;            // 28
    std::uint16_t plainOverlapDither = 0;            // 29
    std::uint16_t overlapRows = 0;                   // 30
    std::uint16_t splittingPeriod = 0;               // 31
    std::uint16_t bitsPerLevel = 0;                  // 32
    std::vector<std::uint16_t> dropsPerPixel;        // 33: D entries, ascending
    std::uint16_t fortified = 0;                     // 34
    std::uint16_t clampAfterFortification = 0;       // 35
    std::uint16_t fortificationAmount = 0;           // 36: hundredths of a drop level
    std::uint16_t fortificationLevel = 0;            // 37: derived
    std::uint16_t fortificationPercentage = 0;       // 38: derived
    std::uint16_t penHeight = 0;                     // 39
    std::uint16_t firstNozzle = 0;                   // 40
    std::uint16_t nozzleReplacement = 0;             // 41: 1 = on
    std::uint16_t deadNozzleTableIndex = 0;          // 42
    std::uint16_t deadNozzleCount = 0;               // 43: C
    std::uint16_t firingDivisions = 0;               // 44
    std::uint16_t unused45 = 0;                      // 45
    std::vector<std::uint16_t> deadNozzles;          // 46: when replacement is 1 and C is not 0
    std::uint16_t subSweeps = 0;                     // 47
    std::uint16_t subSweepNumber = 0;                // 48
    std::uint16_t subSweepNozzleStep = 0;            // 49
    std::uint16_t splitPeriod = 0;                   // 50

    // The record at the start of `record`; nothing when it is cut short or a
    // value is out of its range.  Bytes after the record are not looked at.
    static std::optional<KestrinMaskerParameters> Read(const DbView& record);

    // Pass bands of the base mask: the pass count, one less when the overlap
    // zone covers the shifted boundary.
    int PassBands() const { return passCount - (shiftedOverlap == 1 ? 1 : 0); }
    // Bytes the record took, its pad byte included.
    std::size_t Size() const { return size_; }

private:
    bool Valid() const;
    void DeriveFortification();

    std::size_t size_ = 0;
};
