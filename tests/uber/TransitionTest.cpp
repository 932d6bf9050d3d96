// The transition records an uber mode generates: every id its machine wires
// builds into that machine without a failed check, and the dispatch, the
// record builders and the sequence builders give the records their cases
// call for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubersrc.h"

namespace {

using uberfix::Description;
using uberfix::ModeUnderTest;
using Records = CUberEngine::Records;

using uberfix::Joined;
using uberfix::kModes;
using uberfix::NamedMode;

// Element types and statuses as the records carry them.
constexpr int kAdvance = 1;
constexpr int kPrintK = 5;
constexpr int kPrintColor1 = 6;
constexpr int kPrintKColor1 = 9;
constexpr int kEmpty = 23;

std::vector<int> Types(const Records& records) {
    std::vector<int> types;
    for (const auto& r : records) types.push_back(r.type);
    return types;
}

TEST(UberTransitions, EveryWiredIdBuildsItsMachineWithoutAFailedCheck) {
    for (const NamedMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeUnderTest m(mode.make());
        AssertRecorder checks;
        UberPrintModeOpener opener = [&](CPrintModeConfig& config) {
            return OpenUberPrintMode(config, m.job, m.derived);
        };
        CPrintModeAbstraction abstraction(m.config.get(), opener);
        ASSERT_EQ(abstraction.GetRoute(), CPrintModeAbstraction::UberRoute);
        ASSERT_TRUE(abstraction.IsValid()) << Joined(checks.Messages());
        CPrintModeFactory factory(m.config.get());
        CMachineNode* first = nullptr;
        CMachineNode* second = nullptr;
        EXPECT_TRUE(factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0));
        EXPECT_NE(first, nullptr);
        EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
    }
}

// Every list ends on a Finished record, stays inside its room, and a
// sequence's Advance records move the paper by whole data rows.
TEST(UberTransitions, EveryIdOfEveryModeGivesAClosedList) {
    for (const NamedMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeUnderTest m(mode.make());
        ASSERT_TRUE(m.Build());
        CUberEngine& e = m.Engine();
        const MachineTopology* topology = TopologyOf(e.GetStateMachineNumber());
        ASSERT_NE(topology, nullptr);
        for (const auto& t : topology->transitions) {
            for (int id : {t.forward, t.backward}) {
                if (id == 0) continue;
                bool overflow = true;
                const Records records = e.MakeTransitionElements(id, overflow);
                EXPECT_FALSE(overflow) << id;
                ASSERT_FALSE(records.empty()) << id;
                EXPECT_LE(records.size(), CUberEngine::kMaxRecords) << id;
                EXPECT_EQ(records.back().status, Finished) << id;
                for (std::size_t i = 0; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].status, ElementYield) << id;
                for (const auto& r : records) {
                    EXPECT_NE(r.type, 22) << id;
                    if (r.type == kAdvance) {
                        EXPECT_EQ(r.params.P(2), e.colorDataResY) << id;
                    }
                }
            }
        }
    }
}

TEST(UberTransitions, CursorHandsOutEachListOnce) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    bool overflow = false;
    const Records expected = e.MakeTransitionElements(9, overflow);
    ASSERT_GT(expected.size(), 1u);
    ElementParams params;
    ElementTrailer extras{};
    int status = -1;
    for (const auto& r : expected) {
        EXPECT_EQ(e.GetNextTransitionElement(params, status, extras, 9), r.type);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(params.words, r.params.words);
        EXPECT_EQ(extras, r.extras);
    }
    // Asked again after its last record: no second list.
    AssertRecorder checks;
    EXPECT_EQ(e.GetNextTransitionElement(params, status, extras, 9), kEmpty);
    EXPECT_EQ(status, Finished);
    EXPECT_TRUE(checks.Fired("Deleted transition sequence too early"));
}

TEST(UberTransitions, IdsWithoutRecordsAndUnknownIds) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    struct Case {
        int id;
        bool known;
    };
    for (const Case c : {Case{2, true}, Case{10, true}, Case{12, true}, Case{44, true}, Case{49, false},
                         Case{56, false}, Case{0, false}, Case{59, false}}) {
        SCOPED_TRACE(c.id);
        AssertRecorder checks;
        bool overflow = false;
        const Records records = e.MakeTransitionElements(c.id, overflow);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, kEmpty);
        EXPECT_EQ(records[0].status, Finished);
        ElementParams params;
        params.words[0] = 77;
        const int condition = e.GetStateSequenceElement(params, c.id);
        EXPECT_EQ(e.KnowsTransition(c.id), c.known);
        EXPECT_EQ(checks.Fired("don't know this transition"), !c.known);
        if (c.known) continue;
        EXPECT_EQ(condition, 11);
        EXPECT_EQ(params.words[0], 77);  // left as the caller had it
    }
}

