// The masker's steps on small hand-made masks, the numeric cases of its
// normalisation, and the shape of its constant tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "masker/MaskerFixture.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

namespace {

using Rows = std::vector<std::vector<int>>;

// A mask holding `rows` (allocated rows and columns as given).
std::unique_ptr<CPrintMask> MaskOf(const Rows& rows, int allocatedRows, int levels, int advance) {
    // The width comes from the first row, and the copy below reads that many entries from each
    // row, so all rows must have the same length and there must be at least one.
    const int columns = static_cast<int>(rows.front().size());
    auto mask = std::make_unique<CPrintMask>(rows.size(), columns, 1, levels, advance, allocatedRows, columns);
    // Fills the whole allocation, including rows beyond the given ones, with a value the expected
    // results never contain. A cell that a step should have written but did not then shows up in
    // the comparison.
    std::fill_n(mask->Data(), mask->AllocatedBytes(), std::int8_t{-7});
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) mask->Row(r)[c] = static_cast<std::int8_t>(rows[r][static_cast<std::size_t>(c)]);
    }
    return mask;
}

// The row count is the caller's, so allocated rows past mask.rows can be inspected too. The width
// is read from the mask at the time of the call and therefore follows an expansion.
Rows RowsOf(const CPrintMask& mask, int rows) {
    Rows out;
    for (int r = 0; r < rows; ++r) out.emplace_back(mask.Row(static_cast<std::size_t>(r)), mask.Row(static_cast<std::size_t>(r)) + mask.columns);
    return out;
}

TEST(MaskerNormalisation, NumericCases) {
    {  // Drops halve with vertical doubling.
        // Doubling by 2 turns drops {2, 4} into {1, 2} and the expansion of 2 into 1. The target
        // follows the halved top level: 2 drops are 200 hundredths.
        MaskSetup setup{.passes = 2, .expVert = 2, .doubleVert = 2, .drops = {2, 4}};
        auto d = Describe(setup);
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(d->pDropsPerPixel[0], 1);
        EXPECT_EQ(d->pDropsPerPixel[1], 2);
        EXPECT_EQ(d->DropTarget, 200);
        EXPECT_EQ(d->expVert, 1);
    }
    {  // Levels never exceed the passes: 6 drops over 2 rows and 2 passes.
        // Six drops over two rows would take three levels, but a pixel row gets only two passes,
        // so the count is held at 2.
        MaskSetup setup{.passes = 2, .expVert = 2, .bits = 3, .drops = {6}};
        auto d = Describe(setup);
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(d->MaskLevels, 2);
    }
    {  // No shifted boundary: period 1 and no shifted range, whatever was given.
        MaskSetup setup{.passes = 2};
        auto d = Describe(setup);
        // Written straight into the descriptor, as values that contradict a setup without a sine.
        d->ShiftedRange = 3;
        d->SinePeriods = 40;
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(d->SinePeriod, 1);
        EXPECT_EQ(d->ShiftedRange, 0);
    }
    {  // Sizes in base rows, advance exact, taper over the overlap or the advance.
        // The height is 4 x 6 + 2 + 4 = 30 base rows, and two sine periods over 16 columns give a
        // period of 8. The mask starts with 30 used rows but is allocated for the expanded size,
        // 30 x 2 = 60 rows by 16 x 2 = 32 columns, so expansion can work in place.
        MaskSetup setup{.passes = 4, .advance = 6, .overlap = 2, .sine = 4, .shiftedRange = 2, .sinePeriods = 2,
                      .width = 16, .expVert = 2, .expHor = 2, .fullTaper = 1};
        auto d = Describe(setup);
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(d->MaskHeight, 30);
        EXPECT_EQ(d->MaskWidth, 16);
        EXPECT_EQ(d->Advance, 6);
        EXPECT_EQ(d->Overlap, 2);
        EXPECT_EQ(d->SineAmplitude, 4);
        EXPECT_EQ(d->SinePeriod, 8);
        EXPECT_EQ(d->TaperLength, 8);
        EXPECT_EQ(d->DepletionOn, 0);
        EXPECT_EQ(d->SplitActive, 0u);
        EXPECT_EQ(mask->rows, 30);
        EXPECT_EQ(mask->allocatedRows, 60);
        EXPECT_EQ(mask->allocatedColumns, 32);
    }
}

