// The geometry steps one at a time, on engines set up by hand with only the
// fields each step reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

// Runs the geometry steps separately, each on an engine whose fields are filled in by hand, and
// compares the results with worked numbers. This helper sets the resolutions together with the
// pitches that follow from them in units of 1/2400 inch, so 1200 gives 2 units a row and 600 gives
// 4 units a nozzle; neither argument may be 0. Tests of the mask steps use MaskGeometryEngine
// instead, which prepares one active selector. Since no build runs, a test must set every field
// its step reads, and some tests call two steps in order because the second reads what the first
// left behind.
void SetPitches(CUberEngine& e, std::uint16_t colorY, std::uint16_t finest) {
    e.colorDataResY = colorY;
    e.blackDataResY = colorY;
    e.finestNpi = finest;
    e.unitsPerFinestNozzle = static_cast<std::uint16_t>(2400 / finest);
    e.unitsPerDataRow = static_cast<std::uint16_t>(2400 / colorY);
}

TEST(UberGeometry, RoundAdvanceNumericCases) {
    struct Case {
        std::uint16_t colorY, finest;
        std::int8_t target;
        std::int32_t a;
        std::uint16_t rounded;
    };
    // The results are the longest advances not above the input that lie one data row past a whole
    // number of nozzle pitches, or one short of it for a target of -1. At 1200 and 300 the pitches
    // are 2 and 8: 100 becomes 98 = 12 * 8 + 2 for target 1, and 94 = 12 * 8 - 2 for target -1. At
    // 600 the nozzle pitch is 4, so 37 becomes 34 = 8 * 4 + 2.
    const Case cases[] = {{1200, 600, 1, 100, 98}, {1200, 600, 1, 99, 98}, {1200, 600, 1, 37, 34},
                          {1200, 300, -1, 100, 94}, {1200, 300, 1, 100, 98}};
    for (const Case& c : cases) {
        CUberEngine e;
        SetPitches(e, c.colorY, c.finest);
        e.advanceTarget = c.target;
        AssertRecorder checks;
        EXPECT_EQ(e.RoundAdvance(c.a), c.rounded) << c.a << " at " << c.finest << " target " << int{c.target};
        EXPECT_TRUE(checks.Messages().empty());
    }
}

TEST(UberGeometry, RoundAdvanceNeverLengthensAndStaysOnTheDataPitch) {
    for (std::uint16_t colorY : {300, 600, 1200, 2400}) {
        for (std::uint16_t finest : {150, 300, 600, 1200}) {
            for (std::int8_t target : {std::int8_t{1}, std::int8_t{-1}}) {
                CUberEngine e;
                SetPitches(e, colorY, finest);
                e.advanceTarget = target;
                const std::int32_t pitch = 2400 / colorY;
                // Starts at two of the larger pitch, which leaves room to round down; with 300 and
                // 150 that is 32. The step of 7 shares no factor with the pitches, all powers of
                // two, so the inputs meet every remainder.
                for (std::int32_t a = 2 * std::max(2400 / finest, 2400 / colorY); a < 3000; a += 7) {
                    const std::int32_t r = e.RoundAdvance(a);
                    // Fatal checks stop at the first bad advance instead of reporting hundreds of
                    // them.
                    ASSERT_LE(r, a) << colorY << "/" << finest << " a " << a;
                    ASSERT_EQ(r % pitch, 0) << colorY << "/" << finest << " a " << a;
                }
            }
        }
    }
}

TEST(UberGeometry, AdvanceTargetNumericCases) {
    CUberEngine e;
    // The nozzle pitch is 8 and the data pitch 2, so the two targets give 8 - 2 = 6 and 8 + 2 =
    // 10, and the target with the shorter advance is expected. It starts at 1 to show that the
    // step changes it.
    SetPitches(e, 1200, 300);
    e.minAdvance = 0;
    e.advanceTarget = 1;
    e.ChooseAdvanceTarget();  // a1 = 6, a2 = 2 + 8 = 10
    EXPECT_EQ(e.advanceTarget, -1);

    CUberEngine f;
    // With a nozzle pitch of only two data rows, one row short and one row past are the same place
    // modulo 4, so the targets don't differ and 1 is expected whatever was set before.
    SetPitches(f, 1200, 600);
    f.advanceTarget = -1;
    f.ChooseAdvanceTarget();  // k = 2: no trial
    EXPECT_EQ(f.advanceTarget, 1);
}