TEST(UberTransitions, ConditionRecords) {
    ModeUnderTest m(uberfix::SmartPassMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    ElementParams p;
    // Without its group a transition never fires.
    e.Group(1).installed = 0;
    EXPECT_EQ(e.GetStateSequenceElement(p, 9), 3);
    EXPECT_EQ(p.Count(), 1);
    EXPECT_EQ(p.P(1), 0);
    e.Group(1).installed = 1;
    EXPECT_EQ(e.GetStateSequenceElement(p, 10), 3);
    EXPECT_EQ(p.P(1), 1);

    // The black and colour flags are the group's condition options as 0 or 1.
    e.Group(0).conditionOptions = 2;
    e.Group(1).conditionOptions = 4;
    EXPECT_EQ(e.GetStateSequenceElement(p, 15), 9);
    EXPECT_EQ(p.Count(), 5);
    EXPECT_EQ(p.P(1), 0);
    EXPECT_EQ(p.P(2), 1);
    EXPECT_EQ(p.P(3), e.ToSlotRows(0, e.Group(0).d[0], false));
    EXPECT_EQ(p.P(4), e.ToSlotRows(0, e.Group(0).d[1], false));
    EXPECT_EQ(p.P(5), 1);

    // A smart pass with nothing to look ahead for is a constant 0.
    e.Group(2).s[0] = 0;
    EXPECT_EQ(e.GetStateSequenceElement(p, 2), 3);
    EXPECT_EQ(p.P(1), 0);
    e.Group(2).s[0] = 96;
    e.Group(2).s[4] = 48;
    e.Group(2).s[7] = 24;
    EXPECT_EQ(e.GetStateSequenceElement(p, 2), 0);
    EXPECT_EQ(p.Count(), 9);
    const int rows = e.ToSlotRows(0, 96, true);
    EXPECT_EQ(p.P(1), rows);
    EXPECT_EQ(p.P(2), e.ToSlotRows(0, e.Group(2).smartPassMargin, true));
    EXPECT_EQ(p.P(5), 0);  // not joined
    EXPECT_EQ(p.P(8), e.ToSlotRows(0, 24, true));
    EXPECT_EQ(p.P(9), e.ToSlotRows(0, 48, true));
}

// A group whose windows are set by hand, for the record builders.
struct HandGroup {
    ModeUnderTest m{uberfix::SimpleMode()};
    CUberEngine* e = nullptr;
    HandGroup() {
        if (!m.Build()) throw std::runtime_error("fixture refused");
        e = &m.Engine();
        UberPenGroup& g = e->Group(1);
        g.subSweeps = 1;
        g.subSweepAdvance = 0;
        g.uniformAdvance = 96;
        g.subAdvanceSpan = 48;
        g.blackPasses = g.blackPassesPerSub = 1;
        g.colorPasses = g.colorPassesPerSub = 1;
        g.blackOverlapSum = g.colorOverlapSum = 0;
        g.blackFirst = g.colorFirst = 200;
        g.blackSpan = g.colorSpan = 96;
        g.blackSpeedCount = g.colorSpeedCount = 1;
        e->overloadSide = 0;
    }
};

TEST(UberTransitions, PrintRecordsDegradeWhenAWindowLeavesThePen) {
    HandGroup h;
    CUberEngine& e = *h.e;
    Records out;
    // Both windows on the pen: black and colour in one record.
    EXPECT_EQ(e.MakePrintRecord(out, 1, 0x7, 0, 0, 0, 0, 1, 1, false, 0, 0), kPrintKColor1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].params.Count(), 19);
    EXPECT_EQ(out[0].extras[0], 0);
    EXPECT_EQ(out[0].extras[1], 1);
    EXPECT_EQ(out[0].extras[2], 8);
    EXPECT_EQ(out[0].extras[3], 8);
    EXPECT_EQ(out[0].params.P(2), 3);  // planes 1 and 2
    // The colour window ends above colour nozzle 1: black prints alone, and a
    // colour-only record makes nothing at all.
    e.Group(1).colorFirst = 0;
    e.Group(1).colorSpan = static_cast<std::uint16_t>(e.colorFirstNozzle);
    out.clear();
    EXPECT_EQ(e.MakePrintRecord(out, 1, 0x7, 0, 0, 0, 0, 1, 1, false, 0, 0), kPrintK);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].params.Count(), 10);
    EXPECT_EQ(out[0].extras[0], 0);
    out.clear();
    EXPECT_EQ(e.MakePrintRecord(out, 1, 0x6, 0, 0, 0, 0, 1, 1, false, 0, 0), 22);
    EXPECT_TRUE(out.empty());
}

