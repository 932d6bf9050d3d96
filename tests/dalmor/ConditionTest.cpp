// This module's nozzle-window conditions and advance-until: the K flag
// watches black alone and any other flag the colour side (colour and photo
// together); the absolute window is as high as its last nozzle's rows and
// fires as soon as it holds data; the advance-until keeps black nozzle 258
// on the page and takes granularities 1 to 4 only; the distance window
// starts at rows that still owe passes and its first nozzle lies below 600.
#include <gtest/gtest.h>

#include <vector>

#include "DalmorBench.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/cnddist.h"
#include "dalmor/DalmorElements.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/trans1wy.h"

namespace {

constexpr int kDistance = 1;
constexpr int kDistanceAbs = 2;
constexpr int kAdvanceUntil = 0;
constexpr int kBlack = 0;
constexpr int kColour = 1;
constexpr int kPhoto = 2;

ElementParams Params(const std::vector<std::int32_t>& words) {
    ElementParams params;
    params.wordsUsed = DalmorEngineProfile().machine.elementParamWords;
    params.words[0] = static_cast<std::int32_t>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) params.words[i + 1] = words[i];
    return params;
}

struct Conditions : DalmorBench {
    using DalmorBench::DalmorBench;

    // The status of one evaluation of a condition made from {type, params}.
    int Evaluate(int type, const std::vector<std::int32_t>& words) {
        auto condition = BuildCondition(type, Params(words), ConditionBinding{&transition, Forward, 2}, abstraction,
                                        &modIndex);
        EXPECT_NE(condition, nullptr);
        if (condition == nullptr) return -1;
        int status = -1;
        CMachineNode* next = &transition;
        condition->Evaluate(cutter, store, status, next);
        return status;
    }

    CPrintModeAbstraction abstraction{&config};
    COneWayTransition transition{1, &config};
    CModIndex modIndex;
};

constexpr int kWait = ConditionWait;
constexpr int kFire = ConditionFire;
constexpr int kSkip = ConditionSkip;