// One active colour selector (group 1, slot 1) on plane 1.
CUberEngine& MaskGeometryEngine(CUberEngine& e, int expHor, int maskPasses, int expVert, int highest) {
    e.featuresFlag = 1;
    // Slots without a plane are marked first, so slot 1 is the only one that can contribute.
    e.slotPlane.fill(uber::kNoPlane);
    e.slotPlane[1] = 1;
    // Two units a nozzle are 1200 nozzles per inch, equal to the effective resolution set on the
    // next line. The expected mask resolutions start from that 1200.
    e.Plane(1).unitsPerNozzle = 2;
    e.Group(1).colorEffRes = 1200;
    UberSelector& s = e.Selector(1, 1);
    s.active = 1;
    s.expHor = static_cast<std::uint8_t>(expHor);
    s.maskPasses = static_cast<std::uint8_t>(maskPasses);
    s.expVert = static_cast<std::uint8_t>(expVert);
    s.highestLevel = static_cast<std::uint8_t>(highest);
    return e;
}

TEST(UberGeometry, MaskGeometryBlockWidth) {
    struct Case {
        const char* what;
        int expHor, maskPasses, expVert, highest, fullTaper, doubleHor;
        int vpc, maskResX;
    };
    // With one nozzle row the width starts as expHor * maskPasses / highest: 2 * 4 / 2 = 4 in the
    // first case, which full taper cuts to 2. 4 * 8 / 1 = 32 is capped at 4, and 3 goes down to 2.
    // In every case maskResX is 1200 / (vpc * doubleHor), so horizontal doubling with one column
    // per block still gives 600.
    const Case cases[] = {
        {"b = 4", 2, 4, 1, 2, 0, 1, 4, 300},
        {"full taper", 2, 4, 1, 2, 1, 1, 2, 600},
        {"horizontal doubling", 2, 4, 1, 2, 0, 2, 1, 600},
        {"capped at 4", 4, 8, 1, 1, 0, 1, 4, 300},
        {"one pass", 1, 1, 1, 1, 0, 1, 1, 1200},
        {"three gives two", 1, 3, 1, 1, 0, 1, 2, 600},
        {"a block of a whole pixel", 2, 4, 2, 3, 0, 1, 2, 600},
        // 300 dpi data, 5 drops in one pass: blocks of two of a pixel's four
        // columns would take two drops of the pass side by side.
        {"narrower than a pixel", 4, 4, 4, 5, 0, 1, 1, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUberEngine e;
        MaskGeometryEngine(e, c.expHor, c.maskPasses, c.expVert, c.highest);
        e.Selector(1, 1).fullTaper = static_cast<std::uint16_t>(c.fullTaper);
        e.Selector(1, 1).doubleHor = static_cast<std::uint8_t>(c.doubleHor);
        // Set to 100 because any overload above it forces blocks of one column, which would hide
        // the widths under test.
        e.Selector(1, 1).overloadPercent = 100;
        AssertRecorder checks;
        e.ComputeMaskGeometry();
        EXPECT_EQ(e.Selector(1, 1).vpc, c.vpc);
        EXPECT_EQ(e.Selector(1, 1).maskResX, c.maskResX);
        EXPECT_EQ(e.Selector(1, 1).maskResY, 1200);
        EXPECT_TRUE(checks.Messages().empty());
    }
}

// The masker splits sub-sweeps, overloads and replaces nozzles only with one
// column per block: such masks are at the pen's resolution, so each data dot
// is one column.
TEST(UberGeometry, SplitOverloadedAndReplacingMasksUseOneColumnBlocks) {
    struct Case {
        int subSweeps, overload, replacement;
    };
    // The pixel is the one that gives 4 columns in the table above. Each case turns on one of the
    // three conditions and leaves the others neutral, so each has to force a single column by
    // itself.
    for (const Case& c : {Case{2, 100, 0}, Case{1, 130, 0}, Case{1, 100, 1}}) {
        CUberEngine e;
        MaskGeometryEngine(e, 2, 4, 1, 2);
        e.Selector(1, 1).subSweeps = static_cast<std::uint8_t>(c.subSweeps);
        e.Selector(1, 1).overloadPercent = static_cast<std::uint8_t>(c.overload);
        e.Selector(1, 1).nozzleReplacement = static_cast<std::uint8_t>(c.replacement);
        e.ComputeMaskGeometry();
        EXPECT_EQ(e.Selector(1, 1).vpc, 1);
        EXPECT_EQ(e.Selector(1, 1).maskResX, 1200);
    }
}

TEST(UberGeometry, MaskGeometryRefusesZeroLevels) {
    CUberEngine e;
    MaskGeometryEngine(e, 2, 4, 2, 0);  // no drops at all
    AssertRecorder checks;
    e.ComputeMaskGeometry();
    EXPECT_TRUE(checks.Fired("\nuber, how could that be"));
    // The refusal is kept in the engine, so a caller can learn of it after the step has returned.
    EXPECT_FALSE(e.IsUsable());
}

// A pixel of three drops over two nozzle rows asks two of each row: blocks
// wide enough for one drop a row would leave a third of its drops unfired.
TEST(UberGeometry, DropsThatAreNoMultipleOfTheRowsRoundUp) {
    CUberEngine e;
    MaskGeometryEngine(e, 2, 4, 2, 3);
    e.Selector(1, 1).overloadPercent = 100;
    AssertRecorder checks;
    e.ComputeMaskGeometry();
    EXPECT_TRUE(checks.Messages().empty());
    EXPECT_EQ(e.Selector(1, 1).vpc, 2);
    EXPECT_EQ(e.Selector(1, 1).maskResX, 600);
}

TEST(UberGeometry, ExpansionTablesByRatio) {
    struct Case {
        int expHor, expVert, doubleVert, divisions;
        int tileCols, tileRows;
        std::uint8_t firstEntries[4];
    };
    // Only the first entries are compared, enough to tell tables of equal tile size apart: 2x1
    // starts 1, 2, 1, 2 without divisions and 1, 2, 2, 1 with two. In the last case vertical
    // doubling divides expVert first, 4 / 4 = 1, so the 4x1 table is used.
    const Case cases[] = {
        {1, 1, 1, 1, 1, 1, {1}},          {1, 2, 1, 1, 2, 1, {1, 2, 2, 1}}, {1, 4, 1, 1, 4, 1, {1, 4, 2, 3}},
        {2, 1, 1, 1, 2, 2, {1, 2, 1, 2}}, {2, 1, 1, 2, 2, 2, {1, 2, 2, 1}}, {2, 2, 1, 1, 2, 1, {1, 4, 3, 2}},
        {2, 4, 1, 1, 4, 1, {1, 5, 4, 8}}, {4, 1, 1, 1, 1, 1, {1, 4, 2, 3}}, {4, 2, 1, 1, 2, 1, {1, 8, 6, 3}},
        {4, 4, 1, 1, 4, 1, {1, 5, 9, 13}}, {4, 4, 4, 1, 1, 1, {1, 4, 2, 3}},  // doubled: (4, 1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.expHor) + "x" + std::to_string(c.expVert) + " d" + std::to_string(c.divisions));
        CUberEngine e;
        MaskGeometryEngine(e, c.expHor, 4, c.expVert, 4);
        // ChooseExpansionTables needs the plane marked as installed, which the shared helper
        // doesn't do.
        e.Plane(1).installed = 1;
        UberSelector& s = e.Selector(1, 1);
        s.doubleVert = static_cast<std::uint8_t>(c.doubleVert);
        s.divisions = static_cast<std::uint8_t>(c.divisions);
        s.rowShift = 13;
        s.sineAmplitude = 9;
        AssertRecorder checks;
        e.ChooseExpansionTables();
        ASSERT_NE(s.expansionTable, nullptr);
        EXPECT_EQ(s.expTileCols, c.tileCols);
        EXPECT_EQ(s.expTileRows, c.tileRows);
        // The second bound is needed for the 1x1 table, which has a single entry.
        for (int i = 0; i < 4 && i < s.expansionTable->size; ++i) EXPECT_EQ(s.expansionTable->entries[i], c.firstEntries[i]);
        // Row shift and sine amplitude are cut to whole repeats of the pattern, or the tile would
        // no longer line up with the shifted rows. For 2x1 the step is 1 * 2 = 2, so 13 becomes 12
        // and 9 becomes 8. The doubled 4x4 case still uses its full expVert, which gives a step of
        // 4.
        const int step = c.expVert * c.tileRows;
        EXPECT_EQ(s.rowShift, 13 / step * step);
        EXPECT_EQ(s.sineAmplitude, 9 / step * step);
        EXPECT_TRUE(checks.Messages().empty());
    }
}

TEST(UberGeometry, UnsupportedExpansionRefusesTheMode) {
    CUberEngine e;
    // Eight columns by one row has no expansion table, so the lookup returns null, the pointer
    // stays null and the engine refuses the mode.
    MaskGeometryEngine(e, 8, 4, 1, 4);
    e.Plane(1).installed = 1;
    AssertRecorder checks;
    e.ChooseExpansionTables();
    EXPECT_TRUE(checks.Fired("\nnever found a supported pixel expansion combo"));
    EXPECT_EQ(e.Selector(1, 1).expansionTable, nullptr);
    EXPECT_FALSE(e.IsUsable());
}

TEST(UberGeometry, DominantPlaneKeepsItsDivisions) {
    CUberEngine e;
    // Planes 1 and 2 both ask for two divisions. Plane 1 has the coarser nozzle pitch, 4 units
    // against 2, and keeps them, while the others end at 1.
    e.Plane(1).divisions = 2;
    e.Plane(1).unitsPerNozzle = 4;
    e.Plane(2).divisions = 2;
    e.Plane(2).unitsPerNozzle = 2;
    e.Plane(0).unitsPerNozzle = 4;
    e.ComputeDivisions();
    EXPECT_EQ(e.Plane(1).divisions, 2);
    EXPECT_EQ(e.Plane(2).divisions, 1);
    EXPECT_EQ(e.Plane(0).divisions, 1);
}

TEST(UberGeometry, DivisionsFromNozzleToEffectiveResolution) {
    CUberEngine e;
    e.slotPlane.fill(uber::kNoPlane);
    e.slotPlane[1] = 1;
    e.slotInstalled[1] = e.slotDeclared[1] = e.slotEnabled[1] = 1;
    e.Plane(1).unitsPerNozzle = 4;
    UberPenGroup& g = e.Group(1);
    g.installed = 1;
    // The division count is the nozzle resolution over the effective one, 2400 / 600 = 4, and it
    // reaches both the plane and its selector.
    g.colorNozzleRes = 2400;
    g.colorEffRes = 600;
    e.ComputeDivisions();
    EXPECT_EQ(e.Plane(1).divisions, 4);
    EXPECT_EQ(e.Selector(1, 1).divisions, 4);
    std::uint8_t rows = 0, columns = 0;
    const std::uint8_t* table = nullptr;
    // Set only now because GetDivisionOrderTable looks for an installed plane. Rows come from
    // dataRowsPerNozzleRow and columns from the divisions that ComputeDivisions left in the plane.
    e.Plane(1).installed = 1;
    e.Plane(1).dataRowsPerNozzleRow = 2;
    e.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 4);
    // The caller gets a pointer to the shared constant table, not a copy of it.
    EXPECT_EQ(table, uber::kDivisionOrder.data());
}

