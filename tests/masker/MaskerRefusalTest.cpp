// Descriptors outside the masker's limits are refused with no mask, and a
// buffer that cannot be had gives no mask and leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>

#include "masker/MaskerFixture.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

namespace {

// Builds descriptors, breaks a single limit in each, and checks that generation returns null and
// that the expected check reported it. A table row pairs a setup with a change to the finished
// descriptor and the message to look for, so a refusal by a different check also fails the test.
// The accepted setup is generated first, because the table proves nothing if its common starting
// point is itself refused. The last test walks an allocation failure through the pipeline, using
// an injection counter that outlives the descriptor and has to be switched off again after each
// run.
struct Refusal {
    const char* name;
    MaskSetup setup;
    // Runs after Describe, so nothing derived is recomputed. A case that alters the passes or the
    // overlap must set a matching MaskHeight itself, or the height check would refuse it first.
    std::function<void(FWGeneratedMaskDesc&)> change;
    // Text that must be among the recorded checks. A null mask alone would not show which limit
    // was hit.
    const char* message;
};

// In pen rows the height is 4 passes x 4 advance x 2 expansion = 32, plus (1 overlap + 2 sine) x 2
// = 6, so 38. The hand-written heights in the table follow the same sum.
const MaskSetup kValid{.passes = 4, .advance = 4, .overlap = 1, .sine = 2, .shiftedRange = 1, .width = 16,
                      .expVert = 2, .drops = {2, 4}};

std::vector<Refusal> Refusals() {
    auto none = [](FWGeneratedMaskDesc&) {};
    // Overlap 3 and sine 6 make 9 base rows, one more than two advances of 4.
    MaskSetup wide = kValid;
    wide.overlap = 3;
    wide.sine = 6;
    // A block of 16 x 8 has 128 sub-positions, so a single level already uses 0 to 127, everything
    // a signed mask byte can hold without going negative. A second level no longer fits.
    MaskSetup overflow{.passes = 4, .advance = 4, .expVert = 16, .expHor = 8, .bits = 3, .drops = {16, 32, 64}};
    MaskSetup replaced{.passes = 2, .expVert = 2, .doubleVert = 2, .drops = {2, 4}, .dead = {3}};
    // 16 columns cannot be cut into whole blocks of 3.
    MaskSetup blocks{.passes = 2, .width = 16, .vpc = 3, .bits = 1, .drops = {1}};
    // The target is kept in hundredths of a drop: 700 drops would be 70000, above the 65535 of a
    // 16-bit value.
    MaskSetup many{.passes = 2, .bits = 1, .drops = {700}};
    // Several rows need their numbers to pass the earlier checks. For the overlap of 10, the
    // height 54 less 10 overlap and 4 sine leaves 40, an advance of 10 per pass, which the overlap
    // equals. One pass with full taper needs 8 + 6 = 14 rows. An expansion of 512 is a power of
    // two and is still refused, so that check has an upper limit as well. Doubling by 4 with an
    // expansion of 2 divides to zero.
    return {
        {"no passes", kValid, [](auto& d) { d.Passes = 0; }, "umm whats that?"},
        {"no vertical expansion", kValid, [](auto& d) { d.expVert = 0; }, "Error -  greater than zero please."},
        {"expansion of 3", kValid, [](auto& d) { d.expHor = 3; }, "DoPixelExpansion: not a power of 2"},
        {"expansion of 512", kValid, [](auto& d) { d.expHor = 512; }, "DoPixelExpansion: not a power of 2"},
        {"doubling of 3", kValid, [](auto& d) { d.DoubleHor = 3; }, "Doubling: not a power of 2"},
        {"doubling above the expansion", kValid, [](auto& d) { d.DoubleVert = 4; }, "doh, that should not be zero"},
        {"expansion mask of the wrong size", kValid, [](auto& d) { d.pExpMask.push_back(0); }, "expansion mask size"},
        {"expansion entry beyond the block", kValid, [](auto& d) { d.pExpMask[0] = 2; }, "PixelExpansion: expMaskVal < 0"},
        {"shifted range above the amplitude", kValid, [](auto& d) { d.ShiftedRange = 6; },
         "Shifted range > amplitude of sine wave."},
        {"more sine periods than columns", kValid, [](auto& d) { d.SinePeriods = 17; }, "sine periods wider than the mask"},
        {"depletion above 100", kValid, [](auto& d) { d.DepletionPercent = 101; }, "depletion percent above 100"},
        {"no sub-sweeps", kValid, [](auto& d) { d.NumSubSweeps = 0; }, "doh - NumSubSweeps"},
        {"three sub-sweeps", kValid, [](auto& d) { d.NumSubSweeps = 3; }, "doh - NumSubSweeps"},
        {"sub-sweep 0", kValid, [](auto& d) { d.SubSweepNumber = 0; }, "doh - SubSweepNumber"},
        {"sub-sweep beyond the count", kValid, [](auto& d) { d.SubSweepNumber = 2; }, "doh - SubSweepNumber"},
        {"height not passes times advance", kValid, [](auto& d) { d.MaskHeight += 2; },
         "something wrong w mask height, passes, overlaps"},
        {"height below overlap and sine", kValid, [](auto& d) { d.MaskHeight = 4; },
         "something wrong w mask height, passes, overlaps"},
        {"overlap as wide as the advance", kValid, [](auto& d) { d.Overlap = 10; d.MaskHeight = 4 * 4 * 2 + 10 + 4 + 8; },
         "overlap can't be bigger than partner spacing"},
        {"overlap and sine above two advances", wide, none, "overlap and shifted boundary wider than two advances"},
        {"bits 0", kValid, [](auto& d) { d.BitsPerLevel = 0; }, "bits per level"},
        {"bits 5", kValid, [](auto& d) { d.BitsPerLevel = 5; }, "bits per level"},
        {"drop list shorter than the codes", kValid, [](auto& d) { d.pDropsPerPixel.resize(3); }, "drops per pixel size"},
        {"no drop levels", kValid, [](auto& d) { d.NumDropLevels = 0; }, "drop level count"},
        {"drops not ascending", kValid, [](auto& d) { d.pDropsPerPixel[1] = 2; }, "DoLevelQuantization - levels not sorted"},
        {"drops not a multiple of the doubling", kValid, [](auto& d) { d.pDropsPerPixel = {3, 4, 0, 0, 0}; d.DoubleVert = 2; },
         "DoLevelQuantization - bad rep rate"},
        {"drops beyond the target's range", many, none, "drops per pixel out of range"},
        {"first nozzle 0", kValid, [](auto& d) { d.FirstNozzle = 0; }, "doh - FirstNozzle"},
        {"pen shorter than the pattern", kValid, [](auto& d) { d.PenHeight = 10; }, "doh - Finishing.PenHeight too small"},
        {"first nozzle pushes the pattern off the pen", kValid, [](auto& d) { d.FirstNozzle = 2; },
         "doh - Finishing.PenHeight too small"},
        {"full taper on one pass", kValid, [](auto& d) { d.Passes = 1; d.MaskHeight = 4 * 2 + 6; d.FullTaper = 1; },
         "doh - can't full taper a 1 pass mask"},
        {"masker memory too small", kValid, [](auto& d) { d.MaskerMemory = 1000; }, "doh, mask too big for avail allocated mem"},
        {"levels beyond a mask byte", overflow, none, "mask levels do not fit a mask byte"},
        {"replacement with doubling", replaced, none, "doh - can't double with replacement"},
        {"replacement with blocks", kValid, [](auto& d) { d.NozRep = 1; d.VPC = 2; }, "doh - can't VPC with replacement"},
        {"dead list shorter than its count", kValid, [](auto& d) { d.DeadNozzleCount = 2; },
         "dead nozzle list shorter than its count"},
        {"row shift with replacement", kValid, [](auto& d) { d.NozRep = 1; d.pDeadNozzleList = {4}; d.DeadNozzleCount = 1; d.RowShift = 2; },
         "doh - no row shift in the mask when doing nozzle replace, it will break transitional replacement"},
        {"dead nozzle 0", kValid, [](auto& d) { d.NozRep = 1; d.pDeadNozzleList = {0}; d.DeadNozzleCount = 1; },
         "doh - invalid dead nozzle number"},
        {"dead nozzle beyond the pen", kValid, [](auto& d) { d.NozRep = 1; d.pDeadNozzleList = {200}; d.DeadNozzleCount = 1; },
         "doh - invalid dead nozzle number"},
        {"blocks not dividing the width", blocks, none, "doh-mask must be a integer number of VPC's wide"},
        {"more codes than the bits hold", kValid, [](auto& d) { d.pDropsPerPixel = {2, 4, 6, 8, 0}; d.NumDropLevels = 4; },
         "shingle masker: not enough room for all the stuff"},
    };
}

TEST(MaskerRefusals, OutsideTheLimitsGivesNoMask) {
    {
        AssertRecorder checks;
        ASSERT_NE(Generate(kValid), nullptr);
        ASSERT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
    for (const auto& refusal : Refusals()) {
        SCOPED_TRACE(refusal.name);
        // A fresh recorder for each row keeps a message from an earlier case from satisfying this
        // one.
        AssertRecorder checks;
        auto d = Describe(refusal.setup);
        refusal.change(*d);
        EXPECT_EQ(d->FWGenerateMask(), nullptr);
        EXPECT_TRUE(checks.Fired(refusal.message)) << (checks.Messages().empty() ? "" : checks.Messages().front());
    }
}

// The inputs are valid both times, so the second null comes from reusing the descriptor. A caller
// that wants another mask has to describe it again.
TEST(MaskerRefusals, ADescriptorIsGeneratedOnce) {
    auto d = Describe(kValid);
    EXPECT_NE(d->FWGenerateMask(), nullptr);
    EXPECT_EQ(d->FWGenerateMask(), nullptr);
}

// Every buffer of a full pipeline fails in turn; the sanitizer build sees
// whether anything is left behind.
TEST(MaskerRefusals, AllocationFailureGivesNoMask) {
    MaskSetup full{.passes = 4, .advance = 4, .overlap = 1, .expVert = 2, .subSweeps = 2, .subSweepOffset = 1,
                  .depletion = 20, .exK = 3, .drops = {2, 4}, .flags = 0x21F, .firstNozzle = 2, .dead = {5}};
    full.taperRamp = 1;
    int failures = 0;
    // The count is how many allocations succeed before one fails. It grows by one per round until
    // a mask comes out, which means the run needed no more buffers than that; 200 only bounds the
    // loop.
    for (int successes = 0; successes < 200; ++successes) {
        AssertRecorder checks;
        auto d = Describe(full);
        FailMaskAllocationAfter(successes);
        const auto mask = d->FWGenerateMask();
        // Switched off before anything else runs, since the setting would otherwise carry over
        // into the next Describe or another test.
        FailMaskAllocationAfter(-1);
        if (mask != nullptr) break;
        ++failures;
        if (successes == 0) {
            EXPECT_TRUE(checks.Fired("failed to allocate m_pPrintMask"));
        }
    }
    // Too few failures would mean the hook misses most buffers, and 200 would mean that the loop
    // ran out without ever producing a mask.
    EXPECT_GT(failures, 10);
    EXPECT_LT(failures, 200);
}

}  // namespace
