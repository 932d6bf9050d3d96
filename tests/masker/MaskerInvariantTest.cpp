// Invariants of generated masks, checked by reading the masks back as drops
// on paper, independently of how the masker chooses.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <numeric>
#include <thread>

#include "masker/MaskerFixture.h"
#include "support/AssertRecorder.h"

namespace {

// Every data pixel, at every level, is printed by as many positions as the
// level's drops.
void ExpectEveryPixelsDrops(const MaskSetup& setup, const CPrintMask& mask) {
    // Placed at the first nozzle of sub-sweep 1, so this suits a mask that holds the whole pattern
    // by itself. A failed ASSERT leaves just this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const PlacedMask placed[] = {{&mask, setup.firstNozzle}};
    for (int t = 0; t < setup.advance; ++t) {
        for (int c = 0; c < setup.width; ++c) {
            for (std::size_t level = 1; level <= setup.drops.size(); ++level) {
                // Counts are cumulative: with drops {2, 4}, two positions carry code 1 and two
                // more carry code 2, so level 2 must count four.
                ASSERT_EQ(Printed(setup, placed, t, c, static_cast<int>(level)), setup.drops[level - 1])
                    << "pixel " << t << "," << c << " level " << level;
            }
        }
    }
}

TEST(MaskerInvariants, DropConservation) {
    for (const auto& setup : ConservingSetups()) {
        SCOPED_TRACE(setup.name);
        AssertRecorder checks;
        const auto mask = Generate(setup);
        ASSERT_NE(mask, nullptr);
        // The streamed part is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
        EXPECT_EQ(mask->rows, setup.PenHeight());
        ASSERT_NO_FATAL_FAILURE(ExpectEveryPixelsDrops(setup, *mask));
        // Rows outside the placed pattern never fire.
        for (int r = 0; r < mask->rows; ++r) {
            // For the setup with first nozzle 5 and three extra rows, the 19 pattern rows fill pen
            // rows 4 to 22, so rows 0 to 3 and 23 to 25 are checked.
            if (r >= setup.firstNozzle - 1 && r < setup.firstNozzle - 1 + setup.Height() * setup.expVert) continue;
            for (int c = 0; c < mask->allocatedColumns; ++c) ASSERT_EQ(mask->Row(static_cast<std::size_t>(r))[c], 0);
        }
    }
}

TEST(MaskerInvariants, BaseMaskSlotRules) {
    for (const auto& setup : ConservingSetups()) {
        SCOPED_TRACE(setup.name);
        auto d = Describe(setup);
        std::unique_ptr<CPrintMask> mask;
        // Runs the stages by hand and stops after the choice fill, where cells still hold base
        // levels. Describe sets neither Advance nor MaskLevels, so they are read only after these
        // two calls.
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        ASSERT_TRUE(d->DoChoiceFill(*mask));
        const int H = d->MaskHeight, W = d->MaskWidth, A = d->Advance, L = d->MaskLevels;
        // With one pass, only the first overlap + sine pixel rows have a second slot to share
        // levels with. Overlap 2 at advance 6 gives T = 2, leaving rows 2 to 5 with a single slot.
        const int T = setup.passes > 1 ? A : setup.overlap + setup.sine;
        for (int t = 0; t < A; ++t) {
            for (int c = 0; c < W; ++c) {
                std::vector<int> levels;
                for (int r = t; r < H; r += A) {
                    const int v = mask->Row(static_cast<std::size_t>(r))[c];
                    // Here 0 is already a firing level and -2 marks a slot that took none, unlike
                    // finished masks, where 0 means no drop.
                    ASSERT_TRUE(v == -2 || (v >= 0 && v < L)) << v;
                    if (v >= 0) levels.push_back(v);
                }
                std::sort(levels.begin(), levels.end());
                std::vector<int> all(static_cast<std::size_t>(L));
                std::iota(all.begin(), all.end(), 0);
                // Each level on its own pass; one-pass tails fire at level 0.
                if (t < T) {
                    // Comparing the sorted list with 0 to L - 1 catches missing and repeated
                    // levels alike: for L = 2, both {1} and {0, 0} fail.
                    EXPECT_EQ(levels, all) << "pixel " << t << "," << c;
                } else {
                    EXPECT_EQ(mask->Row(static_cast<std::size_t>(t))[c], 0);
                }
            }
        }
        // Within a block of V columns a pass row takes at most one pixel.
        const int V = std::max(setup.vpc / setup.expHor, 1);
        // V is 1 when a block covers no more than one base pixel, and the rule then holds by
        // itself, so the loop is skipped.
        for (int r = 0; V > 1 && r < H; ++r) {
            for (int c = 0; c < W; c += V) {
                const auto* row = mask->Row(static_cast<std::size_t>(r));
                EXPECT_LE(std::count_if(row + c, row + c + V, [](std::int8_t v) { return v >= 0; }), 1);
            }
        }
    }
}

TEST(MaskerInvariants, SameDescriptorSameBytes) {
    for (const auto& setup : ConservingSetups()) {
        SCOPED_TRACE(setup.name);
        // Each side builds its own descriptor and mask, so a result that depends on leftover state
        // or unset bytes, padding included, shows up as a difference.
        EXPECT_EQ(Bytes(*Generate(setup)), Bytes(*Generate(setup)));
    }
}

TEST(MaskerInvariants, ThreadsMakeTheMasksOneThreadMakes) {
    // Builds its own setups on every call, so the threads below share no test data. Three rounds
    // give their runs more time to overlap.
    auto makeAll = [] {
        std::vector<std::vector<std::int8_t>> masks;
        for (int round = 0; round < 3; ++round) {
            for (const auto& setup : ConservingSetups()) masks.push_back(Bytes(*Generate(setup)));
        }
        return masks;
    };
    const auto alone = makeAll();
    // The async policy matters: with the default one the work could be deferred to get() and run
    // on this thread, testing nothing concurrent.
    auto first = std::async(std::launch::async, makeAll);
    auto second = std::async(std::launch::async, makeAll);
    EXPECT_EQ(first.get(), alone);
    EXPECT_EQ(second.get(), alone);
}

// The pattern is (4 * 4 + 2) * 2 = 36 rows, placed from nozzle 5 in sub-sweep 1 and from nozzle 2
// in sub-sweep 2, within a pen of 42 rows.
MaskSetup SplitSetup(std::uint16_t overload = 100) {
    return {.name = "two sub-sweeps", .passes = 4, .advance = 4, .overlap = 2, .expVert = 2, .subSweeps = 2,
            .subSweepOffset = 3, .overload = overload, .drops = {2, 4}, .firstNozzle = 5, .extraRows = 2};
}

TEST(MaskerInvariants, SubSweepsShareEveryDropOnce) {
    const MaskSetup setup = SplitSetup();
    const auto first = Generate(setup, 1);
    const auto second = Generate(setup, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each mask carries its own first nozzle, so equal pattern rows line up although their pen
    // rows differ by three.
    const PlacedMask both[] = {{first.get(), setup.FirstNozzle(1)}, {second.get(), setup.FirstNozzle(2)}};
    int inFirst = 0, inSecond = 0;
    for (int t = 0; t < setup.advance; ++t) {
        for (int c = 0; c < setup.width; ++c) {
            for (std::size_t level = 1; level <= setup.drops.size(); ++level) {
                ASSERT_EQ(Printed(setup, both, t, c, static_cast<int>(level)), setup.drops[level - 1]);
            }
            // The sum alone would not notice a position fired by both masks while another is left
            // out, so the two must also be disjoint.
            ASSERT_EQ(PrintedInBoth(setup, both[0], both[1], t, c), 0);
            inFirst += Printed(setup, std::span(both).first(1), t, c, 2);
            inSecond += Printed(setup, std::span(both).last(1), t, c, 2);
        }
    }
    // Half each, give or take the diffusion's noise.
    EXPECT_NEAR(inFirst, inSecond, (inFirst + inSecond) / 10);
}

TEST(MaskerInvariants, OverloadAddsDropsUnderloadRemovesThem) {
    struct Case {
        std::uint16_t percent;
        std::uint16_t flags;
    };
    for (const Case c : {Case{130, 0}, Case{70, maskerflag::kZeroing}, Case{70, 0}}) {
        SCOPED_TRACE(testing::Message() << "overload " << c.percent << " flags " << c.flags);
        MaskSetup setup{.name = "two-pass", .passes = 2, .advance = 6, .width = 32, .overload = c.percent,
                      .drops = {1, 2}, .flags = c.flags};
        const auto mask = Generate(setup);
        ASSERT_NE(mask, nullptr);
        const PlacedMask placed[] = {{mask.get(), 1}};
        int changed = 0;
        for (int t = 0; t < setup.advance; ++t) {
            for (int col = 0; col < setup.width; ++col) {
                for (int level = 1; level <= 2; ++level) {
                    const int printed = Printed(setup, placed, t, col, level);
                    const int wanted = setup.drops[static_cast<std::size_t>(level - 1)];
                    // Overload may only add drops to a pixel and underload only remove them.
                    // Equality is allowed because many pixels can stay as they were.
                    if (c.percent > 100) {
                        ASSERT_GE(printed, wanted);
                    } else {
                        ASSERT_LE(printed, wanted);
                    }
                    changed += printed != wanted;
                }
                // Zeroing never leaves one drop on both passes of a pixel.
                if (c.flags != 0) {
                    // Direct indexing works because this setup has no expansion or overlap and
                    // starts at nozzle 1: a pixel has just rows t and t + 6.
                    const int first = mask->Row(static_cast<std::size_t>(t))[col];
                    const int second = mask->Row(static_cast<std::size_t>(t + setup.advance))[col];
                    EXPECT_FALSE(first != 0 && first == second);
                }
            }
        }
        // Without this, a masker that ignored the percentage would pass, since the bounds above
        // accept unchanged counts.
        EXPECT_GT(changed, 0);
    }
}

TEST(MaskerInvariants, DepletionKeepsItsTarget) {
    // Drops {2, 4} at 25%: the second level keeps half its drops, the first
    // level all; with the extra black level the removed drops fire there.
    for (std::uint16_t exK : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "exK " << exK);
        MaskSetup setup{.name = "depleted", .passes = 4, .advance = 4, .width = 64, .expVert = 2, .depletion = 25,
                      .exK = exK, .drops = {2, 4}};
        // The descriptor is kept because generation writes the target and the level count back
        // into it.
        auto d = Describe(setup);
        const auto mask = d->FWGenerateMask();
        ASSERT_NE(mask, nullptr);
        // In hundredths of a drop: four drops less 25% are three, the two of level 1 plus half of
        // the two that level 2 adds.
        EXPECT_EQ(d->DropTarget, 300);
        EXPECT_EQ(d->DepletionLevel, 1);
        EXPECT_EQ(d->NumDropLevels, exK == 0 ? 2 : 3);
        EXPECT_EQ(mask->DotLUT() != nullptr, exK != 0);
        const PlacedMask placed[] = {{mask.get(), 1}};
        long second = 0;
        for (int t = 0; t < setup.advance; ++t) {
            for (int c = 0; c < setup.width; ++c) {
                ASSERT_EQ(Printed(setup, placed, t, c, 1), 2);
                const int upTo2 = Printed(setup, placed, t, c, 2);
                // A single pixel may keep none, one or both of its second-level drops; only the
                // average over the mask is held to the target.
                ASSERT_GE(upTo2, 2);
                ASSERT_LE(upTo2, 4);
                second += upTo2 - 2;
                if (exK != 0) {
                    // Removed positions carry code 3 instead of 0, so counting through the extra
                    // level brings back all four.
                    ASSERT_EQ(Printed(setup, placed, t, c, 3), 4);
                }
            }
        }
        // Two drops a pixel at the second level, half of them kept.
        const long pixels = long{setup.advance} * setup.width;
        // Over 4 * 64 = 256 pixels this accepts from 218 to 294 second-level drops.
        EXPECT_NEAR(static_cast<double>(second) / static_cast<double>(pixels), 1.0, 0.15);
    }
}

TEST(MaskerInvariants, DeadNozzleOfSubSweepOnePrintsInSubSweepTwo) {
    MaskSetup setup = SplitSetup();
    setup.dead = {9};
    setup.flags = maskerflag::kSplitHonoursDead;
    const auto first = Generate(setup, 1);
    const auto second = Generate(setup, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Nozzle 9 prints pattern row 9 - 5 = 4 in sub-sweep 1.
    const int patternRow = 9 - setup.FirstNozzle(1);
    // Nozzles count from 1 and rows from 0, so this is row 5 - 1 + 4 = 8. The same pattern row
    // lies at 2 - 1 + 4 = 5 in the second mask, under nozzle 6, which is not dead.
    const auto* dead = first->Row(static_cast<std::size_t>(setup.FirstNozzle(1) - 1 + patternRow));
    const auto* live = second->Row(static_cast<std::size_t>(setup.FirstNozzle(2) - 1 + patternRow));
    int printedLive = 0;
    for (int c = 0; c < first->columns; ++c) {
        EXPECT_EQ(dead[c], 0);
        printedLive += live[c] != 0;
    }
    // Shows that the pattern row is not blank in both masks, which an empty dead row alone would
    // not rule out.
    EXPECT_GT(printedLive, 0);
}

// Blocks of several pixels with two levels or more: a pass holds at most one
// position of a block over all levels (the block's data dot carries one
// drop), and every pixel still gets its drops.  A descending phase row starts
// inside its first block, where earlier levels may already hold a pass.
TEST(MaskerInvariants, BlocksOfSeveralPixelsHoldEachPassOnceOverAllLevels) {
    // Widths must be multiples of the block width vpc / expHor, or the last block below would be
    // read past the mask's width.
    const MaskSetup cases[] = {
        {.name = "blocks of two expanded pixels", .passes = 4, .advance = 8, .width = 16, .expVert = 2, .expHor = 2,
         .vpc = 4, .bits = 1, .drops = {3}},
        {.name = "blocks of two pixels", .passes = 4, .advance = 6, .width = 20, .vpc = 2, .drops = {1, 2}},
        {.name = "blocks of three pixels", .passes = 6, .advance = 6, .width = 18, .vpc = 3, .drops = {1, 2}},
        {.name = "blocks of four pixels", .passes = 8, .advance = 4, .width = 16, .vpc = 4, .drops = {1, 2}},
    };
    for (const auto& base : cases) {
        for (std::uint16_t seed : {0, 5, 77, 200}) {
            MaskSetup setup = base;
            setup.seed = seed;
            SCOPED_TRACE(::testing::Message() << setup.name << ", seed " << seed);
            AssertRecorder checks;
            auto d = Describe(setup);
            std::unique_ptr<CPrintMask> mask;
            ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
            ASSERT_TRUE(d->DoChoiceFill(*mask));
            // With a single level the rule over all levels would go untested. The level count need
            // not match the length of drops: the first case lists one drop count, {3}, and must
            // still reach two.
            ASSERT_GE(d->MaskLevels, 2);
            const int V = setup.vpc / setup.expHor;
            for (int r = 0; r < d->MaskHeight; ++r) {
                const auto* row = mask->Row(static_cast<std::size_t>(r));
                for (int c = 0; c < d->MaskWidth; c += V) {
                    ASSERT_LE(std::count_if(row + c, row + c + V, [](std::int8_t v) { return v >= 0; }), 1)
                        << "row " << r << " block " << c / V;
                }
            }
            // The mask above stopped at base levels, so the drop count needs a complete run from a
            // fresh descriptor. The recorder spans both runs.
            const auto finished = Generate(setup);
            ASSERT_NE(finished, nullptr);
            EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
            ASSERT_NO_FATAL_FAILURE(ExpectEveryPixelsDrops(setup, *finished));
        }
    }
}

}  // namespace