TEST(MaskerNormalisation, FlagsWords) {
    struct Case {
        std::uint16_t flags;
        std::uint16_t nedd;
        std::uint16_t expected;
    };
    // No flags at all means the default 7. The second word counts only when its bit 0x8000 is set,
    // and then it replaces the first completely: 0x18 with 0x8200 gives 0x8200, not a union.
    // Without that bit 0x0200 is ignored and the default stands.
    for (const Case c : {Case{0, 0, 7}, Case{0x18, 0, 0x18}, Case{0x18, 0x8200, 0x8200}, Case{0, 0x0200, 7}}) {
        MaskSetup setup{.passes = 2, .flags = c.flags};
        auto d = Describe(setup);
        d->NEDDFlags = c.nedd;
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(d->MaskerFlags, c.expected);
    }
}

TEST(MaskerNormalisation, FinalCheckCountsTheCodesThatFit) {
    AssertRecorder checks;
    // Three drop levels and the code for no drop make four codes, which fit. The fourth level
    // below needs a fifth code and is refused.
    EXPECT_NE(Generate({.passes = 3, .drops = {1, 2, 3}}), nullptr);
    EXPECT_TRUE(checks.Messages().empty());
    EXPECT_EQ(Generate({.passes = 4, .drops = {1, 2, 3, 4}}), nullptr);
    EXPECT_TRUE(checks.Fired("shingle masker: not enough room for all the stuff"));
}

TEST(MaskerExpansion, LevelsSpreadOverSubPositions) {
    // expVert 2 and two levels: level 0 takes sub-levels {0, 2}, level 1 {3, 1}.
    FWGeneratedMaskDesc d;
    d.expVert = 2;
    d.expHor = 1;
    d.DoubleHor = 1;
    d.ExpMaskRows = 2;
    d.ExpMaskCols = 1;
    // A sub-level is the block entry times the number of levels plus the level. With two levels,
    // level 0 gets 0 x 2 + 0 = 0 and 1 x 2 + 0 = 2, while level 1 takes the entries in the
    // opposite order, 1 x 2 + 1 = 3 and then 1.
    d.pExpMask = {0, 1};
    auto mask = MaskOf({{0, 1}, {-2, 1}}, 4, 2, 1);
    ASSERT_TRUE(d.DoPixelExpansion(*mask));
    // Each base row becomes two rows. The unassigned -2 of the second base row turns into -3 at
    // both of its positions and takes no sub-level.
    EXPECT_EQ(RowsOf(*mask, 4), (Rows{{0, 3}, {2, 1}, {-3, 3}, {-3, 1}}));
    EXPECT_EQ(mask->levels, 4);
    EXPECT_EQ(mask->advance, 2);
    EXPECT_EQ(mask->attributes[CPrintMask::kExpanded], 1);
    AssertRecorder checks;
    // Expansion multiplies rows, levels and advance in place, so running it twice would multiply
    // them again. The attribute set by the first call blocks the second.
    EXPECT_FALSE(d.DoPixelExpansion(*mask));
    EXPECT_TRUE(checks.Fired("DoPixelExpansion - already expanded"));
}