TEST(UberGeometry, DivisionOrderLooksAtTheFirstInstalledColourPlaneOnly) {
    CUberEngine e;
    e.Plane(2).installed = 1;
    e.Plane(2).dataRowsPerNozzleRow = 2;
    e.Plane(2).divisions = 4;
    std::uint8_t rows = 0, columns = 0;
    const std::uint8_t* table = nullptr;
    e.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 2);
    // Once plane 1 is installed it comes before plane 2 in the search. It has one data row per
    // nozzle row and a single division, so there is nothing to order and the answer is empty, even
    // though plane 2 would still have a table.
    e.Plane(1).installed = 1;
    e.Plane(1).dataRowsPerNozzleRow = 1;
    e.Plane(1).divisions = 1;
    e.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(table, nullptr);
}

TEST(UberGeometry, ColourSideWithoutPassesCountsAs9999) {
    CUberEngine e;
    SetPitches(e, 600, 600);
    e.Group(0).installed = 1;
    e.Group(0).blackPasses = 2;
    e.Group(0).blackPassesPerSub = 2;
    // The black side spans 810 units in two passes, 405 a pass, which is off the data pitch of 4.
    // The colour side has no passes and must not pull the shared advance down to 0.
    e.Group(0).blackSpan = 810;
    e.Group(0).subSweeps = 1;
    AssertRecorder checks;
    e.ComputeAdvances();
    // Taken after ComputeAdvances so that it rounds with the same advance target that the step
    // left in the engine.
    const std::uint16_t expected = e.RoundAdvance(405);
    EXPECT_EQ(e.Group(0).uniformAdvance, expected);
    // The span is set again from the rounded advance, so it stays a whole number of passes and may
    // end up shorter than the 810 put in.
    EXPECT_EQ(e.Group(0).blackSpan, 2 * expected);
    EXPECT_TRUE(checks.Messages().empty());
}

