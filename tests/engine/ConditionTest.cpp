// State-sequence conditions made from their records, one type at a time:
// wait, fire or skip on a small page, before and after the page end.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "MachineHost.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/trans1wy.h"

namespace {

// Everything needed to evaluate one condition on a small page. Members are declared in the order
// they depend on each other: the store, factory and abstraction take the configuration of db, and
// the host takes the store and factory. Moving one up would hand out a reference to something not
// yet built.
struct Bench {
    Bench() : db(PmSpecText(2)), store(db.Config()), factory(&db.Config()), abstraction(&db.Config()),
              host(*store, factory), transition(1, &db.Config()) {}

    // The status of one evaluation of a condition made from {type, params}.
    int Evaluate(int type, std::vector<std::int32_t> words, bool* again = nullptr) {
        // A record starts with the number of its parameters, and the parameters follow from index
        // 1.
        ElementParams params;
        params.words[0] = static_cast<std::int32_t>(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) params.words[i + 1] = words[i];
        // The condition is made anew on every call and dropped at its end. What carries over
        // between two evaluations must therefore sit in the bench, such as the modifier in
        // modIndex or the line sets in the store.
        auto condition = BuildCondition(type, params, ConditionBinding{&transition, Forward, 2}, abstraction, &modIndex);
        EXPECT_NE(condition, nullptr);
        // A fatal gtest assertion cannot be used in a function that returns a value, so the
        // failure is noted above and the null pointer is avoided here.
        if (condition == nullptr) return -1;
        int status = -1;
        CMachineNode* next = &transition;
        StepResult result = condition->Evaluate(host, *store, status, next);
        if (again != nullptr) *again = result.IsAgain();
        return status;
    }