TEST(MaskerExpansion, EachLevelGetsItsOwnSubLevels) {
    for (int L : {1, 2, 3, 5}) {
        // Covers square, vertical-only and horizontal-only blocks. The largest, 16 positions with
        // 5 levels, ends at sub-level 79 and still fits a signed byte.
        for (auto [ev, eh] : {std::pair{2, 2}, std::pair{4, 1}, std::pair{1, 8}, std::pair{4, 4}}) {
            SCOPED_TRACE(testing::Message() << "L " << L << " e " << ev << "x" << eh);
            FWGeneratedMaskDesc d;
            d.expVert = static_cast<std::uint16_t>(ev);
            d.expHor = static_cast<std::uint16_t>(eh);
            d.DoubleHor = 1;
            d.ExpMaskRows = static_cast<std::uint16_t>(ev);
            d.ExpMaskCols = static_cast<std::uint16_t>(eh);
            for (int i = 0; i < ev * eh; ++i) d.pExpMask.push_back(static_cast<std::uint32_t>(i));
            Rows rows(static_cast<std::size_t>(L), std::vector<int>(1));
            for (int v = 0; v < L; ++v) rows[static_cast<std::size_t>(v)][0] = v;
            // One column with a base row per level, allocated large enough to hold the expanded
            // block of each.
            auto mask = std::make_unique<CPrintMask>(L, 1, 1, L, L, L * ev, eh);
            for (int v = 0; v < L; ++v) mask->Row(static_cast<std::size_t>(v))[0] = static_cast<std::int8_t>(v);
            ASSERT_TRUE(d.DoPixelExpansion(*mask));
            const int e = ev * eh;
            for (int v = 0; v < L; ++v) {
                // A set drops duplicates, so a sub-level handed out twice leaves it smaller than
                // the block and fails the comparison.
                std::set<int> got;
                for (int i = 0; i < ev; ++i) {
                    for (int j = 0; j < eh; ++j) got.insert(mask->Row(static_cast<std::size_t>(v * ev + i))[j]);
                }
                std::set<int> wanted;
                // With 3 levels in a 2 x 2 block, level 1 must own {1, 4, 7, 10}. Over all levels
                // these sets cover 0 to L x e - 1 without sharing a value.
                for (int j = 0; j < e; ++j) wanted.insert(j * L + v);
                EXPECT_EQ(got, wanted);
            }
        }
    }
}

// A generated mask stopped after expansion, ready for the later steps.
std::unique_ptr<CPrintMask> Expanded(FWGeneratedMaskDesc& d) {
    // Keeps the order the steps depend on: normalise the descriptor and create the mask, choose a
    // level per base pixel, then spread the levels over the blocks. Any failing step gives null,
    // so callers must check before using the mask.
    std::unique_ptr<CPrintMask> mask;
    if (!d.AdjustInputsGetMaskStruct(mask) || !d.DoChoiceFill(*mask) || !d.DoPixelExpansion(*mask)) return nullptr;
    // Both capacities are set by hand to the number of codes the bits can express, 4 for two bits,
    // before a later step reads the mask.
    mask->levelCapacityA = mask->levelCapacityB = static_cast<std::uint16_t>(1u << d.BitsPerLevel);
    return mask;
}

TEST(MaskerDepletion, TargetsOfTheCorrection) {
    struct Case {
        std::uint16_t num, den, blend, target;
    };
    // Drops {2, 4} at 25%: 300 hundredths; the ratio counts only in 71..129.
    for (const Case c : {Case{100, 100, 100, 300}, Case{110, 100, 100, 330}, Case{110, 100, 50, 315},
                         Case{130, 100, 100, 300}, Case{0, 100, 100, 300}, Case{90, 100, 100, 270}}) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " blend " << c.blend);
        auto d = Describe({.passes = 4, .advance = 4, .expVert = 2, .depletion = 25, .drops = {2, 4}});
        d->DepletionRatioNum = c.num;
        d->DepletionRatioDen = c.den;
        d->DepletionBlend = c.blend;
        auto mask = Expanded(*d);
        ASSERT_NE(mask, nullptr);
        ASSERT_TRUE(d->DoDepletion(*mask));
        EXPECT_EQ(d->DropTarget, c.target);
        EXPECT_EQ(d->DepletionLevel, 1);
    }
}