TEST(DalmorConditions, WindowFlagsWatchBlackOrTheColourSide) {
    struct Case {
        const char* what;
        int dataPlane;
        std::vector<std::int32_t> params;  // K flag, colour flag, nozzles 1..10, mode 1
        int status;
    };
    const Case cases[] = {
        {"K flag, black data", kBlack, {1, 0, 1, 10, 1}, kFire},
        {"K and colour flags watch black alone", kColour, {1, 1, 1, 10, 1}, kSkip},
        {"colour flag, colour data", kColour, {0, 1, 1, 10, 1}, kFire},
        {"colour flag, photo data", kPhoto, {0, 1, 1, 10, 1}, kFire},
        {"colour flag, black data", kBlack, {0, 1, 1, 10, 1}, kSkip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conditions b;
        // The pens' nozzle 1 at the page's top; 20 rows of data, then the end.
        b.store.SetAdvanceCounters(std::vector<std::int32_t>{0, 0, 0});
        b.Rows(20, {c.dataPlane});
        b.store.SetEndOfPage(1);
        EXPECT_EQ(b.Evaluate(kDistance, c.params), c.status);
    }
}

TEST(DalmorConditions, AbsoluteWindowFiresOnDataAndSkipsOnceItsHeightHasCome) {
    struct Case {
        const char* what;
        int blankRows, dataRows;
        bool end;
        int status;
    };
    // Nozzles 5..10 of a 600-per-inch pen on a native 1200: the window is
    // ten rows (20 locations) from the first data row.
    const Case cases[] = {
        {"data has come: fires before the window has", 0, 2, false, kFire},
        {"no data yet: waits", 4, 0, false, kWait},
        {"no data at the page end: skips", 4, 0, true, kSkip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conditions b;
        b.Rows(c.blankRows, {});
        b.Rows(c.dataRows, {kBlack});
        if (c.end) b.store.SetEndOfPage(1);
        EXPECT_EQ(b.Evaluate(kDistanceAbs, {1, 0, 5, 10}), c.status);
    }
    // Colour data under a black window: the window holds none of it, so it
    // waits for its height and then skips.
    Conditions b;
    b.Rows(4, {kColour});
    EXPECT_EQ(b.Evaluate(kDistanceAbs, {1, 0, 5, 10}), kWait);
    b.Rows(12, {kColour});
    EXPECT_EQ(b.Evaluate(kDistanceAbs, {1, 0, 5, 10}), kSkip);
}

// A run printed once of two passes, the next run further on than the window
// reaches: the pass that owes the first run its second pass is due.  (A
// window from the first row no pass has printed would start at the next run
// and leave the first short of a pass.)
TEST(DalmorConditions, DistanceWindowTakesRowsThatOweAPass) {
    for (bool owed : {true, false}) {
        SCOPED_TRACE(owed ? "from the rows owing passes" : "from the first row no pass has printed");
        Conditions b;
        b.store.SetAdvanceCounters(std::vector<std::int32_t>{0, 0, 0});
        b.Rows(5, {kBlack});
        b.Rows(60, {});
        b.Rows(5, {kBlack});
        b.Rows(50, {});
        int found = 0;
        const std::int32_t first = b.store.GetFirstDataPgLoc(kBlack, found);
        ASSERT_NE(found, 0);
        const LineRange printed{kBlack, first, first + 9, 2};
        b.store.AddPass(printed, 0);
        LineRange swept;
        b.store.MarkSwept(printed, swept, 2);
        EXPECT_TRUE(swept.IsEmpty());
        b.store.SetLastPrintedPgLoc(printed.last);
        NozzleWindowCondition window;
        window.plane = kBlack;
        window.first = 1;
        window.last = 40;
        window.mode = 1;
        CDistanceCondition condition(ConditionBinding{&b.transition, Forward, 2}, window, 0, owed);
        int status = -1;
        CMachineNode* next = &b.transition;
        condition.Evaluate(b.cutter, b.store, status, next);
        EXPECT_EQ(status, owed ? kFire : kSkip);
    }
}

TEST(DalmorConditions, DistanceWindowStartsBelowNozzle600) {
    for (std::int32_t first : {1, 599, 600, 700}) {
        Conditions b;
        AssertRecorder checks;
        b.Evaluate(kDistance, {1, 0, first, 700, 1});
        EXPECT_EQ(checks.Fired("Is this a valid range?"), first >= 600) << first;
    }
}

struct AdvanceUntil : Conditions {
    using Conditions::Conditions;

    ElementBuild Build(std::int32_t granularity, std::int32_t lastNozzle = 300) {
        TransitionBuildParams build{&abstraction, &modIndex, 20};
        ElementBuild out;
        EXPECT_TRUE(BuildDalmorElement(kAdvanceUntil, Params({1, 1, lastNozzle, 0, 0, 0, granularity}),
                                       std::array<std::int32_t, 6>{}, build, out));
        return out;
    }
};

TEST(DalmorAdvanceUntil, GranularityOutsideOneToFourRefusesTheMode) {
    for (std::int32_t g : {0, -1, 5}) {
        AdvanceUntil b;
        EXPECT_FALSE(b.Build(g).ok) << g;
    }
    for (std::int32_t g : {1, 2, 3, 4}) {
        AdvanceUntil b;
        const ElementBuild built = b.Build(g);
        EXPECT_TRUE(built.ok) << g;
        EXPECT_NE(built.element, nullptr) << g;
    }
}

TEST(DalmorAdvanceUntil, BlackNozzle258NeverPassesThePagesLastRow) {
    // A page of 400 rows: its last usable location is 799.  Data in its last
    // rows would take a window of nozzles 1..100 down until nozzle 100 reaches
    // them, nozzle 258 far below the page; the advance stops where nozzle 258
    // reaches the last location.
    AdvanceUntil b(400);
    b.store.SetAdvanceCounters(std::vector<std::int32_t>{-620, -612, -612});
    b.Rows(390, {});
    b.Rows(10, {kBlack});
    const ElementBuild built = b.Build(1, 100);
    ASSERT_NE(built.element, nullptr);
    int status = -1;
    built.element->Execute(b.cutter, b.store, status);
    EXPECT_EQ(b.store.GetNozzlePgLoc(258, 0), b.store.GetLastUsablePgLoc());

    // Data higher up, or a window reaching down past nozzle 258, is reached
    // as usual.
    AdvanceUntil early(400);
    early.store.SetAdvanceCounters(std::vector<std::int32_t>{-620, -612, -612});
    early.Rows(100, {});
    early.Rows(10, {kBlack});
    const ElementBuild again = early.Build(1);
    ASSERT_NE(again.element, nullptr);
    again.element->Execute(early.cutter, early.store, status);
    EXPECT_EQ(early.store.GetNozzlePgLoc(300, 0), 200);
}

// At the page's end, with nozzle 258 already past the last row and the last
// data under the window, the pens stay where they are and no check fails
// (the advance-until of this module has no check of its result).
TEST(DalmorAdvanceUntil, PensPastThePagesEndStayWithoutAFailedCheck) {
    AdvanceUntil b(400);
    b.store.SetAdvanceCounters(std::vector<std::int32_t>{600, 608, 608});
    b.Rows(300, {});
    b.Rows(100, {kBlack});
    b.store.SetEndOfPage(1);
    ASSERT_GT(b.store.GetNozzlePgLoc(258, 0), b.store.GetLastUsablePgLoc());
    const ElementBuild built = b.Build(1, 100);
    ASSERT_NE(built.element, nullptr);
    const std::int32_t before = b.store.GetNozzlePgLoc(1, 0);
    AssertRecorder checks;
    int status = -1;
    built.element->Execute(b.cutter, b.store, status);
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    EXPECT_EQ(b.store.GetNozzlePgLoc(1, 0), before);
}

}  // namespace