TEST(UberTransitions, PrintRecordsCarryTheSpeedTables) {
    HandGroup h;
    CUberEngine& e = *h.e;
    UberPenGroup& g = e.Group(1);
    g.blackSpeeds = {20, 30, 0, 0};
    g.blackSpeedCount = 2;
    g.colorSpeeds = {25, 0, 22, 0};
    g.colorSpeedCount = 3;
    Records out;
    e.MakePrintRecord(out, 1, 0x7, 0, 0, 0, 0, 1, 1, false, 0, 0);
    // The print record, then the pass counter moves on.
    ASSERT_EQ(Types(out), (std::vector<int>{kPrintKColor1, 13}));
    const ElementParams& p = out[0].params;
    EXPECT_EQ(p.Count(), 19 + 1 + 3);
    EXPECT_EQ(p.P(20), 3);
    // Entry 0: min(20, 25); entry 1: min(30, 25 for the colour 0); entry 2:
    // min(20 for the black 0, 22); all less the smaller first speed 20.
    EXPECT_EQ(p.P(21), 0);
    EXPECT_EQ(p.P(22), 5);
    EXPECT_EQ(p.P(23), 0);
    EXPECT_EQ(out[0].extras[4], 20);
    // Reversed, the counter comes first.
    out.clear();
    e.MakePrintRecord(out, 1, 0x7, 0, 0, 0, 0, 1, 1, true, 0, 0);
    EXPECT_EQ(Types(out), (std::vector<int>{13, kPrintKColor1}));
}

TEST(UberTransitions, PrintSequenceOfOnePassHasNoAdvance) {
    HandGroup h;
    Records out;
    h.e->BuildPrintSequence(out, 1, 0, false);
    EXPECT_EQ(Types(out), (std::vector<int>{kPrintKColor1}));
}

// Two colour passes per black one: the first pass prints colour only through
// the lower part of the pen, the second black and colour.
TEST(UberTransitions, PrintSequenceWithTwoColourPassesPerBlackPass) {
    HandGroup h;
    CUberEngine& e = *h.e;
    UberPenGroup& g = e.Group(1);
    g.colorPasses = g.colorPassesPerSub = 2;
    g.blackSpan = g.colorSpan = 192;
    Records out;
    e.BuildPrintSequence(out, 1, 0, false);
    ASSERT_EQ(Types(out), (std::vector<int>{kPrintColor1, kAdvance, kPrintKColor1}));
    // Pass 0: offsets a = span, b = A - span; the colour window starts span
    // further down and ends A - span sooner.
    const ElementParams& p0 = out[0].params;
    EXPECT_EQ(p0.P(3), e.ToSlotRows(1, 200 + 48, false));
    EXPECT_EQ(p0.P(4), e.ToSlotRows(1, 200 + 192 - 1 - 48, false));
    EXPECT_EQ(out[1].params.P(1), 48 * e.colorDataResY / 2400);
    const ElementParams& p1 = out[2].params;
    EXPECT_EQ(p1.P(3), e.ToSlotRows(0, 200, false));
    EXPECT_EQ(p1.P(4), e.ToSlotRows(0, 200 + 192 - 1, false));
}