    EngineDb db;
    EngineStore store;
    CPrintModeFactory factory;
    CPrintModeAbstraction abstraction;
    MachineHost host;
    COneWayTransition transition;
    CModIndex modIndex;
};

constexpr int kWait = ConditionWait;
constexpr int kFire = ConditionFire;
constexpr int kSkip = ConditionSkip;

// Rows from location 0 (the store keeps its own blank rows above): `blank`
// blank rows, `data` rows with black data, `after` blank rows.  Rows are 2
// page locations.
void Page(Bench& b, int blank, int data, int after, bool end) {
    // With 2 locations a row, 10 blank rows and 4 data rows put the data at locations 20 to 27.
    // The page end is set last, after the rows it closes have been stored.
    b.store.Rows(blank);
    b.store.Rows(data, {0});
    b.store.Rows(after);
    if (end) b.store->SetEndOfPage(1);
}

TEST(Conditions, EachTypeWaitsFiresOrSkipsOnItsPage) {
    // Many cases come in groups that change one thing. With 4 data rows and a wait of 24, 10 rows
    // after the data make the condition wait and 30 make it fire, while the page end makes it fire
    // with only 2. In the position cases, 100 blank rows put the data at 200, so position 150
    // fires and 250 skips.
    const struct {
        const char* what;
        int blank, data, after;
        bool end;
        int type;
        std::vector<std::int32_t> params;
        int want;
    } cases[] = {
        {"constant 1", 0, 0, 0, false, 3, {1}, kFire},
        {"constant 0", 0, 0, 0, false, 3, {0}, kSkip},
        {"accumulate: 24 rows not yet past the data", 10, 4, 10, false, 4, {24}, kWait},
        {"accumulate: 24 rows past the data", 10, 4, 30, false, 4, {24}, kFire},
        {"accumulate: page end with less", 10, 4, 2, true, 4, {24}, kFire},
        {"data beyond: no data yet", 10, 0, 0, false, 7, {0}, kWait},
        {"data beyond: no data at the page end", 10, 0, 0, true, 7, {0}, kSkip},
        {"data beyond: data on the page", 10, 2, 0, false, 7, {0}, kSkip},
        {"data beyond: data past the page less the margin", 10, 2, 0, false, 7, {-100000}, kFire},
        {"data beyond position: data past it", 100, 2, 0, false, 8, {150}, kFire},
        {"data beyond position: data before it", 100, 2, 0, false, 8, {250}, kSkip},
        {"position in window: rows short of the wait nozzle", 0, 0, 10, false, 6, {10, 1, 50, 40}, kWait},
        {"position in window: under the window", 0, 0, 60, false, 6, {10, 1, 50, 40}, kFire},
        {"position in window: past the window", 0, 0, 60, false, 6, {500, 1, 50, 40}, kSkip},
        {"page end in window: rows short", 0, 0, 5, false, 5, {1, 10000, 40}, kWait},
        {"page end in window: the page end under it", 0, 0, 5, true, 5, {1, 10000, 40}, kFire},
        {"page end in window: window above it", 0, 0, 5, true, 5, {1, 10, 1}, kSkip},
        {"count mod: starting modifier 0", 0, 0, 0, false, 10, {0, 0, 1}, kSkip},
        {"count mod: rows short of the nozzle less the modifier", 0, 0, 0, false, 10, {-4, 0, 20}, kWait},
        {"count mod: rows past it", 0, 0, 40, false, 10, {-4, 0, 20}, kFire},
        {"advance distance mode 0: rows short of the window", 0, 0, 5, false, 9, {1, 0, 20, 40, 0}, kSkip},
        {"advance distance mode 1: rows short of the window", 0, 0, 5, false, 9, {1, 0, 20, 40, 1}, kWait},
        {"advance distance: data in the window", 25, 5, 30, false, 9, {1, 0, 20, 40, 1}, kFire},
        {"advance distance: no data in the window", 0, 0, 90, false, 9, {1, 0, 20, 40, 1}, kSkip},
        {"distance mode 2: data in the window", 20, 5, 100, false, 1, {1, 0, 1, 60, 2, 0}, kFire},
        {"distance mode 1: rows short of the window", 20, 5, 0, false, 1, {1, 0, 1, 60, 1, 0}, kWait},
        {"distance mode 0: nothing to print", 0, 0, 100, false, 1, {1, 0, 1, 60, 0, 0}, kSkip},
        {"distance abs: data a window high arrived", 10, 4, 40, false, 2, {1, 0, 1, 20}, kFire},
        {"distance abs: not yet a window high", 10, 4, 5, false, 2, {1, 0, 1, 20}, kWait},
        {"distance abs: no data at the page end", 10, 0, 5, true, 2, {1, 0, 1, 20}, kSkip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssertRecorder checks;
        // A new bench for every case, because rows, the page end and the modifier stay behind
        // after an evaluation.
        Bench b;
        Page(b, c.blank, c.data, c.after, c.end);
        EXPECT_EQ(b.Evaluate(c.type, c.params), c.want);
    }
}

TEST(Conditions, ConstantAndAccumulateLeaveTheTransitionToTheNextStep) {
    Bench b;
    bool again = false;
    EXPECT_EQ(b.Evaluate(3, {1}, &again), kFire);
    // A condition that fires makes no sweep itself: it asks for the machine to be stepped again,
    // and the direction of the transition is left as it was.
    EXPECT_TRUE(again);
    EXPECT_EQ(b.transition.GetDirection(), Forward);
}

TEST(Conditions, CountModSetsItsStartingModifierOnce) {
    Bench b;
    EXPECT_EQ(b.Evaluate(10, {-3, 0, 10}), kWait);
    EXPECT_EQ(b.modIndex.GetModifier(), -6);  // 3 black rows
    // Stands for a modifier that has moved on since the start. The same record is then evaluated
    // again: were its -3 rows applied a second time, the modifier would be back at -6 and the
    // answer would be wait, as before, instead of skip.
    b.modIndex.SetModifier(2);
    EXPECT_EQ(b.Evaluate(10, {-3, 0, 10}), kSkip);
}

TEST(Conditions, SmartPassFiresAtOnceOnAStoredLineSet) {
    Bench b;
    // Stores a line set for black only, with no rows on the page. The first evaluation can fire on
    // nothing but the stored set. The second differs in its fourth parameter, which turns it to
    // colour, where no set is stored.
    b.store->SetPlaneRange(0, 100, 200, 2);
    EXPECT_EQ(b.Evaluate(0, {10, 2, 2, 0, 0, 0, 0, 0, 0}), kFire);
    EXPECT_EQ(b.Evaluate(0, {10, 2, 2, 1, 0, 0, 0, 0, 0}), kWait);  // colour has none: wait for rows
}

TEST(Conditions, SmartPassFitsARunOfDataBeforeABlankGap) {
    Bench b;
    // Black data at page locations 100..139 after a blank top, then a long
    // blank gap.
    Page(b, 50, 20, 200, false);
    // Longest 60 rows, gap 20, lead 10, black, nothing printed before, no
    // limit, shortest 1 row, no clearance.
    EXPECT_EQ(b.Evaluate(0, {60, 20, 10, 0, 0, 0, 0, 0, 0}), kFire);
    // Firing also leaves the run it found in the store as the line set of black. 50 blank rows end
    // at location 99, and 20 rows of 2 locations reach from 100 to 139.
    const LineRange set = b.store->GetPlaneRange(0);
    EXPECT_EQ(set.first, 100);
    EXPECT_EQ(set.last, 139);
    // A run longer than the longest pass does not fit.
    Bench c;
    // A second bench is needed because the first now holds a stored line set and would fire at
    // once. Here the run is 80 rows against a longest pass of 60, so the condition skips.
    Page(c, 50, 80, 200, false);
    EXPECT_EQ(c.Evaluate(0, {60, 20, 10, 0, 0, 0, 0, 0, 0}), kSkip);
}

}  // namespace