TEST(UberGeometry, PlaceNozzlesMovesBothSidesToTheDataPitch) {
    CUberEngine e;
    e.unitsPerDataRow = 2;
    e.blackFirstNozzle = 1;
    e.colorFirstNozzle = 1;
    e.blackPenHeight = 101;
    e.colorPenHeight = 101;
    UberPenGroup& g = e.Group(1);
    g.installed = 1;
    g.blackSpan = 96;
    // The span sits at the far end of the pen: 1 + 101 - 96 = 6. That is 5 units past the first
    // nozzle, which is no multiple of 2, so both sides move back to 5, 4 units past it.
    g.colorSpan = 96;  // first nozzle 6 on a pitch of 2
    AssertRecorder checks;
    e.PlaceNozzles();
    EXPECT_EQ(g.colorFirst, 5);
    EXPECT_EQ(g.blackFirst, 5);
    EXPECT_TRUE(checks.Messages().empty());
}

TEST(UberGeometry, SecondSetSpans) {
    CUberEngine e;
    e.blackPenHeight = 1344;
    e.colorPenHeight = 1152;
    e.Group(2).margin = 8;
    e.Group(2).subSweeps = 2;
    e.Group(2).subSweepAdvance = 8;
    e.Group(3).margin = 4;
    e.Group(3).subSweeps = 3;
    e.Group(3).subSweepAdvance = 8;
    e.ComputeSecondSetSpans();
    // The margin comes off at both ends and one advance comes off for each sub-sweep after the
    // first: 1344 - 2 * 8 - 1 * 8 = 1320.
    EXPECT_EQ(e.Group(2).blackSpan, 1344 - 16 - 8);
    // Group 3 measures its black span on the colour pen height, not the black one: 1152 - 2 * 4 -
    // 2 * 8 = 1128, the same as its colour span.
    EXPECT_EQ(e.Group(3).blackSpan, 1152 - 8 - 16);
    EXPECT_EQ(e.Group(3).colorSpan, 1152 - 8 - 16);
}

}  // namespace