// Black in two sub-sweeps goes through both of its sub-sweep masks wherever
// its passes print: every other pass when colour has twice its passes per
// sub-sweep, every pass when they are equal.  Black of one pass beside
// colour split in two prints in one sub-sweep of each pass, through its one
// mask.
TEST(UberTransitions, BlackSubSweepsPrintThroughTheirOwnMasks) {
    struct Case {
        int blackPasses, blackPerSub, colourPasses, colourPerSub;
        std::vector<std::vector<int>> passes;  // per print record: type, black mask pass, colour mask pass
    };
    const Case cases[] = {
        {2, 1, 4, 2, {{kPrintColor1, 0, 1}, {kPrintColor1, 0, 2}, {kPrintKColor1, 1, 1}, {kPrintKColor1, 2, 2}}},
        {2, 1, 2, 1, {{kPrintKColor1, 1, 1}, {kPrintKColor1, 2, 2}}},
        {1, 1, 2, 1, {{kPrintColor1, 0, 1}, {kPrintKColor1, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourPasses);
        HandGroup h;
        CUberEngine& e = *h.e;
        UberPenGroup& g = e.Group(1);
        g.subSweeps = 2;
        g.subSweepAdvance = 16;
        g.blackPasses = static_cast<std::uint8_t>(c.blackPasses);
        g.blackPassesPerSub = static_cast<std::uint8_t>(c.blackPerSub);
        g.colorPasses = static_cast<std::uint8_t>(c.colourPasses);
        g.colorPassesPerSub = static_cast<std::uint8_t>(c.colourPerSub);
        AssertRecorder checks;
        Records out;
        e.BuildPassSequence(out, 1, 0, true);
        EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
        std::vector<std::vector<int>> passes;
        for (const auto& r : out) {
            if (r.type == kPrintColor1) passes.push_back({r.type, 0, r.params.P(8)});
            if (r.type == kPrintKColor1) passes.push_back({r.type, r.params.P(8), r.params.P(15)});
        }
        EXPECT_EQ(passes, c.passes);
    }
}

TEST(UberTransitions, GroupSwitchBetweenEqualWindowsMakesNothing) {
    HandGroup h;
    CUberEngine& e = *h.e;
    e.Group(0) = e.Group(1);
    Records out;
    e.BuildGroupSwitchSequence(out, 0, 1);
    EXPECT_TRUE(out.empty());
    // Group 1's window reaches 16 further: one advance short by that, then its pass.
    e.Group(1).blackSpan = e.Group(1).colorSpan = 112;
    e.BuildGroupSwitchSequence(out, 0, 1);
    ASSERT_EQ(Types(out), (std::vector<int>{kAdvance, kPrintKColor1}));
    EXPECT_EQ(out[0].params.P(1), (96 - 16) * e.colorDataResY / 2400);
}

TEST(UberTransitions, ListsPastTheirRoomAreRefused) {
    HandGroup h;
    CUberEngine& e = *h.e;
    UberPenGroup& g = e.Group(1);
    // Eight passes with a speed table: a print record and a counter record
    // per plane set and pass, more than a list holds.
    g.blackPasses = g.blackPassesPerSub = 8;
    g.colorPasses = g.colorPassesPerSub = 8;
    g.blackSpan = g.colorSpan = 800;
    g.blackSpeeds = {20, 30, 0, 0};
    g.blackSpeedCount = 2;
    g.groupFlagA = 1;
    e.planeSetUsable = {0x7, 0x7, 0x7, 0x7, 0x7, 0x7};
    AssertRecorder checks;
    bool overflow = false;
    const Records records = e.MakeTransitionElements(57, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_LE(records.size(), CUberEngine::kMaxRecords);
    EXPECT_TRUE(checks.Fired("uber, whoa too many elements for the memory"));
    ElementParams params;
    ElementTrailer extras{};
    int status = 0;
    EXPECT_EQ(e.GetNextTransitionElement(params, status, extras, 57), kReadFault);
}

TEST(UberTransitions, SecondSetLimits) {
    ModeUnderTest m(uberfix::SmartPassMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    const UberPenGroup& g2 = e.Group(2);
    ASSERT_NE(g2.installed, 0);
    EXPECT_EQ(g2.windowCap, e.ComputeSweepTop(2));
    // The reach limit never drops below 15 percent of the window, the
    // catch-up limit never above 95 percent of it.
    const std::int32_t b = g2.s[0];
    if (e.Group(0).installed != 0) {
        EXPECT_GE(g2.s[4], b * 15 / 100);
        EXPECT_LE(g2.s[9], b - b * 5 / 100);
        EXPECT_EQ(g2.s[5], std::min(g2.s[4], g2.windowCap));
    } else {
        EXPECT_GE(g2.s[4], b * 15 / 100);
        EXPECT_LE(g2.s[8], b - b * 5 / 100);
    }
    // A group that is not there has no reach.
    EXPECT_EQ(e.ComputeReachLimit(3, 1), 0);
    EXPECT_EQ(e.ComputeCatchUpLimit(3, 1), 0);
}

TEST(UberTransitions, TransitionParametersOfTheFixtureModes) {
    for (const NamedMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeUnderTest m(mode.make());
        ASSERT_TRUE(m.Build());
        const CUberEngine& e = m.Engine();
        const std::int32_t limit = e.topOfForm - e.worstVertAlign;
        EXPECT_LE(e.topOffset, limit);
        const bool both = e.Group(0).installed != 0 && e.Group(1).installed != 0;
        for (int g = 0; g < 2; ++g) {
            const UberPenGroup& grp = e.Group(g);
            if (grp.installed == 0) continue;
            EXPECT_EQ(grp.conditionOptions, both ? (g == 0 ? 2 : 4) : (g == 0 ? 0 : 6));
            EXPECT_LE(grp.d[3], grp.d[4]);
            EXPECT_EQ(grp.d[1] % e.unitsPerFinestNozzle, 0);
            EXPECT_EQ(grp.d[2] % e.unitsPerFinestNozzle, 0);
            EXPECT_EQ(grp.stepSpan == 0, grp.groupFlagA == 0);
        }
        if (both) {
            for (int i : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(e.Group(0).d[static_cast<std::size_t>(i)], e.Group(1).d[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace
