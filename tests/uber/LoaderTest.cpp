// Whole descriptions through the descriptor, the loader and the geometry
// steps: valid modes set up without a failed check, invalid ones fail with
// the check that names what is wrong, and what the engine hands out.
#include <gtest/gtest.h>

#include <functional>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"

namespace {

using uberfix::Description;
using uberfix::ModeUnderTest;

using uberfix::Joined;
using uberfix::kModes;
using uberfix::NamedMode;

// Both the result and the recorded messages are needed here. Some checks only report and let Build
// return true, as the entries with refused set to false in the table of invalid variants show, so
// a true result alone does not prove a mode valid.
TEST(UberLoader, ValidModesSetUpWithoutAFailedCheck) {
    for (const NamedMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeUnderTest m(mode.make());
        // The recorder is set up before Build because the checks of interest fire inside that
        // call.
        AssertRecorder checks;
        EXPECT_TRUE(m.Build());
        EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
    }
}

// Invariants every active selector and installed group holds after the
// geometry, whatever the mode.
TEST(UberLoader, GeometryInvariantsOfValidModes) {
    for (const NamedMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeUnderTest m(mode.make());
        ASSERT_TRUE(m.Build());
        const CUberEngine& e = m.Engine();
        // A minAdvance below 5 gives a floor of 4, and from 5 upwards the value itself is the
        // floor: 0 and 4 both give 4, 5 gives 5 and 16 gives 16.
        const int least = e.minAdvance < 5 ? 4 : e.minAdvance;
        for (int g = 0; g < uber::kGroups; ++g) {
            const UberPenGroup& grp = e.Group(g);
            if (grp.installed == 0) continue;
            // Only groups whose pen set is 1 are held to the advance rules. Their advance must
            // also be a whole number of data rows: with 4 units to a data row, 16 is allowed and
            // 18 is not.
            if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
                EXPECT_GE(grp.uniformAdvance, least) << g;
                EXPECT_EQ(grp.uniformAdvance % e.unitsPerDataRow, 0) << g;
            }
            for (int s = 0; s < uber::kSlots; ++s) {
                const UberSelector& sel = e.Selector(g, s);
                if (sel.active == 0) continue;
                SCOPED_TRACE(std::to_string(g) + "/" + std::to_string(s));
                // The nozzle fields of a selector count nozzles, while the plane holds its length
                // in units, so the length is divided by the units each nozzle takes. A plane of
                // 1200 units at 4 units per nozzle gives 300. The plane is reached through
                // slotPlane, since several slots can share one plane.
                const int nozzles = e.Plane(e.slotPlane[static_cast<std::size_t>(s)]).nozzleCount /
                                    e.Plane(e.slotPlane[static_cast<std::size_t>(s)]).unitsPerNozzle;
                EXPECT_GE(sel.firstNozzle, 1);
                // firstNozzle counts from 1, so the last nozzle used is first + span - 1. On a
                // plane of 300 nozzles, first 1 with span 300 ends exactly at 300 and passes,
                // while first 2 with the same span ends at 301 and fails.
                EXPECT_LE(sel.firstNozzle + sel.lastNozzleSpan - 1, nozzles);
                EXPECT_EQ(sel.nozzleCount, nozzles);
                // A missing table ends the whole test at once, where the checks around it let the
                // loop go on to the next slot.
                ASSERT_NE(sel.expansionTable, nullptr);
                EXPECT_LE(sel.subSweeps, 2);
                EXPECT_GE(sel.passesPerSubSweep, 1);
                EXPECT_GE(sel.vpc, 1);
                EXPECT_LE(sel.vpc, 4);
                if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
                    // What is left of the span after the overlap and the sine amplitude has to
                    // split evenly over the passes of one sub-sweep. For example, a span of 300
                    // with overlap 8 and amplitude 4 leaves 288, which is 72 for each of 4 passes;
                    // a span of 301 would leave a remainder of 1.
                    EXPECT_EQ((sel.lastNozzleSpan - sel.overlap - sel.sineAmplitude) % sel.passesPerSubSweep, 0);
                }
            }
        }
    }
}

TEST(UberLoader, StoreInfoAndJobSetup) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    // The rows planned by Build are overwritten with round numbers, so the expected values below
    // depend only on the conversion in GetStoreInfo and not on how the memory plan sized the
    // store.
    e.blackStoreRows = 2400;  // one inch of black
    e.colorStoreRows = 1200;
    int count = 0;
    auto info = m.upmd->GetStoreInfo(count);
    // This has to stop the test on a mismatch, because the lines below index entries 0 to 5.
    ASSERT_EQ(count, 6);
    // The store is counted in rows of 2400 to the inch and reported at 600, a factor of 4: 2400 /
    // 4 = 600 for black and 1200 / 4 = 300 for each colour plane with pens.
    EXPECT_EQ(info[0].rowValue, 600);
    EXPECT_EQ(info[1].rowValue, 300);
    EXPECT_EQ(info[2].rowValue, 300);
    EXPECT_EQ(info[3].rowValue, 0);  // no pens on plane 3
    EXPECT_EQ(info[3].divisions, 1);
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(info[static_cast<std::size_t>(p)].plane, p);
        EXPECT_EQ(info[static_cast<std::size_t>(p)].verticalResolution, 600);
    }

    PrintModeJobInfo job;
    m.upmd->GetJobSetupInfo(job);
    EXPECT_EQ(job.depletionFlag, 0);
    EXPECT_EQ(job.maxMinAdvance, e.maxMinAdvance / 2);  // native rows at 1200
    EXPECT_EQ(job.maxSubAdvance, e.maxSubAdvance / 2);
    EXPECT_EQ(job.dropTarget, 100);  // no mask reported a target
    EXPECT_EQ(job.lastWord, 100);
    // The job info is worked out from the selectors at every call, with no new Build. A target of
    // 250 in group 0 replaces the default of 100, and 300 in group 1 then prevails although the
    // 250 is still there.
    e.Selector(0, 0).dropTarget = 250;
    m.upmd->GetJobSetupInfo(job);
    EXPECT_EQ(job.dropTarget, 250);
    e.Selector(1, 0).dropTarget = 300;
    m.upmd->GetJobSetupInfo(job);
    EXPECT_EQ(job.dropTarget, 300);
}

TEST(UberLoader, PenEnableMaskDisablingEveryColourPlaneSlotGivesRowZero) {
    Description d = uberfix::SimpleMode();
    ModeUnderTest m(d);
    // Each bit of the mask stands for one slot, so 0x3 leaves slots 0 and 1 on and turns slot 2
    // off. It must be set before Build, which is where the loader turns the mask into active
    // selectors.
    m.job.penEnableMask = 0x1 | 0x2;  // black and cyan only
    AssertRecorder checks;
    ASSERT_TRUE(m.Build());
    int count = 0;
    auto info = m.upmd->GetStoreInfo(count);
    // A plane whose slots are all disabled reports the same as a plane that has no pens: 0 rows,
    // but still 1 division.
    EXPECT_EQ(info[2].rowValue, 0);
    EXPECT_EQ(info[2].divisions, 1);
    EXPECT_EQ(m.Engine().Selector(1, 2).active, 0);
    EXPECT_EQ(m.Engine().colorSlotCount, 1);
}

// Each block builds a mode of its own, so a change to the job, the derived values or the
// description does not carry over to the next block.
TEST(UberLoader, EdgeCasesOfTheLoader) {
    {
        SCOPED_TRACE("features with no raster store: 50 MiB less the reserve");
        ModeUnderTest m(uberfix::SimpleMode());
        // A raster store of 0 selects the default size instead of being refused. The reserve still
        // comes off it: 52428800 - 1048576 = 51380224 bytes.
        m.job.rasterStore = 0;
        m.job.rasterReserve = 0x100000;
        ASSERT_TRUE(m.Build());
        EXPECT_EQ(m.Engine().rasterStore, 0x3200000u - 0x100000u);
    }
    {
        SCOPED_TRACE("pen mask 0 enables all 28 slots");
        ModeUnderTest m(uberfix::SimpleMode());
        ASSERT_TRUE(m.Build());
        // A mask of 0 means no restriction, not that nothing is enabled. A caller that wants slots
        // off has to pass a mask with at least one bit set.
        for (int s = 0; s < 28; ++s) EXPECT_EQ(m.Engine().slotEnabled[static_cast<std::size_t>(s)], 1) << s;
    }
    {
        SCOPED_TRACE("depletion: p0 90 and p6 50 give 95; off gives 0");
        Description d = uberfix::SimpleMode();
        // Flag 8 switches depletion on. The derived percentages take effect only with it, as the
        // second mode in this block shows.
        d.general.flags = 8;
        ModeUnderTest m(d);
        m.derived.kDepletionPercent = 90;
        m.derived.blackIdFillPercent = 50;
        m.derived.kMergeExpand = 3;
        m.derived.kDepletionSlope = 40;
        ASSERT_TRUE(m.Build());
        // The 90 leaves 10 percent, and 50 percent of that is 5, which brings the result to 95.
        EXPECT_EQ(m.Engine().Selector(0, 0).depletionPercent, 95);
        // Slot 0 gets the depletion values in group 1 as well as in group 0, while the
        // neighbouring slot 1 of group 1 keeps 0.
        EXPECT_EQ(m.Engine().Selector(1, 0).depletionPercent, 95);
        EXPECT_EQ(m.Engine().Selector(1, 0).exK, 3);
        EXPECT_EQ(m.Engine().Selector(1, 0).depletionBlend, 40);
        EXPECT_EQ(m.Engine().Selector(1, 0).depletionRatioDen, 15500);
        EXPECT_EQ(m.Engine().Selector(1, 1).depletionPercent, 0);
        PrintModeJobInfo job;
        m.upmd->GetJobSetupInfo(job);
        // The job info passes on the flag's own bit value, 8, and not a plain 1.
        EXPECT_EQ(job.depletionFlag, 8);

        // The same percentages without flag 8: they are ignored, not merely scaled down.
        ModeUnderTest off(uberfix::SimpleMode());
        off.derived.kDepletionPercent = 90;
        off.derived.blackIdFillPercent = 50;
        ASSERT_TRUE(off.Build());
        EXPECT_EQ(off.Engine().Selector(0, 0).depletionPercent, 0);
    }
    {
        SCOPED_TRACE("speed lists {3} and {2, 5} become {3, 3} and {2, 5}");
        Description d = uberfix::SimpleMode();
        // A 0 ends a list, so black has one speed and colour has two. The shorter list is filled
        // up with its own 3, so that one index is valid in both lists.
        d.planes[0]->speeds = {3, 0, 0, 0};
        d.planes[1]->speeds = {2, 5, 0, 0};
        d.planes[2]->speeds = {2, 5, 0, 0};
        ModeUnderTest m(d);
        ASSERT_TRUE(m.Build());
        EXPECT_EQ(m.Engine().Group(0).blackSpeedCount, 2);
        EXPECT_EQ(m.Engine().Group(0).blackSpeeds[0], 3);
        EXPECT_EQ(m.Engine().Group(0).blackSpeeds[1], 3);
        EXPECT_EQ(m.Engine().Group(1).colorSpeeds[1], 5);
    }
    {
        SCOPED_TRACE("kind 4 with groups 0, 1 and 2 but not 3 becomes kind 1");
        Description d = uberfix::SmartPassMode();
        // The kind in the description is a request. The loader lowers it to fit the groups that
        // are present, and GetStateMachineNumber returns the kind that results.
        d.general.kind = 4;
        ModeUnderTest m(d);
        ASSERT_TRUE(m.Build());
        EXPECT_EQ(m.upmd->GetStateMachineNumber(), 1);
    }
    {
        SCOPED_TRACE("kind 4 without groups 2 and 3 becomes kind 3");
        Description d = uberfix::SimpleMode();
        d.general.kind = 4;
        ModeUnderTest m(d);
        ASSERT_TRUE(m.Build());
        EXPECT_EQ(m.upmd->GetStateMachineNumber(), 3);
    }
    {
        SCOPED_TRACE("kind 3 drops the smart-pass groups");
        Description d = uberfix::FullMachineMode();
        // Here the kind decides and the groups give way, the reverse of the two blocks above. The
        // selectors of a dropped group have to go inactive too, because a loop over selectors may
        // test active without looking at installed.
        d.general.kind = 3;
        ModeUnderTest m(d);
        ASSERT_TRUE(m.Build());
        EXPECT_EQ(m.Engine().Group(2).installed, 0);
        EXPECT_EQ(m.Engine().Group(3).installed, 0);
        EXPECT_EQ(m.Engine().Selector(2, 0).active, 0);
    }
}

TEST(UberLoader, OverloadMirroringFollowsTheOverloadSide) {
    struct Case {
        std::uint8_t flags;
        int black, color;
    };
    // Black 80 becomes 120 with the side flag clear and stays with it set;
    // colour does the opposite.
    const Case cases[] = {{0, 120, 80}, {4, 80, 120}};
    for (const Case& c : cases) {
        Description d = uberfix::SubSweepMode();
        d.general.flags = c.flags;
        // The overloads are given to planes with 2 passes, since the loader has checks that report
        // an overload on other pass counts.
        d.planes[0]->passes = 2;
        d.planes[0]->subSweeps = 2;
        d.planes[0]->subSweepAdvance = 16;
        d.planes[0]->overload = 80;
        d.planes[1]->passes = 2;
        d.planes[1]->subSweeps = 1;
        d.planes[1]->overload = 80;
        d.planes[2]->subSweeps = 1;
        d.planes[2]->passes = 2;
        ModeUnderTest m(d);
        // The result is deliberately not asserted. Black split into 2 sub-sweeps against colour
        // with 1 resembles a mix that the table of invalid variants lists as refused, and the
        // overloads read below have to be in place even if Build stops later.
        m.Build();
        EXPECT_EQ(m.Engine().Selector(0, 0).overloadPercent, c.black) << int{c.flags};
        EXPECT_EQ(m.Engine().Selector(1, 1).overloadPercent, c.color) << int{c.flags};
    }
}

TEST(UberLoader, DuplicatesCopyTheFirstSlotOfTheirPlane) {
    ModeUnderTest m(uberfix::OverlapMode());
    ASSERT_TRUE(m.Build());
    const CUberEngine& e = m.Engine();
    EXPECT_EQ(e.Selector(1, 2).duplicate, 0);
    // A slot that makes its own masks names itself as its source, so duplicateOf can be followed
    // without testing duplicate first.
    EXPECT_EQ(e.Selector(1, 2).duplicateOf, 2);
    EXPECT_EQ(e.Selector(1, 3).duplicate, 1);
    EXPECT_EQ(e.Selector(1, 3).duplicateOf, 2);
    EXPECT_EQ(e.Selector(1, 1).duplicate, 0);  // alone on its plane
    // The copy takes over the geometry of its source, so a change to the span of slot 2 must reach
    // slot 3 as well.
    EXPECT_EQ(e.Selector(1, 3).lastNozzleSpan, e.Selector(1, 2).lastNozzleSpan);
    EXPECT_NE(e.Selector(1, 3).rowShift, e.Selector(1, 2).rowShift);  // stagger stays its own

    Description replaced = uberfix::OverlapMode();
    replaced.general.flags = 1;  // nozzle replacement: every declared slot makes its own masks
    ModeUnderTest r(replaced);
    AssertRecorder checks;
    ASSERT_TRUE(r.Build());
    EXPECT_EQ(r.Engine().Selector(1, 3).duplicate, 0);
    EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
    // The stagger is folded into the first nozzle.
    EXPECT_EQ(r.Engine().Selector(1, 2).rowShift, 0);
    // The sum of firstNozzle and rowShift is the same in both modes. A first nozzle of 1 with a
    // shift of 3 becomes first nozzle 4 with a shift of 0, so the slot still starts at the same
    // place.
    EXPECT_EQ(r.Engine().Selector(1, 2).firstNozzle, e.Selector(1, 2).firstNozzle + e.Selector(1, 2).rowShift);
}

