/*
 * Turns the short figures of a MaskSetup into a full generator descriptor, runs it, and reads
 * finished masks back as drop counts. Describe scales base-mask rows and columns by the expansion,
 * and Generate runs the result. Printed and PrintedInBoth find the positions of a data pixel
 * through one shared walk, which needs the first nozzle the mask was made with. In a finished mask
 * code 0 is no drop and code n fires from level n up, so counts are cumulative.
 */
#include "masker/MaskerFixture.h"

#include <algorithm>

std::unique_ptr<FWGeneratedMaskDesc> Describe(const MaskSetup& setup, int subSweep) {
    auto d = std::make_unique<FWGeneratedMaskDesc>();
    d->Passes = setup.passes;
    d->MaskHeight = static_cast<std::uint16_t>(setup.Height() * setup.expVert);
    d->MaskWidth = static_cast<std::uint16_t>(setup.width * setup.expHor);
    d->Overlap = static_cast<std::uint16_t>(setup.overlap * setup.expVert);
    d->SineAmplitude = static_cast<std::uint16_t>(setup.sine * setup.expVert);
    d->ShiftedRange = static_cast<std::uint16_t>(setup.shiftedRange * setup.expVert);
    d->SinePeriods = setup.sinePeriods;
    d->expVert = setup.expVert;
    d->expHor = setup.expHor;
    d->DoubleVert = setup.doubleVert;
    d->DoubleHor = setup.doubleHor;
    // One expansion tile per normalised block, each a permutation of the
    // block's sub-positions (here reversed, so position and sub-level differ).
    const int rows = setup.expVert / setup.doubleVert, columns = setup.expHor / setup.doubleHor;
    d->ExpMaskRows = static_cast<std::uint16_t>(rows);
    d->ExpMaskCols = static_cast<std::uint16_t>(columns);
    for (int i = 0; i < rows * columns; ++i) d->pExpMask.push_back(static_cast<std::uint32_t>(rows * columns - 1 - i));
    // Replaces the tile but not its dimensions, so a given tile must have rows * columns entries.
    if (!setup.tile.empty()) d->pExpMask = setup.tile;
    d->VPC = setup.vpc;
    d->RandomSeed = setup.seed;
    d->RandomStride = setup.stride;
    d->FullTaper = setup.fullTaper;
    d->TaperRamp = setup.taperRamp;
    d->BitsPerLevel = setup.bits;
    d->NumDropLevels = static_cast<std::uint16_t>(setup.drops.size());
    // Zero-filled first, so the copy below stays in bounds while drops has at most (1 << bits) + 1
    // entries: two bits and drops {1, 2} give {1, 2, 0, 0, 0}.
    d->pDropsPerPixel.assign((std::size_t{1} << setup.bits) + 1, 0);
    std::copy(setup.drops.begin(), setup.drops.end(), d->pDropsPerPixel.begin());
    d->PenHeight = static_cast<std::uint16_t>(setup.PenHeight());
    // Sub-sweep 2 with first nozzle 5 and offset 3 starts at 2. A negative start would wrap in the
    // unsigned cast, so the offset must stay below the first nozzle.
    d->FirstNozzle = static_cast<std::uint16_t>(setup.FirstNozzle(subSweep));
    d->DepletionRatioNum = d->DepletionRatioDen = d->DepletionBlend = 100;
    d->DepletionPercent = setup.depletion;
    d->exK = setup.exK;
    d->MaskOverloadPercent = setup.overload;
    d->MaskerMemory = setup.maskerMemory;
    d->MaskerFlags = setup.flags;
    d->NumSubSweeps = setup.subSweeps;
    d->SubSweepNumber = static_cast<std::uint16_t>(subSweep);
    d->SubSweepOffset = setup.subSweepOffset;
    if (!setup.dead.empty()) {
        d->NozRep = 1;
        d->pDeadNozzleList = setup.dead;
        d->DeadNozzleCount = static_cast<std::uint16_t>(setup.dead.size());
    }
    return d;
}

