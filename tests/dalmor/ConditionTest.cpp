// This module's nozzle-window conditions and advance-until: the K flag
// watches black alone and any other flag the colour side (colour and photo
// together); the absolute window is as high as its last nozzle's rows and
// fires as soon as it holds data; the advance-until keeps black nozzle 258
// on the page and takes granularities 1 to 4 only; the distance window
// starts at rows that still owe passes and its first nozzle lies below 600.
// Its smart pass decides its own way: each of its differences against the
// other modules' rules.
#include <gtest/gtest.h>

#include <vector>

#include "DalmorBench.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/cnddist.h"
#include "dalmor/DalmorElements.h"
#include "zemvi_encap/swath_mgr/swathcut/cndsmart.h"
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

    // The same with the smart pass the other modules decide: this module's
    // record read, the shared rules and the clearance in parameter 9.
    int EvaluateShared(const std::vector<std::int32_t>& words) {
        auto built = BuildCondition(kSmartPass, Params(words), ConditionBinding{&transition, Forward, 2}, abstraction,
                                    &modIndex);
        const auto* own = dynamic_cast<const CSmartPassCondition*>(built.get());
        EXPECT_NE(own, nullptr);
        if (own == nullptr) return -1;
        SmartPassParams params = own->Params();
        params.rules = SmartPassRules{};
        params.clearance = words.size() > 8 ? words[8] * 2 : 0;  // rows of 2 locations
        CSmartPassCondition shared(ConditionBinding{&transition, Forward, 2}, params);
        int status = -1;
        CMachineNode* next = &transition;
        shared.Evaluate(cutter, store, status, next);
        return status;
    }

    // Rows of 600 per inch (2 locations) with data in the planes of `planes`
    // (bit 0 black, 1 colour, 2 photo).
    void RowsOf(int count, int planes) {
        static const char raster = 0;
        for (int i = 0; i < count; ++i) {
            std::array<std::uint16_t, 3> values{};
            for (std::size_t p = 0; p < 3; ++p) values[p] = (planes >> p & 1) != 0 ? 1 : 0;
            store.AddRaster(&raster, values);
        }
    }

    static constexpr int kSmartPass = 0;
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

// Each case tells one of the smart pass's differences: the same page and
// record decided the way of this module and the way of the others.
TEST(DalmorConditions, SmartPassDecidesItsOwnWay) {
    constexpr int K = 1, C = 2;
    constexpr LineRange kNone{0, 0, -1, 2};
    struct Run {
        int rows, planes;
    };
    struct Case {
        const char* what;
        std::vector<Run> page;
        LineRange passed;         // rows given a pass not yet swept (empty: none)
        std::int32_t lastPrinted; // -1: nothing printed
        LineRange stored;         // a black line set already stored (empty: none)
        // Longest, gap and lead in rows; pens; print-before flags; limit
        // nozzle; shortest less 1; clearance (read by the others only).
        std::vector<std::int32_t> params;
        int own, others;
    };
    const std::vector<std::int32_t> black = {60, 20, 10, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"a stored line set waits for its turn", {}, kNone, -1, {0, 100, 199, 2}, black, kWait, kFire},
        {"black may print before: still counted from the first data row",
         {{50, 0}, {20, K}, {200, 0}}, kNone, -1, kNone, {60, 20, 10, 0, 1, 0, 0, 0, 0}, kFire, kSkip},
        {"both pens, black data alone: counted from the last printed row",
         {{50, 0}, {20, K}, {50, 0}}, kNone, -1, kNone, {60, 20, 10, 2, 0, 0, 0, 0, 0}, kSkip, kWait},
        {"the limit nozzle does not cut the gap above the data",
         {{50, 0}, {20, K}, {200, 0}}, kNone, -1, kNone, {60, 20, 10, 0, 0, 0, 41, 0, 0}, kFire, kSkip},
        {"a later run fits while the gap before it starts within reach",
         {{10, C}, {50, 0}, {5, K}, {35, 0}, {20, K}, {200, 0}}, {1, 0, 9, 2}, 80, kNone,
         {50, 20, 10, 0, 1, 1, 0, 9, 0}, kFire, kSkip},
        {"no clearance: data below the pass does not drop it",
         {{50, 0}, {20, K}, {30, 0}, {20, K}, {200, 0}}, kNone, -1, kNone, {60, 20, 10, 0, 0, 0, 0, 0, 5},
         kFire, kSkip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool own : {true, false}) {
            Conditions b;
            b.store.SetAdvanceCounters(std::vector<std::int32_t>{0, 0, 0});
            for (const Run& run : c.page) b.RowsOf(run.rows, run.planes);
            if (c.passed.first <= c.passed.last) b.store.AddPass(c.passed, 0);
            if (c.lastPrinted >= 0) b.store.SetLastPrintedPgLoc(c.lastPrinted);
            if (c.stored.first <= c.stored.last) {
                b.store.SetPlaneRange(0, c.stored.first, c.stored.last, c.stored.step);
            }
            EXPECT_EQ(b.store.GetNozzlePgLoc(41, 0), 80);
            if (own) {
                EXPECT_EQ(b.Evaluate(Conditions::kSmartPass, c.params), c.own) << "this module";
            } else {
                EXPECT_EQ(b.EvaluateShared(c.params), c.others) << "the others";
            }
        }
    }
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

