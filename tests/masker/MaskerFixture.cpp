#include "masker/MaskerFixture.h"

#include <algorithm>

std::unique_ptr<FWGeneratedMaskDesc> Describe(const MaskSpec& spec, int subSweep) {
    auto d = std::make_unique<FWGeneratedMaskDesc>();
    d->Passes = spec.passes;
    d->MaskHeight = static_cast<std::uint16_t>(spec.Height() * spec.expVert);
    d->MaskWidth = static_cast<std::uint16_t>(spec.width * spec.expHor);
    d->Overlap = static_cast<std::uint16_t>(spec.overlap * spec.expVert);
    d->SineAmplitude = static_cast<std::uint16_t>(spec.sine * spec.expVert);
    d->ShiftedRange = static_cast<std::uint16_t>(spec.shiftedRange * spec.expVert);
    d->SinePeriods = spec.sinePeriods;
    d->expVert = spec.expVert;
    d->expHor = spec.expHor;
    d->DoubleVert = spec.doubleVert;
    d->DoubleHor = spec.doubleHor;
    // One expansion tile per normalised block, each a permutation of the
    // block's sub-positions (here reversed, so position and sub-level differ).
    const int rows = spec.expVert / spec.doubleVert, columns = spec.expHor / spec.doubleHor;
    d->ExpMaskRows = static_cast<std::uint16_t>(rows);
    d->ExpMaskCols = static_cast<std::uint16_t>(columns);
    for (int i = 0; i < rows * columns; ++i) d->pExpMask.push_back(static_cast<std::uint32_t>(rows * columns - 1 - i));
    d->VPC = spec.vpc;
    d->RandomSeed = spec.seed;
    d->RandomStride = spec.stride;
    d->FullTaper = spec.fullTaper;
    d->TaperRamp = spec.taperRamp;
    d->BitsPerLevel = spec.bits;
    d->NumDropLevels = static_cast<std::uint16_t>(spec.drops.size());
    d->pDropsPerPixel.assign((std::size_t{1} << spec.bits) + 1, 0);
    std::copy(spec.drops.begin(), spec.drops.end(), d->pDropsPerPixel.begin());
    d->PenHeight = static_cast<std::uint16_t>(spec.PenHeight());
    d->FirstNozzle = static_cast<std::uint16_t>(spec.FirstNozzle(subSweep));
    d->DepletionRatioNum = d->DepletionRatioDen = d->DepletionBlend = 100;
    d->DepletionPercent = spec.depletion;
    d->exK = spec.exK;
    d->MaskOverloadPercent = spec.overload;
    d->MaskerMemory = spec.maskerMemory;
    d->MaskerFlags = spec.flags;
    d->NumSubSweeps = spec.subSweeps;
    d->SubSweepNumber = static_cast<std::uint16_t>(subSweep);
    d->SubSweepOffset = spec.subSweepOffset;
    if (!spec.dead.empty()) {
        d->NozRep = 1;
        d->pDeadNozzleList = spec.dead;
        d->DeadNozzleCount = static_cast<std::uint16_t>(spec.dead.size());
    }
    return d;
}

std::unique_ptr<CPrintMask> Generate(const MaskSpec& spec, int subSweep) {
    return Describe(spec, subSweep)->FWGenerateMask();
}

namespace {

// Calls `visit(code)` for every print position of data pixel (t, c).
template <class Visit>
void ForEachPosition(const MaskSpec& spec, const PlacedMask& placed, int t, int c, Visit visit) {
    for (int slot = 0; t + slot * spec.advance < spec.Height(); ++slot) {
        for (int i = 0; i < spec.expVert; ++i) {
            const int row = placed.firstNozzle - 1 + (t + slot * spec.advance) * spec.expVert + i;
            for (int j = 0; j < spec.expHor; ++j) {
                visit(placed.mask->Row(static_cast<std::size_t>(row))[c * spec.expHor + j], row, c * spec.expHor + j);
            }
        }
    }
}

}  // namespace

int Printed(const MaskSpec& spec, std::span<const PlacedMask> masks, int t, int c, int level) {
    int count = 0;
    for (const auto& placed : masks) {
        ForEachPosition(spec, placed, t, c, [&](int code, int, int) { count += code >= 1 && code <= level; });
    }
    return count;
}

int PrintedInBoth(const MaskSpec& spec, const PlacedMask& a, const PlacedMask& b, int t, int c) {
    int count = 0;
    const int shift = b.firstNozzle - a.firstNozzle;
    ForEachPosition(spec, a, t, c, [&](int code, int row, int column) {
        count += code >= 1 && b.mask->Row(static_cast<std::size_t>(row + shift))[column] >= 1;
    });
    return count;
}

std::vector<std::int8_t> Bytes(const CPrintMask& mask) {
    return {mask.Data(), mask.Data() + std::size_t{mask.rows} * mask.allocatedColumns};
}