std::vector<MaskSetup> ConservingSetups() {
    // The pinned hashes are matched by position and these setups come first there, so inserting,
    // removing or reordering one shifts the rest.
    std::vector<MaskSetup> setups;
    auto add = [&](MaskSetup setup) { setups.push_back(std::move(setup)); };
    add({.name = "one pass", .passes = 1, .bits = 1, .drops = {1}});
    // Eight rows at advance 6: pixel rows 0 and 1 come round again at rows 6 and 7, while 2 to 5
    // get one slot.
    add({.name = "one pass with overlap", .passes = 1, .advance = 6, .overlap = 2, .bits = 1, .drops = {1}});
    add({.name = "two passes two levels", .passes = 2});
    add({.name = "four passes overlap and sine", .passes = 4, .advance = 6, .overlap = 2, .sine = 4,
         .shiftedRange = 2, .sinePeriods = 2, .drops = {1, 2, 3}});
    add({.name = "full taper with expansion", .passes = 4, .advance = 4, .overlap = 2, .expVert = 2,
         .drops = {2, 4}, .fullTaper = 1});
    add({.name = "expanded both ways", .passes = 4, .advance = 4, .expVert = 2, .expHor = 2, .drops = {2, 4, 8}});
    add({.name = "vertical doubling", .passes = 2, .expVert = 2, .doubleVert = 2, .drops = {2, 4}});
    add({.name = "horizontal doubling", .passes = 2, .expHor = 2, .doubleHor = 2, .drops = {2, 4}});
    add({.name = "ramp and s-curve", .passes = 3, .advance = 5, .overlap = 2, .drops = {1, 3},
         .flags = maskerflag::kSCurveTaper, .taperRamp = 1});
    add({.name = "two-column blocks", .passes = 2, .vpc = 2, .bits = 1, .drops = {1}});
    add({.name = "three bits", .passes = 3, .advance = 4, .expVert = 2, .bits = 3, .drops = {1, 2, 3, 4, 5}});
    add({.name = "pattern below the first nozzle", .passes = 2, .sine = 3, .shiftedRange = 3, .drops = {1, 2},
         .firstNozzle = 5, .extraRows = 3, .seed = 77, .stride = 13});
    add({.name = "sine with jitter only", .passes = 4, .advance = 4, .sine = 2, .width = 24, .drops = {2, 3},
         .taperRamp = 1});
    return setups;
}

std::unique_ptr<CPrintMask> Generate(const MaskSetup& setup, int subSweep) {
    return Describe(setup, subSweep)->FWGenerateMask();
}

namespace {

// Calls `visit(code)` for every print position of data pixel (t, c).
template <class Visit>
void ForEachPosition(const MaskSetup& setup, const PlacedMask& placed, int t, int c, Visit visit) {
    // Pixel row t recurs every advance rows until the pattern ends, so overlap and sine give the
    // first rows an extra slot. With advance 4, expVert 2 and first nozzle 5, t = 1 in slot 1
    // starts at pen row 4 + 5 * 2 = 14.
    for (int slot = 0; t + slot * setup.advance < setup.Height(); ++slot) {
        for (int i = 0; i < setup.expVert; ++i) {
            const int row = placed.firstNozzle - 1 + (t + slot * setup.advance) * setup.expVert + i;
            for (int j = 0; j < setup.expHor; ++j) {
                visit(placed.mask->Row(static_cast<std::size_t>(row))[c * setup.expHor + j], row, c * setup.expHor + j);
            }
        }
    }
}

}  // namespace

int Printed(const MaskSetup& setup, std::span<const PlacedMask> masks, int t, int c, int level) {
    int count = 0;
    for (const auto& placed : masks) {
        ForEachPosition(setup, placed, t, c, [&](int code, int, int) { count += code >= 1 && code <= level; });
    }
    return count;
}

int PrintedInBoth(const MaskSetup& setup, const PlacedMask& a, const PlacedMask& b, int t, int c) {
    int count = 0;
    // A pattern row sits at different pen rows in the two masks: first nozzles 5 and 2 pair row 14
    // of a with row 11 of b.
    const int shift = b.firstNozzle - a.firstNozzle;
    ForEachPosition(setup, a, t, c, [&](int code, int row, int column) {
        count += code >= 1 && b.mask->Row(static_cast<std::size_t>(row + shift))[column] >= 1;
    });
    return count;
}

std::vector<std::int8_t> Bytes(const CPrintMask& mask) {
    // The pointer pair selects the range constructor. Whole allocated rows are copied, so
    // comparisons cover the padding too.
    return {mask.Data(), mask.Data() + std::size_t{mask.rows} * mask.allocatedColumns};
}