namespace {

// Kestrinmod's smart pass has dalmor's differences but keeps its clearance
// (parameter 9), tested once on the pass fitted: data that starts too soon
// below it skips the pass, as this module's pass, without a clearance, fires.
TEST(KestrinSmartPass, TestsTheClearanceOnceOnThePassFitted) {
    constexpr int K = 1;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> page;  // runs of rows and their planes
        std::vector<std::int32_t> params;       // longest, gap, lead, pens, flags, limit, shortest, clearance
        int kestrin, others, dalmor;
    };
    const Case cases[] = {
        {"data clear of the pass", {{50, 0}, {20, K}, {200, 0}}, {60, 20, 10, 0, 0, 0, 0, 0, 5}, kFire, kFire, kFire},
        {"data too soon below the pass", {{50, 0}, {20, K}, {30, 0}, {20, K}, {200, 0}},
         {60, 20, 10, 0, 0, 0, 0, 0, 5}, kSkip, kSkip, kFire},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            [&] {
                Conditions b;
                b.store.SetAdvanceCounters(std::vector<std::int32_t>{0, 0, 0});
                for (const auto& [rows, planes] : c.page) b.RowsOf(rows, planes);
                return b.Evaluate(Conditions::kSmartPass, c.params);
            }(),
            c.dalmor)
            << "this module";
        for (bool kestrin : {true, false}) {
            Conditions b;
            b.store.SetAdvanceCounters(std::vector<std::int32_t>{0, 0, 0});
            for (const auto& [rows, planes] : c.page) b.RowsOf(rows, planes);
            auto built = BuildCondition(Conditions::kSmartPass, Params(c.params),
                                        ConditionBinding{&b.transition, Forward, 2}, b.abstraction, &b.modIndex);
            const auto* read = dynamic_cast<const CSmartPassCondition*>(built.get());
            ASSERT_NE(read, nullptr);
            SmartPassParams params = read->Params();
            params.rules = kestrin ? KestrinEngineProfile().machine.smartPass : SmartPassRules{};
            params.clearance = c.params[8] * 2;  // rows of 2 locations
            CSmartPassCondition condition(ConditionBinding{&b.transition, Forward, 2}, params);
            int status = -1;
            CMachineNode* next = &b.transition;
            condition.Evaluate(b.cutter, b.store, status, next);
            EXPECT_EQ(status, kestrin ? c.kestrin : c.others) << (kestrin ? "kestrin" : "the others");
        }
    }
}

}  // namespace
