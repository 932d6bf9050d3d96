// Times the firmware masker on a small, a typical and the largest allowed
// descriptor, and the mask conversions on a 1056 x 256 mask.  Each figure
// comes with a reference measured in the same run: a memcpy of the same
// bytes, so the ratio says what the work costs beyond touching the memory.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

#include "bench/BenchTiming.h"

namespace {

using bench::CopyTime;
using bench::Time;
using bench::sink;

// One benchmark case. passes, advance, overlap and sine count rows before vertical expansion, and
// Fill multiplies by expVert, so changing expVert alone also changes the mask's height.
struct Descriptor {
    const char* name;
    std::uint16_t passes, advance, overlap, sine, width, expVert, subSweeps, depletion, exK, bits;
    std::vector<std::uint16_t> drops;
};

// Builds a fresh descriptor for one sub-sweep, numbered from 1. Callers make a new one for each
// mask instead of reusing it, so no run starts from state an earlier run left behind.
std::unique_ptr<FWGeneratedMaskDesc> Fill(const Descriptor& s, int subSweep) {
    auto d = std::make_unique<FWGeneratedMaskDesc>();
    // The typical case gives 4 * 72 + 6 + 6 = 300 rows; with expVert 2 the mask height becomes 600
    // and the pen height 604.
    const int height = s.passes * s.advance + s.overlap + s.sine;
    d->Passes = s.passes;
    d->MaskHeight = static_cast<std::uint16_t>(height * s.expVert);
    d->MaskWidth = s.width;
    d->Overlap = static_cast<std::uint16_t>(s.overlap * s.expVert);
    d->SineAmplitude = static_cast<std::uint16_t>(s.sine * s.expVert);
    d->ShiftedRange = d->SineAmplitude;
    d->SinePeriods = 2;
    d->expVert = s.expVert;
    d->expHor = d->DoubleVert = d->DoubleHor = d->VPC = 1;
    d->ExpMaskRows = s.expVert;
    d->ExpMaskCols = 1;
    // Identity order in a single column: expVert 2 gives 0, 1, matching ExpMaskRows by
    // ExpMaskCols.
    for (std::uint32_t i = 0; i < s.expVert; ++i) d->pExpMask.push_back(i);
    d->TaperRamp = 1;
    d->RandomSeed = 17;
    d->RandomStride = 5;
    d->BitsPerLevel = s.bits;
    d->NumDropLevels = static_cast<std::uint16_t>(s.drops.size());
    // One entry more than the levels that fit in the bits, 5 for 2 bits, with zeros after the
    // listed drops. The copy below has no bounds check, so a case may list at most that many
    // drops.
    d->pDropsPerPixel.assign((std::size_t{1} << s.bits) + 1, 0);
    std::copy(s.drops.begin(), s.drops.end(), d->pDropsPerPixel.begin());
    d->PenHeight = static_cast<std::uint16_t>(height * s.expVert + 4);
    // Moves down by 2 per sub-sweep, the same distance as SubSweepOffset: 5 for the first, 3 for
    // the second. A fourth would go below zero and wrap in 16 bits.
    d->FirstNozzle = static_cast<std::uint16_t>(5 - (subSweep - 1) * 2);
    d->DepletionRatioNum = d->DepletionRatioDen = d->DepletionBlend = 100;
    d->DepletionPercent = s.depletion;
    d->exK = s.exK;
    d->MaskOverloadPercent = 100;
    d->MaskerMemory = FWGeneratedMaskDesc::kDefaultMaskerMemory;
    d->NumSubSweeps = s.subSweeps;
    d->SubSweepNumber = static_cast<std::uint16_t>(subSweep);
    d->SubSweepOffset = 2;
    return d;
}

// Each step of the pipeline on its own, fastest of several runs, in
// microseconds: where a mask's time goes.
void TimeSteps(const Descriptor& s, double copy) {
    // A false result from work ends TimeSteps without printing the table.
    struct Step {
        const char* name;
        std::function<bool(FWGeneratedMaskDesc&, CPrintMask&)> work;
        double best = 1e30;
    };
    // Order matters: each step works on the mask the one before it left. A step that is switched
    // off returns true at once, so its row shows next to no time.
    Step steps[] = {
        {"base mask", [](FWGeneratedMaskDesc& d, CPrintMask& m) { return d.DoChoiceFill(m); }},
        {"expansion", [](FWGeneratedMaskDesc& d, CPrintMask& m) {
             const bool done = d.DoPixelExpansion(m);
             // The later steps run on the mask with these capacities, 4 for 2 bits and 8 for 3
             // bits.
             m.levelCapacityA = m.levelCapacityB = static_cast<std::uint16_t>(1u << d.BitsPerLevel);
             return done;
         }},
        {"depletion", [](FWGeneratedMaskDesc& d, CPrintMask& m) { return d.DepletionOn == 0 || d.DoDepletion(m); }},
        {"sub-sweep split", [](FWGeneratedMaskDesc& d, CPrintMask& m) { return d.SplitActive == 0 || d.DoMaskSplitting(m); }},
        {"level quantization", [](FWGeneratedMaskDesc& d, CPrintMask& m) { return d.DoLevelQuantization(m); }},
    };
    // Steps change the mask, so one cannot be repeated in place; each run builds a new mask and
    // times every step once. With two sub-sweeps the runs alternate 1, 2, 1, 2, and the best time
    // is taken over both.
    for (int run = 0; run < 40; ++run) {
        auto d = Fill(s, run % s.subSweeps + 1);
        std::unique_ptr<CPrintMask> mask;
        // Set-up stays outside the timed part, so the steps need not add up to the whole masker's
        // figure.
        if (!d->AdjustInputsGetMaskStruct(mask)) return;
        for (auto& step : steps) {
            const double start = bench::CpuMicroseconds();
            if (!step.work(*d, *mask)) return;
            step.best = std::min(step.best, bench::CpuMicroseconds() - start);
        }
    }
    for (const auto& step : steps) {
        std::printf("    %-28s %8.1f us %15.2f us %9.0fx\n", step.name, step.best, copy, step.best / copy);
    }
}

}  // namespace