TEST(MaskerDepletion, HalfTheTopLevelGoesAndTheBottomRowStays) {
    // Sub-levels 0 and 1 make up the first 2 drops, 2 and 3 the step up to 4. Going from 400 to
    // 300 hundredths removes one of those last two drops, hence half of their pixels.
    auto d = Describe({.passes = 4, .advance = 4, .width = 64, .expVert = 2, .depletion = 25, .drops = {2, 4}});
    auto mask = Expanded(*d);
    ASSERT_NE(mask, nullptr);
    const int bottom = mask->rows - 1;
    // Copied first because depletion edits the mask in place.
    const std::vector<std::int8_t> before(mask->Row(static_cast<std::size_t>(bottom)),
                                          mask->Row(static_cast<std::size_t>(bottom)) + mask->columns);
    ASSERT_TRUE(d->DoDepletion(*mask));
    EXPECT_EQ(mask->attributes[CPrintMask::kDepleted], 1);
    int kept = 0, removed = 0;
    for (int r = 0; r < mask->rows; ++r) {
        for (int c = 0; c < mask->columns; ++c) {
            const int v = mask->Row(static_cast<std::size_t>(r))[c];
            // Only three outcomes are legal here: still unassigned (-3), removed (-5), or one of
            // the four sub-levels.
            ASSERT_TRUE(v == -3 || v == -5 || (v >= 0 && v <= 3)) << v;
            kept += v == 2 || v == 3;
            removed += v == -5;
            if (r == bottom && before[static_cast<std::size_t>(c)] >= 0 && before[static_cast<std::size_t>(c)] <= 3) {
                EXPECT_EQ(v, before[static_cast<std::size_t>(c)]);
            }
        }
    }
    // Sub-levels 2 and 3 with a removal percentage of 50 (the bottom row,
    // never visited, keeps all of its own).
    EXPECT_GT(removed, 0);
    // Which pixels go is not an exact half, so the two counts may differ by up to a fifth of their
    // sum.
    EXPECT_NEAR(kept, removed, (kept + removed) / 5);
}