TEST(UberLoader, PmTwoKeepsTheLoadedStateOnly) {
    Description d = uberfix::SimpleMode();
    d.general.kind = 2;
    d.general.flags = 8;
    ModeUnderTest m(d);
    AssertRecorder checks;
    // The failed check only reports, so Build returns true for kind 2. Success here does not mean
    // that there is a geometry to use.
    EXPECT_TRUE(m.Build());
    EXPECT_TRUE(checks.Fired("\nuber, pm2 not implemented yet"));
    // The flag is filled by the loader and so is present. The advance and the expansion table
    // belong to the geometry steps, which do not run for this kind, and stay at 0 and null.
    EXPECT_EQ(m.Engine().depletionFlag, 8);
    EXPECT_EQ(m.Engine().Group(0).uniformAdvance, 0);
    EXPECT_EQ(m.Engine().Selector(0, 0).expansionTable, nullptr);
}

// Invalid variants: each fails with the check that names the fault, and
// either the engine goes on (the check only reports) or it stops and the
// mode is refused where going on would divide by zero or index outside a
// table.
TEST(UberLoader, InvalidVariantsFailWithTheirCheck) {
    struct Case {
        const char* message;
        // The change gets both the description and the job by reference, so an entry can alter a
        // field of either or replace the description with another mode altogether.
        std::function<void(Description&, PrintJobParams&)> change;
        bool refused;
    };
    // Resolutions are measured against 2400 units to the inch: 1000 and 700 do not divide it, 4800
    // exceeds it, and 0 cannot be used as a divisor. Where a message appears more than once, the
    // entries reach the same check through different values.
    const Case cases[] = {
        {"\nuber, uber file units must divide into uber common units", [](Description& d, PrintJobParams&) { d.general.units = 1000; }, true},
        {"\nuber, uber file units must divide into uber common units", [](Description& d, PrintJobParams&) { d.general.units = 0; }, true},
        {"\nuber, zero bit depth black", [](Description& d, PrintJobParams&) { d.general.blackBits = 0; }, true},
        {"\nuber, zero bit depth color", [](Description& d, PrintJobParams&) { d.general.colorBits = 0; }, true},
        {"\nuber, no mixed res horizontal data", [](Description& d, PrintJobParams&) { d.general.colorResX = 300; }, false},
        {"\nuber, no mixed res vertical data", [](Description& d, PrintJobParams&) { d.general.colorResY = 300; }, true},
        {"\nuber, data vertical must divide into uber common", [](Description& d, PrintJobParams&) { d.general.colorResY = d.general.blackResY = 700; }, true},
        {"\nuber, data vertical higher than uber common", [](Description& d, PrintJobParams&) { d.general.colorResY = d.general.blackResY = 4800; }, true},
        {"\nuber, data vertical must divide into uber common", [](Description& d, PrintJobParams&) { d.general.colorResY = d.general.blackResY = 0; }, true},
        {"\nuber, unknown print mode state machine", [](Description& d, PrintJobParams&) { d.general.kind = 5; }, true},
        {"\nuber, zero sram?", [](Description&, PrintJobParams& j) { j.sramSize = 0; }, false},
        {"\nuber, zero block size?", [](Description&, PrintJobParams& j) { j.blockSize = 0; }, true},
        {"\nuber, zero memory for the masker?", [](Description&, PrintJobParams& j) { j.maskerMemory = 0; }, false},
        {"\nuber, zero memory to hold masks?", [](Description&, PrintJobParams& j) { j.maskMemory = 0; }, false},
        {"can't print with zero raster store", [](Description&, PrintJobParams& j) { j.rasterReserve = j.rasterStore; }, true},
        {"\nuber, zero raster width?", [](Description&, PrintJobParams& j) { j.rasterWidth = 0; }, false},
        {"uber, worst case vert align should be positive", [](Description&, PrintJobParams& j) { j.worstVertAlign = -2; }, false},
        {"uber, if the worst case first raster if above the color pen you got problems", [](Description&, PrintJobParams& j) { j.vertAlign = 0; }, false},
        {"uber, Top of form load is not on the data resolution", [](Description&, PrintJobParams& j) { j.vertAlign = -303; }, false},
        {"\nuber, got to have a non zero pass count for color", [](Description& d, PrintJobParams&) { d.planes[1]->passes = 0; }, true},
        {"\nuber, got to have a non zero sub sweeps for color", [](Description& d, PrintJobParams&) { d.planes[1]->subSweeps = 0; }, true},
        {"\nuber, got to have a non zero pass count for black", [](Description& d, PrintJobParams&) { d.planes[0]->passes = 0; }, true},
        {"\nuber, got to have a non zero sub sweeps for black", [](Description& d, PrintJobParams&) { d.planes[0]->subSweeps = 0; }, true},
        {"\nuber, not a vaild passes/subsweep combo for color", [](Description& d, PrintJobParams&) { d.planes[1]->passes = 3; d.planes[1]->subSweeps = 2; }, true},
        {"\nuber, must have a non zero passes color", [](Description& d, PrintJobParams&) { d.planes[1]->passes = 1; d.planes[1]->subSweeps = 2; }, true},
        {"\nuber, zero drop levels for color?", [](Description& d, PrintJobParams&) { d.planes[1]->levelCount = 0; }, true},
        {"\nuber, too many levels", [](Description& d, PrintJobParams&) { d.planes[1]->levelCount = 8; }, true},
        {"\nuber, too many levels", [](Description& d, PrintJobParams&) { d.planes[1]->levelCount = 255; }, true},
        {"\nuber, too many levels for bit depth in color", [](Description& d, PrintJobParams&) { d.general.colorBits = 1; }, true},
        {"\nuber, too many levels for bit depth in black", [](Description& d, PrintJobParams&) { d.planes[0]->levelCount = 2; d.planes[0]->levels = {1, 2}; }, true},
        {"\nuber, black levels not in ascending order", [](Description& d, PrintJobParams&) { d.planes[1]->levels = {2, 2}; }, false},
        {"\nuber, zero drop levels for black?", [](Description& d, PrintJobParams&) { d.planes[0]->levelCount = 0; }, true},
        {"\nuber, that mask overload doesn't make sense", [](Description& d, PrintJobParams&) { d.planes[1]->overload = 250; }, true},
        {"\nuber, MaskOverloadPercent color needs 2 passes", [](Description& d, PrintJobParams&) { d.planes[1]->passes = 4; d.planes[2]->passes = 4; d.planes[1]->overload = 130; }, false},
        {"\nuber, MaskOverloadPercent black needs a 2 passes", [](Description& d, PrintJobParams&) { d.planes[0]->overload = 80; }, false},
        {"\nuber, only 1:1 or 2:1 C passes/ K passes", [](Description& d, PrintJobParams&) { d.planes[1]->passes = 3; }, false},
        {"\nuber, no black info to go with the color info", [](Description& d, PrintJobParams&) { d.planes[2].reset(); }, false},
        {"\nuber, print can't be lower than data horizontal", [](Description& d, PrintJobParams&) { d.planes[1]->nozzleRes = 300; }, true},
        {"\nuber, don't enter subsweeps for smartpass", [](Description& d, PrintJobParams&) { d = uberfix::SmartPassMode(); d.planes[3]->subSweeps = 2; }, false},
        {"\nuber, invalid NUA mix between K/C", [](Description& d, PrintJobParams&) { d = uberfix::SubSweepMode(); d.planes[1]->passes = 6; d.planes[1]->subSweeps = 3; }, false},
        {"\nuber, black split into sub sweeps that color isn't", [](Description& d, PrintJobParams&) { d = uberfix::SubSweepMode(); d.planes[1]->passes = 2; d.planes[1]->subSweeps = 1; d.planes[1]->subSweepAdvance = 0; }, true},
        {"\nuber, black split into sub sweeps that color isn't", [](Description& d, PrintJobParams&) { d = uberfix::SubSweepMode(); d.planes[1]->subSweeps = 1; d.planes[1]->subSweepAdvance = 0; }, true},
        {"\nuber, too many sweep speeds", [](Description&, PrintJobParams&) {}, false},
        {"\nuber, in color map, but not in uber file", [](Description& d, PrintJobParams& j) { d.planes[1]->penMask = 0x4; j.penEnableMask = 0xF; }, false},
        {"uber, cmap sending a color that's not installed", [](Description&, PrintJobParams& j) { j.penEnableMask = 0x1F; }, false},
        {"\nuber, can't fully taper in a one pass mask or a 2p NUA mask", [](Description& d, PrintJobParams&) { d.planes[0]->planeFlags = 1; }, false},
        {"\nuber, not enought passes to fire the requested number of drops", [](Description& d, PrintJobParams&) { d.planes[1]->levels = {1, 3}; }, false},
        {"\nuber, color can't have smaller first nozzle than black", [](Description& d, PrintJobParams&) { d.heads.planes[0].offset = 200; }, false},
        {"\nuber, black pen must be in config file", [](Description& d, PrintJobParams&) { d.heads.planes[0].pens = {5}; }, true},
        {"\nuber, to many pens in one plane", [](Description&, PrintJobParams&) {}, false},
        {"\nuber, zero column pen?", [](Description& d, PrintJobParams&) { d.heads.planes[1].columns = 0; }, true},
        {"\nuber, something has to be installed", [](Description& d, PrintJobParams&) { d.planes[0]->penMask = 0; d.planes[1]->penMask = 0; d.planes[2]->penMask = 0; }, true},
        {"\nuber, plane called out more than once in plane groups", [](Description& d, PrintJobParams&) { d.general.planeSetMasks = 0x7 | (0x1 << 6); }, false},
    };
    for (const Case& c : cases) {
        // The messages are compared as std::string because comparing the bare pointers would
        // compare addresses and not text.
        if (std::string(c.message) == "\nuber, too many sweep speeds" || std::string(c.message) == "\nuber, to many pens in one plane") {
            continue;  // not reachable from records: four speeds and six pens are what the layouts hold
        }
        SCOPED_TRACE(c.message);
        // Description and job are made anew for every entry, so faults do not add up from one to
        // the next. The change has to be applied before the mode is constructed from the
        // description, and the job put in place before Build reads it.
        Description d = uberfix::SimpleMode();
        PrintJobParams job = uberfix::StandardJob();
        c.change(d, job);
        ModeUnderTest m(d);
        m.job = job;
        AssertRecorder checks;
        const bool built = m.Build();
        // One fault can set off further checks, so the expected message only has to be among those
        // recorded. The full list is printed when it is not.
        EXPECT_TRUE(checks.Fired(c.message)) << Joined(checks.Messages());
        // The result is tested apart from the message, which tells a check that only reports,
        // where Build still returns true, from one that stops the set-up.
        EXPECT_EQ(built, !c.refused) << Joined(checks.Messages());
    }
}

}  // namespace
