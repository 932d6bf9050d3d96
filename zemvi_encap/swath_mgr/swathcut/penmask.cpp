/*
 * Builds the mask record of a pen from a mask source, copying its geometry and values and pointing
 * each sub-sweep at its share of the packed mask. The mask bytes are not copied, so they must
 * outlive the record's use.
 */
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

std::uint16_t PenMaskRecord::BitsPerLevel(int levels) {
    // The width is rounded up to 1, 2 or 4 bits: 3 levels take 2 bits, and 5 levels take 4, not 3.
    if (levels <= 2) return 1;
    if (levels <= 4) return 2;
    return 4;
}

PenMaskRecord::PenMaskRecord(const MaskSource& source, std::uint32_t kind, std::uint16_t horizontalResolution,
                             std::uint16_t verticalResolution, std::uint16_t subSweepCount, std::uint16_t wordD,
                             std::uint32_t nozzleRow, int levelsA, int levelsB, std::uint16_t dotBits,
                             std::uint32_t block, std::uint16_t last)
    : maskRows(source.maskRows),
      maskColumns(source.maskColumns),
      maskSet(source.maskSet),
      firstNozzleRow(nozzleRow),
      shinglerKind(kind),
      dataHorizontalResolution(horizontalResolution),
      dataVerticalResolution(verticalResolution),
      subSweeps(subSweepCount),
      maskWordD(wordD),
      bitsPerLevelA(BitsPerLevel(levelsA)),
      bitsPerLevelB(BitsPerLevel(levelsB)),
      bitsPerDot(dotBits),
      valuesPresent(source.valuesPresent),
      valueA(source.valueA),
      valueB(source.valueB),
      blockSize(block),
      lastValue(last) {
    // Without a packed mask, or for another kind, there is nothing to share out and no share
    // pointer is set.
    if (kind != 1 || source.packedMask == nullptr) return;
    // Each sub-sweep owns an equal share of both halves of the block; more
    // sub-sweeps than slots (or none) have no share to point at.
    if (subSweepCount == 0 || subSweepCount > kMaxSubSweeps) {
        ZASSERT(false, 0, "sub-sweep count must be 1 to 4");
        return;
    }
    const std::uint32_t half = block / 2;
    const std::uint32_t share = half / subSweepCount;
    for (std::uint16_t i = 0; i < subSweepCount; ++i) {
        // With a block of 64 and 2 sub-sweeps, half is 32 and share 16: the first halves start at
        // 0 and 16, the second halves at 32 and 48.
        firstHalf[i] = source.packedMask + i * share;
        secondHalf[i] = source.packedMask + i * share + half;
    }
}