TEST(MaskerDepletion, DotTableOfTheExtraBlackLevel) {
    CPrintMask mask(1, 1, 1, 1, 1, 1, 1);
    mask.levelCapacityA = mask.levelCapacityB = 4;
    FWGeneratedMaskDesc d;
    d.DepletionLevel = 1;
    ASSERT_TRUE(d.BuildDotLUT(mask));
    // Sixteen entries are the two capacities multiplied, 4 x 4, and the expected values below read
    // as four rows of four.
    const std::vector<std::uint8_t> table(mask.DotLUT(), mask.DotLUT() + 16);
    EXPECT_EQ(table, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
}

TEST(MaskerQuantization, RepeatedLastDropLevel) {
    // Drops {2, 4, 4}: sub-levels 0 and 1 to code 1, 2 and 3 to code 2, 4 to
    // code 3; the pattern moves to the first nozzle and the rest is cleared.
    FWGeneratedMaskDesc d;
    d.NumDropLevels = 3;
    d.pDropsPerPixel = {2, 4, 4, 0, 0};
    d.FirstNozzle = 2;
    d.PenHeight = 4;
    d.expVert = d.expHor = 1;
    // Only two of the four allocated rows are in use; the others still hold the filler and must
    // come out as zero.
    auto mask = MaskOf({{0, 1, 2, 3, 4}, {-3, -5, -2, 4, 0}}, 4, 5, 1);
    ASSERT_TRUE(d.DoLevelQuantization(*mask));
    // The used rows move down by one, because a first nozzle of 2 means row 1. In the second of
    // them all the negative markers become code 0, sub-level 4 becomes 3 and sub-level 0 becomes
    // 1.
    EXPECT_EQ(RowsOf(*mask, 4), (Rows{{0, 0, 0, 0, 0}, {1, 1, 2, 2, 3}, {0, 0, 0, 3, 1}, {0, 0, 0, 0, 0}}));
    // The offset is now part of the rows themselves, so the field returns to 1; keeping 2 would
    // shift the pattern twice. The mask now covers the full pen height of 4.
    EXPECT_EQ(d.FirstNozzle, 1);
    EXPECT_EQ(mask->rows, 4);
    EXPECT_EQ(mask->levels, 3);
    EXPECT_EQ(mask->attributes[CPrintMask::kQuantized], 1);
}

TEST(MaskerSteps, OverlapRowsAgreeAtTheHighestDrop) {
    FWGeneratedMaskDesc d;
    d.NumDropLevels = 2;
    d.pDropsPerPixel = {1, 2, 0, 0, 0};
    d.Overlap = 1;
    d.expVert = 1;
    d.MaskerFlags = maskerflag::kMatchOverlap;
    // With an overlap of 1 the first and last rows are partners. The highest drop is 2, so
    // sub-levels 0 and 1 print and everything else does not. Where just one partner prints, the
    // other receives sub-level 1, the last one that still prints: 5 over 0 becomes 1 over 0, and 0
    // over -3 becomes 0 over 1. Column 4 already agrees and stays.
    auto mask = MaskOf({{0, 1, 5, -3, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {-3, 7, 0, 1, 1}}, 4, 8, 1);
    d.MatchOverlapRows(*mask);
    const Rows rows = RowsOf(*mask, 4);
    EXPECT_EQ(rows[0], (std::vector<int>{0, 1, 1, 1, 1}));
    EXPECT_EQ(rows[3], (std::vector<int>{1, 1, 0, 1, 1}));
}

TEST(MaskerSteps, NozzleReplacementWithinExpansionGroups) {
    FWGeneratedMaskDesc d;
    d.DeadNozzleCount = 1;
    d.pDeadNozzleList = {2};
    d.FirstNozzle = 1;
    d.expVert = 2;
    // Nozzle 2 with first nozzle 1 is row 1, and expansion 2 groups it with row 0, the only row it
    // may exchange with.
    auto mask = MaskOf({{1, 1, 1, -3}, {0, 3, -3, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 4, 4, 2);
    ASSERT_TRUE(d.NozzleReplacement(*mask));
    // Column 0: the earlier sub-level moves to the live row; 1: already
    // later; 2: unassigned dead pixel; 3: unassigned partner keeps it.
    EXPECT_EQ(RowsOf(*mask, 2), (Rows{{0, 1, 1, -3}, {1, 3, -3, 2}}));

    d.expVert = 1;  // each group is one row: nothing to swap with
    auto single = MaskOf({{1, 1}, {0, 3}}, 2, 4, 1);
    ASSERT_TRUE(d.NozzleReplacement(*single));
    EXPECT_EQ(RowsOf(*single, 2), (Rows{{1, 1}, {0, 3}}));
}

TEST(MaskerSteps, DeadRowsAreAvoidedAndCleared) {
    // Nozzle 1 is the first nozzle: base row 0 takes no drop when live passes
    // remain; with clearing, its finished row is silent.
    MaskSetup setup{.passes = 3, .advance = 4, .overlap = 1, .drops = {1, 2}, .dead = {1, 6}};
    setup.flags = maskerflag::kChoiceAvoidsDead | maskerflag::kClearDeadRows;
    auto d = Describe(setup);
    std::unique_ptr<CPrintMask> base;
    ASSERT_TRUE(d->AdjustInputsGetMaskStruct(base));
    ASSERT_TRUE(d->DoChoiceFill(*base));
    for (int c = 0; c < d->MaskWidth; ++c) {
        // -2 is what the choice step leaves where no level was assigned. It is checked on the base
        // mask, before later steps rewrite the markers.
        EXPECT_EQ(base->Row(0)[c], -2);
        EXPECT_EQ(base->Row(5)[c], -2);
    }
    // Generated from a new descriptor, since the one above has already been normalised.
    const auto mask = Generate(setup);
    ASSERT_NE(mask, nullptr);
    for (int c = 0; c < mask->columns; ++c) {
        EXPECT_EQ(mask->Row(0)[c], 0);
        EXPECT_EQ(mask->Row(5)[c], 0);
    }
}

// Boosting on a hand-made grid.
Rows Boost(Rows rows, std::vector<int> dead, std::uint16_t flags, int first = 0, int last = -1) {
    const int columns = static_cast<int>(rows.front().size());
    std::vector<std::uint8_t> cells;
    for (const auto& row : rows) {
        for (int v : row) cells.push_back(static_cast<std::uint8_t>(v));
    }
    // The grid only points into cells, with a stride equal to the width, so boosting changes that
    // buffer. A negative last row stands for the bottom row, and dead rows are counted from 0
    // here, unlike nozzle numbers.
    const BoostGrid<std::uint8_t> grid{cells.data(), static_cast<std::size_t>(columns), columns, first,
                                       last < 0 ? static_cast<int>(rows.size()) - 1 : last};
    EXPECT_TRUE(BoostDeadRows(grid, dead, flags, true));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) rows[r][static_cast<std::size_t>(c)] = cells[r * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
    }
    return rows;
}

TEST(Boosting, FirstRowMovesDown) {
    // Row 0 has no neighbour above, so every drop goes down instead of alternating.
    EXPECT_EQ(Boost({{1, 2, 1, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {0}, 0),
              (Rows{{0, 0, 0, 0}, {1, 2, 1, 2}, {0, 0, 0, 0}}));
}

TEST(Boosting, AdjacentDeadRowsMoveApart) {
    // Each dead row has one live neighbour. Row 2 can only give its drops to row 1 and row 3 only
    // to row 4, because a dead row is no target for the other.
    EXPECT_EQ(Boost({{0, 0}, {0, 0}, {1, 2}, {2, 1}, {0, 0}, {0, 0}}, {2, 3}, 0),
              (Rows{{0, 0}, {1, 2}, {0, 0}, {0, 0}, {2, 1}, {0, 0}}));
}

TEST(Boosting, AlternatesAndHonoursLevelOneOnly) {
    // Alternate mode starts upwards; only code 1 moves with 0x100.
    EXPECT_EQ(Boost({{0, 0, 0, 0}, {1, 2, 1, 2}, {0, 0, 0, 0}}, {1}, boostflag::kLevelOneOnly),
              (Rows{{1, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 1, 0}}));
}

TEST(Boosting, LaterTrialsSwapWithALaterValue) {
    // Both neighbours print: the first round finds no empty target, the
    // second swaps with a larger value; the dead row keeps the later level.
    EXPECT_EQ(Boost({{3, 0}, {1, 0}, {2, 0}}, {1}, boostflag::kNoPreviousColumn),
              (Rows{{1, 0}, {3, 0}, {2, 0}}));
}

TEST(MaskerTables, ShapesAndGivenEntries) {
    // Pins the total, so an entry cannot be altered without another balancing it.
    EXPECT_EQ(std::accumulate(MaskerRandomTable.begin(), MaskerRandomTable.end(), 0), 128 * 256);
    EXPECT_TRUE(std::all_of(MaskerRandomTable.begin(), MaskerRandomTable.end(), [](int v) { return v <= 249; }));
    const std::vector<int> first16(MaskerRandomTable.begin(), MaskerRandomTable.begin() + 16);
    EXPECT_EQ(first16, (std::vector<int>{83, 68, 249, 198, 87, 216, 237, 224, 152, 227, 115, 73, 183, 239, 51, 133}));
    EXPECT_EQ(DitherMatrix32[0][0], 133);
    EXPECT_EQ(DitherMatrix32[0][31], 254);
    EXPECT_EQ(DitherMatrix32[1][7], 46);
    for (const auto& row : DitherMatrix32) EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](int v) { return v <= 254; }));
    for (const auto& table : DiffusionWeights) {
        // The four weights are parts of 256 and must add up to a whole in each entry.
        for (const auto& entry : table) EXPECT_EQ(entry[0] + entry[1] + entry[2] + entry[3], 256);
        EXPECT_EQ(table[0], (std::array<std::uint8_t, 4>{133, 0, 123, 0}));
        EXPECT_EQ(table[84], (std::array<std::uint8_t, 4>{86, 0, 158, 12}));
        EXPECT_EQ(table[100], (std::array<std::uint8_t, 4>{84, 11, 130, 31}));
        EXPECT_EQ(table[127], (std::array<std::uint8_t, 4>{80, 29, 85, 62}));
    }
    // The tables agree at the entries tested in the loop above but differ in between, so these
    // lines catch two tables being exchanged.
    EXPECT_EQ(DiffusionWeights[0][8], (std::array<std::uint8_t, 4>{114, 5, 123, 14}));
    EXPECT_EQ(DiffusionWeights[1][8], (std::array<std::uint8_t, 4>{111, 6, 127, 12}));
    EXPECT_EQ(DiffusionWeights[2][32], (std::array<std::uint8_t, 4>{125, 2, 112, 17}));
    EXPECT_EQ(ChoiceCurves.B[63], 48);
    EXPECT_EQ(ChoiceCurves.B[84], 36);
    EXPECT_EQ(ChoiceCurves.B[127], 64);
    EXPECT_EQ(ChoiceCurves.D[85], 0);
    EXPECT_EQ(ChoiceCurves.D[86], 3);
    EXPECT_EQ(ChoiceCurves.D[127], 128);
    // The listed entries match 255 divided by the index in whole numbers: 255 / 3 = 85 and 255 /
    // 127 = 2. Index 0, which cannot be divided by, holds 255.
    EXPECT_EQ(ChoiceCurves.E[0], 255);
    EXPECT_EQ(ChoiceCurves.E[1], 255);
    EXPECT_EQ(ChoiceCurves.E[3], 85);
    EXPECT_EQ(ChoiceCurves.E[127], 2);
    EXPECT_EQ(ChoiceCurves.A[31], 97);
    EXPECT_EQ(ChoiceCurves.C[41], 63);
    const std::pair<int, int> sCurve[] = {{0, 3}, {1, 23}, {2, 63}, {3, 122}, {4, 201}, {64, 33170}, {127, 65533}};
    for (auto [i, v] : sCurve) EXPECT_EQ(TaperSCurve[static_cast<std::size_t>(i)], v) << i;
    // The curve is symmetric about its middle: an entry and its mirror image add up to 65536, as 3
    // and 65533 do at the ends.
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(TaperSCurve[i] + TaperSCurve[127 - i], 65536) << i;
    EXPECT_EQ(ShiftCosine[0], 256);
    EXPECT_EQ(ShiftCosine[64], 0);
    EXPECT_EQ(ShiftCosine[127], 256);
}

TEST(MaskerSteps, ShiftVectorStaysInTheBand) {
    for (std::uint16_t range : {0, 2, 5}) {
        auto d = Describe({.passes = 4, .advance = 6, .sine = 5, .shiftedRange = range, .sinePeriods = 2, .width = 40});
        std::unique_ptr<CPrintMask> mask;
        ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
        const auto shift = d->BuildShiftVector();
        // The shifts are unsigned bytes, so this upper bound also catches a negative shift, which
        // would wrap to a large value.
        for (int c = 0; c < 40; ++c) EXPECT_LE(shift[static_cast<std::size_t>(c)], 5);
    }
    auto straight = Describe({.passes = 2});
    std::unique_ptr<CPrintMask> mask;
    ASSERT_TRUE(straight->AdjustInputsGetMaskStruct(mask));
    const auto shift = straight->BuildShiftVector();
    // A setup without a sine must give no shift in any of the 16 columns read here.
    EXPECT_TRUE(std::all_of(shift.get(), shift.get() + 16, [](std::uint8_t v) { return v == 0; }));
}

TEST(MaskerSteps, PassWeightsRampAtThePenEnds) {
    auto d = Describe({.passes = 4, .advance = 8, .overlap = 4, .drops = {1, 2}, .taperRamp = 1});
    std::unique_ptr<CPrintMask> mask;
    ASSERT_TRUE(d->AdjustInputsGetMaskStruct(mask));
    const auto weights = d->FillPassWeights();
    // Read after normalisation, which may rewrite it. Here it is 4 x 8 + 4 = 36, so the falling
    // ramp covers rows 32 to 35, and rows 10 and 20 lie in the flat part.
    const int H = d->MaskHeight;
    // Rising over the first overlap rows, falling over the last, full between.
    EXPECT_LT(weights[0], weights[3]);
    EXPECT_GT(weights[static_cast<std::size_t>(H - 4)], weights[static_cast<std::size_t>(H - 1)]);
    EXPECT_EQ(weights[10], weights[20]);
}

}  // namespace
