/*
 * Turns a packed parameter record into a finished print mask. ReconstructParms only reads and
 * bounds the raw fields. FWGenerateMask then has AdjustInputsGetMaskStruct normalise them through
 * CheckInputs and allocate the mask, and passes that one mask through the later steps. The
 * descriptor's fields are the shared state: CheckInputs rewrites many of them in place, so code
 * that runs after it sees divided sizes and derived values, not what the record held. A refused
 * check ends the generation with a null mask.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"

#include <algorithm>
#include <bit>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"

namespace {

bool PowerOfTwoUpTo256(std::uint32_t value) {
    return value != 0 && value <= FWGeneratedMaskDesc::kMaxExpansion && std::has_single_bit(value);
}

// Fixed offsets of the parameter record: the expansion entries start at 20,
// the fields after them are relative to 20 + 4n, and those after the drop
// list to c = 54 + 4n + 2m.
constexpr std::size_t kExpansionEntries = 20;
constexpr std::size_t kAfterEntries = 34;  // from 20 + 4n to the first drop entry
constexpr std::size_t kDeadList = 28;      // from c

}  // namespace

FWGeneratedMaskDesc::FWGeneratedMaskDesc() : CResourceDescriptor("unused", nullptr) {}

bool FWGeneratedMaskDesc::ReconstructParms(std::span<const std::uint8_t> bytes, NeddTables nedd,
                                           std::int16_t rowShift, std::uint32_t maskerMemory) {
    const DbView record(bytes);
    if (!Check(record.Has(0, kExpansionEntries), "ReconstructParms - record too short")) return false;
    RandomSeed = record.U16(0);
    RandomStride = record.U16(2);
    expVert = record.U16(4);
    expHor = record.U16(6);
    ExpMaskRows = record.U16(12);
    ExpMaskCols = record.U16(14);
    const std::uint32_t entries = record.U32(16);
    // Two 16-bit factors cannot overflow the 32-bit product. The second limit bounds the resize
    // below to 65536 entries however large the stored count is.
    if (!Check(entries == std::uint32_t{ExpMaskRows} * ExpMaskCols &&
                   entries <= std::uint32_t{kMaxExpansion} * kMaxExpansion,
               "ReconstructParms - expansion entries do not match the expansion mask")) {
        return false;
    }
    // With 4 expansion entries and 3 drop levels, base is 36, c is 76 and the dead list starts at
    // byte 104.
    const std::size_t base = kExpansionEntries + 4 * std::size_t{entries};
    if (!Check(record.Has(base, kAfterEntries), "ReconstructParms - record too short")) return false;
    pExpMask.resize(entries);
    for (std::uint32_t i = 0; i < entries; ++i) pExpMask[i] = record.U32(kExpansionEntries + 4 * std::size_t{i});
    Passes = record.U16(base);
    MaskLevels = record.U16(base + 2);
    MaskHeight = record.U16(base + 4);
    MaskWidth = record.U16(base + 6);
    Advance = record.U16(base + 8);
    SineAmplitude = record.U16(base + 10);
    ShiftedRange = record.U16(base + 12);
    SinePeriods = record.U16(base + 14);
    SinePeriod = record.U16(base + 16);
    TaperLength = record.U16(base + 18);
    FullTaper = record.U16(base + 22);
    TaperRamp = record.U16(base + 26);
    Overlap = record.U16(base + 28);
    BitsPerLevel = record.U16(base + 30);
    NumDropLevels = record.U16(base + 32);
    // Must precede the shift below, which sizes the drop table from this value.
    if (!Check(BitsPerLevel >= 1 && BitsPerLevel <= kMaxBitsPerLevel, "ReconstructParms - bits per level")) {
        return false;
    }
    const std::size_t capacity = std::size_t{1} << BitsPerLevel;
    if (!Check(NumDropLevels >= 1 && NumDropLevels <= capacity, "ReconstructParms - drop level count")) return false;

    const std::size_t c = base + kAfterEntries + 2 * std::size_t{NumDropLevels};
    if (!Check(record.Has(c, kDeadList), "ReconstructParms - record too short")) return false;
    // The table gets one zeroed slot more than there are codes, the size CheckInputs insists on;
    // slots past NumDropLevels stay 0.
    pDropsPerPixel.assign(capacity + 1, 0);
    for (std::size_t i = 0; i < NumDropLevels; ++i) pDropsPerPixel[i] = record.U16(base + kAfterEntries + 2 * i);
    DepletionOn = record.U16(c + 2);
    DepletionPercent = record.U16(c + 4);
    DepletionLevel = record.U16(c + 6);
    PenHeight = record.U16(c + 10);
    FirstNozzle = record.U16(c + 12);
    NozRep = record.U16(c + 18);
    PenIndex = record.U16(c + 20);
    DeadNozzleCount = record.U16(c + 22);
    MaskerFlags = record.U16(c + 26);

    // The stored dead list is stepped over whatever replacement decides.
    const std::size_t stored = NozRep != 0 && DeadNozzleCount != 0 ? DeadNozzleCount : 0;
    // The record holds a list only when both NozRep and the count are non-zero. Two stored nozzles
    // put the sub-sweep words at c + 32, none at c + 28. This must be worked out before NozRep and
    // the count are changed below.
    const std::size_t subSweepWords = c + kDeadList + 2 * stored;
    if (!Check(record.Has(subSweepWords, 6), "ReconstructParms - record too short")) return false;
    if (!Check(PenIndex < kNeddPens, "ReconstructParms - pen index")) return false;

    // Values the record does not carry, set so that they change nothing: doubling by 1, and an
    // overload of 100, which skips doMaskOverload and gives each sub-sweep a share of 50 in
    // DoMaskSplitting.
    VPC = 1;
    DoubleVert = DoubleHor = 1;
    DepletionRatioNum = DepletionRatioDen = DepletionBlend = 100;
    MaskOverloadPercent = 100;
    exK = 0;
    RowShift = rowShift;
    MaskerMemory = maskerMemory != 0 ? maskerMemory : kDefaultMaskerMemory;
    TrevoEncap = 0;

    // A pen beyond the end of the table counts as one without a dead-nozzle record, so an empty
    // table turns replacement off.
    const DeadNozzleTable* pen = PenIndex < nedd.size() ? nedd[PenIndex] : nullptr;
    pDeadNozzleList.clear();
    if (pen == nullptr) NozRep = 0;
    if (NozRep == 0) {
        DeadNozzleCount = 0;
    } else {
        // Kept apart from MaskerFlags here; CheckInputs decides whether they take its place.
        NEDDFlags = pen->flags;
        // A zero count with replacement on means the record brings no list of its own, so the
        // pen's table supplies it. Otherwise the record's list wins, and `stored` equals
        // DeadNozzleCount.
        if (DeadNozzleCount == 0) {
            // Copied, never aliased: the descriptor owns its list.
            Check(pen->count == 0 || pen->list != nullptr, "doh - ReconstructParms - NEDD nozzle rep struct invalid");
            const auto list = pen->Nozzles();
            pDeadNozzleList.assign(list.begin(), list.end());
            DeadNozzleCount = static_cast<std::uint16_t>(pDeadNozzleList.size());
        } else {
            for (std::size_t i = 0; i < stored; ++i) pDeadNozzleList.push_back(record.U16(c + kDeadList + 2 * i));
        }
    }
    NumSubSweeps = record.U16(subSweepWords);
    SubSweepNumber = record.U16(subSweepWords + 2);
    SubSweepOffset = record.U16(subSweepWords + 4);
    return true;
}

std::span<const std::uint16_t> FWGeneratedMaskDesc::DeadNozzles() const {
    // The fields are public, so the count may exceed the list before CheckInputs has compared
    // them; the smaller of the two keeps the span inside the vector.
    return {pDeadNozzleList.data(), std::min<std::size_t>(DeadNozzleCount, pDeadNozzleList.size())};
}

std::unique_ptr<std::uint8_t[]> FWGeneratedMaskDesc::DeadRowFlags(const CPrintMask& mask) const {
    auto dead = TryAllocateZeroed<std::uint8_t>(mask.rows);
    if (dead == nullptr) {
        ZASSERT(false, 0, "deadRows create failed ");
        return nullptr;
    }
    for (std::uint16_t n : DeadNozzles()) {
        // Nozzle 10 with FirstNozzle 3 and no shift marks row 7. The arithmetic is signed, so a
        // nozzle above the mask gives a negative row and is skipped instead of wrapping.
        const int row = int{n} - FirstNozzle - RowShift;
        if (row >= 0 && row < mask.rows) dead[static_cast<std::size_t>(row)] = 1;
    }
    return dead;
}

// The normalisation's checks, in the order the fields are derived.
bool FWGeneratedMaskDesc::CheckInputs() {
    // Taken before the divisions below: the pen height and memory checks need the undivided width
    // and vertical expansion.
    const std::uint32_t penHeight = PenHeight, width = MaskWidth, inVert = expVert;
    if (!Check(Passes != 0, "umm whats that?")) return false;
    if (!Check(expVert != 0, "Error -  greater than zero please.") ||
        !Check(expHor != 0, "Error -  greater than zero please.")) {
        return false;
    }
    // Since all are powers of two and doubling does not exceed expansion, the later division of
    // expVert by DoubleVert, and of expHor by DoubleHor, is exact.
    if (!Check(PowerOfTwoUpTo256(expVert) && PowerOfTwoUpTo256(expHor) && PowerOfTwoUpTo256(ExpMaskRows) &&
                   PowerOfTwoUpTo256(ExpMaskCols),
               "DoPixelExpansion: not a power of 2") ||
        !Check(PowerOfTwoUpTo256(DoubleVert) && PowerOfTwoUpTo256(DoubleHor), "Doubling: not a power of 2") ||
        !Check(DoubleVert <= expVert && DoubleHor <= expHor, "doh, that should not be zero") ||
        !Check(pExpMask.size() == std::size_t{ExpMaskRows} * ExpMaskCols, "expansion mask size")) {
        return false;
    }
    // From here sizes count base pixels, not expanded ones. The divisions round down, so an
    // amplitude of 3 with expVert 4 becomes 0 and takes the branch without a sine.
    MaskHeight = static_cast<std::uint16_t>(MaskHeight / expVert);
    MaskWidth = static_cast<std::uint16_t>(MaskWidth / expHor);
    if (VPC == 0) VPC = 1;
    if (!Check(MaskHeight != 0 && MaskWidth != 0, "Error -  greater than zero please.")) return false;
    SineAmplitude = static_cast<std::uint16_t>(SineAmplitude / expVert);
    ShiftedRange = static_cast<std::uint16_t>(ShiftedRange / expVert);
    Overlap = static_cast<std::uint16_t>(Overlap / expVert);
    if (SineAmplitude == 0) {
        SinePeriod = 1;
        ShiftedRange = 0;
    } else {
        if (SinePeriods == 0) SinePeriods = 1;
        if (!Check(ShiftedRange <= SineAmplitude, "Shifted range > amplitude of sine wave.") ||
            !Check(SineAmplitude < 256, "doh - shift vector is a unsigned char, need more bits")) {
            return false;
        }
        SinePeriod = static_cast<std::uint16_t>(MaskWidth / SinePeriods);
        if (!Check(SinePeriod != 0, "sine periods wider than the mask")) return false;
    }
    // Replaces whatever the record held: the percentage alone decides whether depletion runs.
    DepletionOn = DepletionPercent != 0;
    if (!Check(DepletionPercent <= 100, "depletion percent above 100")) return false;
    if (!Check(NumSubSweeps != 0 && NumSubSweeps <= kMaxSubSweeps, "doh - NumSubSweeps") ||
        !Check(SubSweepNumber != 0 && SubSweepNumber <= NumSubSweeps, "doh - SubSweepNumber")) {
        return false;
    }
    // Height 128 with overlap 4, amplitude 4 and 4 passes leaves a span of 120 and an Advance of
    // 30. The signed type lets an overlap larger than the mask show as a negative span.
    const int span = int{MaskHeight} - Overlap - SineAmplitude;
    if (!Check(span > 0 && span % Passes == 0, "something wrong w mask height, passes, overlaps")) return false;
    Advance = static_cast<std::uint16_t>(span / Passes);
    if (!Check(Advance > Overlap, "overlap can't be bigger than partner spacing") ||
        !Check(Overlap + SineAmplitude <= 2 * Advance, "overlap and shifted boundary wider than two advances")) {
        return false;
    }

    // Repeated from ReconstructParms because a caller may fill the descriptor directly; the loops
    // below index the table by these counts.
    if (!Check(BitsPerLevel >= 1 && BitsPerLevel <= kMaxBitsPerLevel, "bits per level") ||
        !Check(pDropsPerPixel.size() >= (std::size_t{1} << BitsPerLevel) + 1, "drops per pixel size") ||
        !Check(NumDropLevels >= 1 && NumDropLevels <= (1u << BitsPerLevel), "drop level count")) {
        return false;
    }
    const std::uint32_t doubling = std::uint32_t{DoubleVert} * DoubleHor;
    for (std::size_t i = 0; i < NumDropLevels; ++i) {
        // Strictly rising counts make the last entry the maximum. The whole table is checked
        // before any entry is divided, so neighbours are compared in the same units.
        if (!Check(i == 0 || pDropsPerPixel[i] > pDropsPerPixel[i - 1], "DoLevelQuantization - levels not sorted") ||
            !Check(pDropsPerPixel[i] % doubling == 0, "DoLevelQuantization - bad rep rate")) {
            return false;
        }
    }
    for (std::size_t i = 0; i < NumDropLevels; ++i) {
        // Each count is shared among the copies doubling makes: with 2 x 2 doubling, 0, 4, 8
        // becomes 0, 1, 2.
        pDropsPerPixel[i] = static_cast<std::uint16_t>(pDropsPerPixel[i] / doubling);
    }
    const std::uint16_t maxDrops = pDropsPerPixel[NumDropLevels - 1];
    if (!Check(maxDrops != 0 && maxDrops <= kMaxDrops, "drops per pixel out of range")) return false;
    DropTarget = static_cast<std::uint16_t>(maxDrops * 100);
    // FirstNozzle is 1-based, hence the minus 1: 32 base rows expanded by 4 from nozzle 5 need a
    // pen height of at least 132. Testing it for zero first keeps that subtraction from wrapping.
    if (!Check(FirstNozzle != 0, "doh - FirstNozzle") ||
        !Check(penHeight >= std::uint32_t{MaskHeight} * inVert + FirstNozzle - 1, "doh - Finishing.PenHeight too small") ||
        !Check(FullTaper == 0 || Passes > 1, "doh - can't full taper a 1 pass mask")) {
        return false;
    }
    TaperLength = FullTaper == 0 ? Overlap : static_cast<std::uint16_t>(Advance + Overlap);
    // Levels per base pixel over the rows one pixel expands to; a doubled
    // row repeats its source, so it adds no sub-levels.
    const std::uint32_t expandedRows = inVert / DoubleVert;
    // Rounds up, then caps at the pass count: 7 drops with expVert 4 and DoubleVert 2 spread over
    // 2 rows and need 4 levels, but 2 passes limit that to 2.
    MaskLevels = static_cast<std::uint16_t>(std::min<std::uint32_t>((maxDrops + expandedRows - 1) / expandedRows, Passes));
    if (!Check(MaskLevels != 0, "umm whats that?")) return false;

    // One slot per pass, one more when the boundary overlaps or moves, and another when the two
    // together exceed an advance. The earlier limit of two advances is what makes two extra slots
    // the maximum.
    const std::uint64_t slots = Passes + (SineAmplitude != 0 || Overlap != 0 ? 1 : 0) +
                                (SineAmplitude + Overlap > Advance ? 1 : 0);
    // In 64 bits so that no product wraps. For 5 slots, width 64 and height 128 this gives 5047.
    // MaskerMemory starts at 0, which refuses every mask, so a caller that skips ReconstructParms
    // must set it.
    const std::uint64_t work = slots * (13 * std::uint64_t{MaskWidth} + 11) + MaskWidth + 6 * std::uint64_t{MaskHeight};
    if (!Check(std::uint64_t{width} * penHeight + work <= MaskerMemory, "doh, mask too big for avail allocated mem")) {
        return false;
    }
    // What remains is the expansion that DoPixelExpansion handles; the doubling steps supply the
    // other factor later.
    expVert = static_cast<std::uint16_t>(expVert / DoubleVert);
    expHor = static_cast<std::uint16_t>(expHor / DoubleHor);
    if (!Check(expVert != 0 && expHor != 0, "doh, that should not be zero")) return false;
    // Mask cells are signed bytes: the largest value a step writes (a moved
    // sub-level of the second sub-sweep, after depletion added a level) must
    // fit.
    const std::uint32_t subLevels = std::uint32_t{MaskLevels} * expVert * expHor;
    // Two sub-sweeps allow at most 62 sub-levels, since 2 x 63 is 126; a single one allows 126.
    if (!Check(NumSubSweeps * (subLevels + 1) <= 127, "mask levels do not fit a mask byte")) return false;
    if (!Check(std::all_of(pExpMask.begin(), pExpMask.end(),
                           [&](std::uint32_t q) { return q < std::uint32_t{expVert} * expHor; }),
               "PixelExpansion: expMaskVal < 0")) {
        return false;
    }
    SplitActive = NumSubSweeps > 1;
    if (NozRep != 0 && (!Check(doubling == 1, "doh - can't double with replacement") ||
                        !Check(VPC == 1, "doh - can't VPC with replacement"))) {
        return false;
    }
    if (MaskerFlags == 0) MaskerFlags = maskerflag::kDefault;
    // Comes after the default so that the pen's flags win. They replace the whole word, so default
    // bits they lack are switched off.
    if ((NEDDFlags & kNeddOverride) != 0) MaskerFlags = NEDDFlags;
    if (!Check(DeadNozzleCount <= pDeadNozzleList.size(), "dead nozzle list shorter than its count")) return false;
    ReplacementActive = NozRep != 0 && DeadNozzleCount > 0;
    if (ReplacementActive &&
        !Check(RowShift == 0,
               "doh - no row shift in the mask when doing nozzle replace, it will break transitional replacement")) {
        return false;
    }
    const auto dead = DeadNozzles();
    return Check(std::all_of(dead.begin(), dead.end(), [&](std::uint16_t n) { return n >= 1 && n <= PenHeight; }),
                 "doh - invalid dead nozzle number");
}

bool FWGeneratedMaskDesc::AdjustInputsGetMaskStruct(std::unique_ptr<CPrintMask>& mask) {
    mask.reset();
    // CheckInputs divides MaskWidth, so the undivided width is saved first and handed to the mask
    // beside the base size.
    const std::uint16_t penHeight = PenHeight, width = MaskWidth;
    if (!CheckInputs()) return false;
    mask = std::make_unique<CPrintMask>(MaskHeight, MaskWidth, Passes, MaskLevels, Advance, penHeight, width);
    if (!mask->Valid()) {
        ZASSERT(false, 0, "AdjustInputsGetMaskStruct - pp_inPrintMask create failed ");
        mask.reset();
        return false;
    }
    return true;
}

std::unique_ptr<CPrintMask> FWGeneratedMaskDesc::FWGenerateMask() {
    // CheckInputs divides the fields in place, so a second run would shrink them again: height 128
    // with expVert 4 would go to 32 and then 8. The flag is set before any work, so a failed
    // attempt also uses up the descriptor.
    if (!Check(!generated_, "descriptor already generated")) return nullptr;
    generated_ = true;
    std::unique_ptr<CPrintMask> mask;
    if (!AdjustInputsGetMaskStruct(mask) || !DoChoiceFill(*mask) || !DoPixelExpansion(*mask)) return nullptr;
    mask->levelCapacityA = mask->levelCapacityB = static_cast<std::uint16_t>(1u << BitsPerLevel);
    // Has to run while cells still hold plain levels, because DoMaskSplitting adds mask.levels to
    // the cells it gives to the other sub-sweep.
    if ((MaskerFlags & maskerflag::kMatchOverlap) != 0 && Overlap > 0) MatchOverlapRows(*mask);
    if (DepletionOn != 0 && !DoDepletion(*mask)) return nullptr;
    if (SplitActive != 0 && !DoMaskSplitting(*mask)) return nullptr;
    // With two sub-sweeps, DoMaskSplitting has already applied the overload percentage through its
    // shares.
    if (MaskOverloadPercent != 100 && NumSubSweeps == 1 && !doMaskOverload(*mask)) return nullptr;
    // NozzleReplacement looks for a live partner inside a group of expVert rows, so a group of one
    // has nothing to swap with.
    if (ReplacementActive != 0 && expVert > 1 && (MaskerFlags & maskerflag::kNozzleReplacement) != 0 &&
        !NozzleReplacement(*mask)) {
        return nullptr;
    }
    if (DoubleVert > 1) DoVerticalDoubling(*mask);
    if (DoubleHor > 1) DoHorizontalDoubling(*mask);
    if (!DoLevelQuantization(*mask)) return nullptr;
    if (ReplacementActive != 0 && (MaskerFlags & maskerflag::kBoosting) != 0 && !DoBoosting(*mask)) return nullptr;
    // Clearing follows boosting, which is handed the dead rows by index; the other way round it
    // would find them already zeroed.
    if ((MaskerFlags & maskerflag::kClearDeadRows) != 0) ClearDeadNozzleRows(*mask);
    // A mask whose codes do not fit the packed value would print wrong drops.
    if (!Check(NumDropLevels <= (1u << BitsPerLevel) - 1, "shingle masker: not enough room for all the stuff")) {
        return nullptr;
    }
    return mask;
}