int main() {
    const Descriptor descriptors[] = {
        {"small: 1 pass, 64 x 64", 1, 64, 0, 0, 64, 1, 1, 0, 0, 1, {1}},
        {"typical: 4 passes, 2-bit, 256 wide, 604 rows, 2 sub-sweeps, depletion", 4, 72, 6, 6, 256, 2, 2, 25, 3, 2,
         {2, 4}},
        {"largest: 8 passes, 3-bit, 256 x 548, memory budget used", 8, 66, 8, 8, 256, 1, 1, 20, 7, 3,
         {1, 2, 3, 4, 5, 6}},
    };
    std::printf("FWGenerateMask (one core)           per mask      reference memcpy   ratio\n");
    for (const auto& s : descriptors) {
        // Check the descriptor is accepted before timing it.
        if (Fill(s, 1)->FWGenerateMask() == nullptr) {
            std::printf("%s: refused\n", s.name);
            return 1;
        }
        // Kept outside the lambda so that the count carries over between calls: with two
        // sub-sweeps, the 20 calls of a round cover each one ten times. The figure includes
        // filling the descriptor.
        int subSweep = 0;
        const double masker = Time([&] {
            subSweep = subSweep % s.subSweeps + 1;
            auto d = Fill(s, subSweep);
            auto mask = d->FWGenerateMask();
            sink = static_cast<std::uint8_t>(mask->Row(0)[0]);
        }, 20);
        // Made only for its size, which sets how many bytes the reference copies.
        const auto mask = Fill(s, 1)->FWGenerateMask();
        const double copy = CopyTime(mask->AllocatedBytes(), 200);
        std::printf("  %-66s\n  %32.1f us %15.2f us %9.0fx\n", s.name, masker, copy, masker / copy);
        TimeSteps(s, copy);
    }

    const MaskShape shape{1056, 256};
    std::vector<std::uint8_t> data(std::size_t{shape.rows} * shape.columns);
    // A fixed seed gives the same mask in every run, so figures from different runs compare.
    std::mt19937 random(1);
    for (auto& v : data) v = static_cast<std::uint8_t>(random() % 4);
    const PackFormat format{4, 2, 0};
    const double copy = CopyTime(data.size(), 200);
    std::unique_ptr<std::uint8_t[]> packed;
    // The returned size is also used as the length of the words buffer below, so both packers must
    // need the same number of bytes for this shape and format.
    const std::size_t size = PackMaskPlanes(data, shape, format, packed);
    std::unique_ptr<std::uint8_t[]> words;
    AllocPackedMask(shape, format, words);
    std::vector<std::uint8_t> binary(data.size());
    // Keeps the low bit, so 0 to 3 become 0, 1, 0, 1.
    std::transform(data.begin(), data.end(), binary.begin(), [](std::uint8_t v) { return v & 1; });

    struct Conversion {
        const char* name;
        std::function<void()> work;
    };
    // PackMaskWords writes into the buffer allocated above, while the other three get a new output
    // buffer on each call, and their times include that.
    const Conversion conversions[] = {
        {"PackMaskPlanes (T 4, S 2)", [&] { std::unique_ptr<std::uint8_t[]> b; PackMaskPlanes(data, shape, format, b); sink = b[7]; }},
        {"PackMaskWords (T 4, S 2)", [&] { PackMaskWords(data, shape, format, {words.get(), size}); sink = words[7]; }},
        {"UnpackMask (T 4, S 2)", [&] { std::unique_ptr<std::uint8_t[]> b; UnpackMask({packed.get(), size}, shape, format, b); sink = b[7]; }},
        {"ThresholdMaskToPlanes (T 2)", [&] { std::unique_ptr<std::uint8_t[]> b; ThresholdMaskToPlanes(binary, shape, 2, b); sink = b[17]; }},
    };
    std::printf("\nMask conversions, 1056 x 256       per call      memcpy of the mask  ratio   MB/s\n");
    for (const auto& c : conversions) {
        const double t = Time(c.work, 50);
        // Bytes per microsecond equal MB/s: the mask's 270336 bytes in 100 us would print as 2703.
        std::printf("  %-32s %8.1f us %15.2f us %9.1fx %7.0f\n", c.name, t, copy, t / copy,
                    static_cast<double>(data.size()) / t);
    }
    return 0;
}
