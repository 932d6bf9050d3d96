/*
 * Finds and keeps finished masks by the complete list of numbers they were generated from. A
 * caller builds a key with AddMaskerInputs and tries Find; after a miss it can generate the masks
 * and pass them to Store under that same key. Descriptors pass through Copy in both directions, so
 * an entry and its caller do not share owned buffers.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/ubermcache.h"

#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"

namespace {

// A copied descriptor points into its own buffers, not the original's.
MaskDescriptor Copy(const MaskDescriptor& from) {
    MaskDescriptor d = from;
    // Where nothing is owned, the borrowed pointer is carried over, so its target must outlive the
    // copy.
    d.packedMask = d.ownedMask.empty() ? from.packedMask : d.ownedMask.data();
    d.maskData = d.ownedData.empty() ? from.maskData : d.ownedData.data();
    return d;
}

}  // namespace

void CUberMaskCache::AddMaskerInputs(const FWGeneratedMaskDesc& d, Key& key) {
    // The key is positional: field order must stay fixed while entries exist. RowShift is keyed by
    // its 16-bit pattern, -1 as 65535.
    const std::uint32_t fields[] = {
        d.PenIndex,          d.ReplacementActive, d.SplitActive,      d.expVert,           d.expHor,
        d.ExpMaskRows,       d.ExpMaskCols,       d.Passes,           d.MaskLevels,        d.MaskHeight,
        d.MaskWidth,         d.Advance,           d.VPC,              d.DoubleVert,        d.DoubleHor,
        d.RandomSeed,        d.RandomStride,      d.TrevoEncap,       d.SineAmplitude,     d.ShiftedRange,
        d.SinePeriods,       d.SinePeriod,        d.TaperLength,      d.FullTaper,         d.TaperRamp,
        d.Overlap,           d.BitsPerLevel,      d.NumDropLevels,    d.DepletionOn,       d.PenHeight,
        d.FirstNozzle,       d.DepletionRatioNum, d.DepletionRatioDen, d.DepletionBlend,   d.DepletionPercent,
        d.DepletionLevel,    d.DropTarget,        d.exK,              d.MaskOverloadPercent, d.MaskerMemory,
        d.NozRep,            d.DeadNozzleCount,   d.MaskerFlags,      d.NEDDFlags,
        static_cast<std::uint16_t>(d.RowShift),   d.NumSubSweeps,     d.SubSweepNumber,    d.SubSweepOffset,
    };
    // Appends without clearing, so one key can describe several descriptors in turn.
    key.insert(key.end(), std::begin(fields), std::end(fields));
    // Each list with its length, so that no two descriptors run together.
    key.push_back(static_cast<std::uint32_t>(d.pExpMask.size()));
    key.insert(key.end(), d.pExpMask.begin(), d.pExpMask.end());
    // Without lengths, the lists {5,6},{} and {5},{6} would both add 5,6; with them they add
    // 2,5,6,0 and 1,5,1,6.
    key.push_back(static_cast<std::uint32_t>(d.pDropsPerPixel.size()));
    key.insert(key.end(), d.pDropsPerPixel.begin(), d.pDropsPerPixel.end());
    key.push_back(static_cast<std::uint32_t>(d.pDeadNozzleList.size()));
    key.insert(key.end(), d.pDeadNozzleList.begin(), d.pDeadNozzleList.end());
}

bool CUberMaskCache::Find(const Key& key, Masks& out) const {
    const auto found = entries_.find(key);
    // A miss leaves `out` untouched.
    if (found == entries_.end()) return false;
    out.dropTarget = found->second.dropTarget;
    out.rowsPerPass = found->second.rowsPerPass;
    out.descriptors.clear();
    for (const MaskDescriptor& d : found->second.descriptors) out.descriptors.push_back(Copy(d));
    return true;
}

void CUberMaskCache::Store(Key key, const Masks& masks) {
    Masks kept;
    kept.dropTarget = masks.dropTarget;
    kept.rowsPerPass = masks.rowsPerPass;
    for (const MaskDescriptor& d : masks.descriptors) kept.descriptors.push_back(Copy(d));
    // An entry already under this key is replaced.
    entries_.insert_or_assign(std::move(key), std::move(kept));
}
