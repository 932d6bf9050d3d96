// Hand-made cases for the rules of the trackers that the random model does
// not reach: sentinels, division bookkeeping, window searches.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/blnktrkr.h"
#include "zemvi_encap/swath_mgr/swathcut/linetrkr.h"

namespace {

TEST(LineRange, CountRoundsUpAndIsZeroWhenEmpty) {
    struct Case {
        LineRange range;
        int count;
    };
    const Case cases[] = {
        {{6, 0, 9, 4}, 3}, {{6, 5, 4, 1}, 0}, {{6, 0, 7, 2}, 4}, {{6, 0, 0, 1}, 1}, {{6, -8, -1, 8}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.range.GetCount(), c.count) << c.range.first << ".." << c.range.last;

    AssertRecorder checks;
    EXPECT_EQ((LineRange{6, 0, 9, 0}.GetCount()), 0);  // a zero step cannot count
    EXPECT_FALSE(checks.Messages().empty());
}

TEST(TrackerElement, IndexAtAndItsChecks) {
    struct Case {
        int step;
        int pgLoc;
        int index;
        const char* check;
    };
    const Case cases[] = {
        {1, 2, 5, nullptr}, {2, 6, 6, nullptr}, {4, 11, 5, nullptr}, {8, 8, 4, nullptr},
        {3, 6, 5, "untested"}, {2, -2, 2, "not in range!"}, {2, 20, 13, "not in range"},
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        const CTrackerElement run(0, 3, 6);  // rows with indexes 3..6 from page location 0
        EXPECT_EQ(run.IndexAt(c.pgLoc, c.step), c.index) << "step " << c.step;
        if (c.check == nullptr) {
            EXPECT_TRUE(checks.Messages().empty());
        } else {
            EXPECT_TRUE(checks.Fired(c.check)) << c.check;
        }
    }
    AssertRecorder checks;
    EXPECT_EQ(CTrackerElement(0, 3, 6).IndexAt(5, 0), 3);  // no division by a zero step
}

TEST(LineTrackerElement, MaskRowCases) {
    struct Case {
        int passes;
        int division;
        int moved;
        int a, b, c;
        int row;
        bool confusing;
    };
    const Case cases[] = {
        {0, 2, 0, 4, 1, 1, 2, false}, {3, 2, 0, 4, 1, 1, 1, false}, {3, 2, 1, 4, 1, 1, 2, false},
        {3, 255, 0, 4, 1, 1, 0, false}, {3, 2, 0, 4, 2, 1, 3, true}, {4, 1, 0, 4, 2, 2, 2, false},
        {5, 2, 0, 0, 1, 1, 0, false},  // no divisions: no mask cycle, no division by zero
        {5, 2, 0, 4, 1, 0, 3, false},  // a store value of 0 counts as 1
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        CLineTrackerElement run(0, 1);
        run.passes = static_cast<std::uint16_t>(c.passes);
        run.division = static_cast<std::uint8_t>(c.division);
        run.moved = static_cast<std::uint8_t>(c.moved);
        EXPECT_EQ(run.MaskRow(c.a, c.b, c.c), c.row) << "passes " << c.passes << " b " << c.b;
        EXPECT_EQ(checks.Fired("Confusing number of passes so far"), c.confusing);
    }
}

TEST(LineTrackerElement, PassesFixDivisionUnlessMoved) {
    AssertRecorder checks;
    CLineTrackerElement run(0, 1);
    run.AddPass(2);
    EXPECT_EQ(run.division, 2);
    run.TakeBackPass();
    EXPECT_EQ(run.passes, 0);
    EXPECT_EQ(run.moved, 1);
    run.AddPass(3);  // the taken-back run keeps its division and is shifted instead
    EXPECT_EQ(run.division, 2);
    EXPECT_EQ(run.MaskRow(4, 1, 1), (1 + 2 + 1) % 4);
    EXPECT_TRUE(checks.Messages().empty());

    CLineTrackerElement fresh(0, 1);
    fresh.TakeBackPass();  // nothing to take back: the count stays at 0
    EXPECT_TRUE(checks.Fired("should be 1!"));
    EXPECT_EQ(fresh.passes, 0);
}

std::vector<std::pair<int, int>> Runs(const CBlankTracker& t) {
    std::vector<std::pair<int, int>> out;
    for (const CBlankElement* r = t.Head(); r != nullptr; r = CBlankTracker::Next(r))
        out.emplace_back(r->firstPgLoc, r->GetLastPgLoc(t.GetStep()));
    return out;
}

using RunVec = std::vector<std::pair<int, int>>;

TEST(BlankTracker, RowsMergeOnlyDirectlyBehindTheTail) {
    AssertRecorder checks;
    CBlankTracker t(1);
    t.Set(2);
    t.AddBlank(0, 2);   // rows 0, 2
    t.AddBlank(4, 1);   // directly behind: grows
    t.AddBlank(8, 1);   // one row's gap: new run
    t.AddBlank(11, 1);  // off the grid right behind row 8: its own run
    EXPECT_EQ(Runs(t), (RunVec{{0, 4}, {8, 8}, {11, 11}}));
    EXPECT_TRUE(checks.Messages().empty());

    // The run at 11 touches the cover of row 8 but was not merged: no single
    // run covers both.
    EXPECT_EQ(t.IsBlank(LineRange{1, 8, 12, 2}), 0);
    EXPECT_EQ(t.IsBlank(LineRange{1, 0, 5, 2}), 1);

    t.AddBlank(6, 1);  // out of page order: refused, the list stays sorted
    EXPECT_TRUE(checks.Fired("the tail must end before pgLoc"));
    EXPECT_EQ(Runs(t), (RunVec{{0, 4}, {8, 8}, {11, 11}}));
}

TEST(BlankTracker, FindRunBeforeAndDropBefore) {
    CBlankTracker t(1);
    t.Set(1);
    t.AddBlank(0, 5);   // 0..4
    t.AddBlank(10, 5);  // 10..14
    t.AddBlank(20, 5);  // 20..24
    EXPECT_EQ(t.FindRunBefore(-1), nullptr);
    EXPECT_EQ(t.FindRunBefore(2)->firstPgLoc, 0);   // the head reaches it itself
    EXPECT_EQ(t.FindRunBefore(12)->firstPgLoc, 0);  // inside the second run: the first
    EXPECT_EQ(t.FindRunBefore(17)->firstPgLoc, 10); // in the gap before the third
    EXPECT_EQ(t.FindRunBefore(99)->firstPgLoc, 20); // past the end: the tail

    t.DropBefore(17);  // keeps the run before the one that reaches 17
    EXPECT_EQ(Runs(t), (RunVec{{10, 14}, {20, 24}}));
}

TEST(BlankTracker, RemoveTailTakesBackOnlyTheExactTailRows) {
    AssertRecorder checks;
    CBlankTracker t(1);
    t.Set(2);
    t.AddBlank(0, 3);  // 0, 2, 4
    t.AddBlank(8, 3);  // 8, 10, 12
    t.RemoveTail(10, 2);
    EXPECT_EQ(Runs(t), (RunVec{{0, 4}, {8, 8}}));
    t.RemoveTail(8, 1);
    EXPECT_EQ(Runs(t), (RunVec{{0, 4}}));
    EXPECT_TRUE(checks.Messages().empty());

    t.RemoveTail(2, 1);  // not the tail's last row
    t.RemoveTail(-2, 4);  // more rows than the tail run holds
    EXPECT_EQ(Runs(t), (RunVec{{0, 4}}));
    EXPECT_TRUE(checks.Fired("doh"));
    EXPECT_TRUE(checks.Fired("not deleting last element"));
}

TEST(BlankTracker, DataEndAndClip) {
    CBlankTracker t(1);
    t.Set(1);
    t.AddBlank(0, 10);   // 0..9
    t.AddBlank(20, 10);  // 20..29
    int reached = 0;
    EXPECT_EQ(t.GetDataEndBeforeBlank(15, reached), 15);  // the run at 20 reaches 15: data ends at min(19, 15)
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(t.GetDataEndBeforeBlank(40, reached), 40);
    EXPECT_EQ(reached, 1);

    LineRange out{1, 0, -1, 1};
    t.ClipWindow(LineRange{1, 12, 40, 1}, out);  // starts in a gap: the next run
    EXPECT_EQ(out, (LineRange{1, 20, 29, 1}));
    t.ClipWindow(LineRange{1, 22, 25, 1}, out);
    EXPECT_EQ(out, (LineRange{1, 20, 25, 1}));
}

// Blank runs 0..9, 20..29 and 40..100 around data 10..19 and 30..39.
class BlankWindow : public testing::Test {
protected:
    void SetUp() override {
        t.Set(1);
        t.AddBlank(0, 10);
        t.AddBlank(20, 10);
        t.AddBlank(40, 61);
    }
    CBlankTracker t{0};
};

TEST_F(BlankWindow, EndsBeforeTheLastSuitableRunInReach) {
    struct Case {
        int minLength, minGap, rows, toEnd, limit;
        int result, last;
    };
    const Case cases[] = {
        {5, 0, 50, 0, 100, 1, 39},   // reaches the run at 40
        {5, 0, 25, 0, 100, 1, 19},   // only the run at 20 is in reach
        {15, 0, 50, 0, 100, 1, 39},  // the run at 20 is too short, 40 fits
        {5, 25, 50, 0, 100, 1, 39},  // the gap from row 9 must be 25: 40 qualifies
        {5, 35, 50, 0, 100, 0, -1},  // nothing that far
        {70, 0, 50, 0, 100, 0, -1},  // nothing that long
        {5, 0, 200, 1, 100, 1, 100}, // at the page end the window reaches the limit
        {5, 95, 200, 1, 100, 0, -1}, // ... unless it is shorter than the gap asks
    };
    for (const Case& c : cases) {
        LineRange w{0, 10, 60, 1};
        EXPECT_EQ(t.FindBlankWindow(w, c.minLength, c.minGap, c.rows, c.toEnd, c.limit), c.result)
            << c.minLength << "/" << c.minGap << "/" << c.rows;
        EXPECT_EQ(w.last, c.last);
        if (c.result == 0) {
            EXPECT_EQ(w.first, 0);
        }
    }
}

TEST_F(BlankWindow, FindBlankAfterNeedsALongEnoughGapAndARunStart) {
    const std::set<int> runStarts = {10, 30, 101};
    auto hasLine = [&](int x) { return runStarts.count(x) != 0 ? 1 : 0; };
    struct Case {
        int pgLoc, minLength;
        std::optional<int> after;
        int result, found;
    };
    const Case cases[] = {
        {5, 5, {}, 10, 1}, {11, 5, {}, 30, 1}, {11, 15, {}, 101, 1},
        {31, 5, {}, 101, 1}, {11, 5, 35, 101, 1}, {11, 5, 45, -9999, 0},
    };
    for (const Case& c : cases) {
        int found = -1;
        EXPECT_EQ(t.FindBlankAfter(c.pgLoc, c.minLength, c.after, hasLine, found), c.result) << c.pgLoc;
        EXPECT_EQ(found, c.found);
    }
    CBlankTracker empty(0);
    empty.Set(1);
    int found = -1;
    EXPECT_EQ(empty.FindBlankAfter(0, 1, {}, hasLine, found), -9999);
    EXPECT_EQ(found, 0);
}

// ----- line tracker -----

std::vector<std::tuple<int, int, int>> Lines(const CLineTracker& t) {
    std::vector<std::tuple<int, int, int>> out;  // first, last row, passes
    for (const CLineTrackerElement* r = t.Head(); r != nullptr; r = CLineTracker::Next(r))
        out.emplace_back(r->firstPgLoc, r->GetLastPgLoc(t.GetPgLocsPerIR()), r->passes);
    return out;
}
using LineVec = std::vector<std::tuple<int, int, int>>;

CLineTracker& Feed(CLineTracker& t, std::initializer_list<int> rows) {
    for (int r : rows) t.AddLine(1, r);
    return t;
}

// A plane-0 tracker of the given step with a data row at each of `rows`.
struct FedTracker : CLineTracker {
    FedTracker(std::int32_t step, std::initializer_list<int> rows) : CLineTracker(0) {
        SetPgLocsPerIR(step);
        Feed(*this, rows);
    }
};

TEST(LineTracker, CoarseWindowSplitsRowsAndPassesOnlyItsGrid) {
    AssertRecorder checks;
    FedTracker t(1, {0, 1, 2, 3, 4, 5});
    t.AddPass(LineRange{0, 0, 3, 2}, 1);  // rows 0 and 2
    EXPECT_EQ(Lines(t), (LineVec{{0, 0, 1}, {1, 1, 0}, {2, 2, 1}, {3, 3, 0}, {4, 5, 0}}));
    int found = 0;
    EXPECT_EQ(t.GetFirstDataPgLoc(found), 4);  // the print cursor skips the window
    EXPECT_EQ(t.IsCovered(LineRange{0, 1, 3, 2}), 1);
    EXPECT_EQ(t.IsCovered(LineRange{0, 5, 5, 2}), 0);  // on the grid of 5: no run starts there
    EXPECT_TRUE(checks.Messages().empty());
}

TEST(LineTracker, FinePassSplitsBehindTheWindowAndKeepsPasses) {
    FedTracker t(2, {0, 2, 4, 6, 8});
    t.AddPass(LineRange{0, 0, 9, 2}, 0);
    t.AddPass(LineRange{0, 0, 5, 2}, 0);  // split behind row 4
    EXPECT_EQ(Lines(t), (LineVec{{0, 4, 2}, {6, 8, 1}}));
}

TEST(LineTracker, ContiguousRowAfterEverythingPassedStartsARun) {
    FedTracker t(1, {0, 1});
    t.AddPass(LineRange{0, 0, 1, 1}, 0);
    Feed(t, {2});
    EXPECT_EQ(Lines(t), (LineVec{{0, 1, 1}, {2, 2, 0}}));
}

TEST(LineTracker, MarkSweptStartsAtTheShiftedFirstRun) {
    struct Case {
        int inFirst, inStep;
        int outFirst, outLast;
    };
    // in.step / PgLocsPerIR is added to a run's first row before it is
    // compared with the window's first row.
    const Case cases[] = {{0, 1, 0, 3}, {2, 1, 6, 7}, {2, 2, 0, 3}, {7, 1, 6, 7}, {8, 1, -1, -1}};
    for (const Case& c : cases) {
        AssertRecorder checks;
        FedTracker t(1, {0, 1, 2, 3, 6, 7});
        t.AddPass(LineRange{0, 0, 7, 1}, 0);
        LineRange out{0, 0, -1, c.inStep};
        t.MarkSwept(LineRange{0, c.inFirst, 7, c.inStep}, out, 1);
        if (c.outFirst < 0) {
            EXPECT_TRUE(out.IsEmpty());
        } else {
            EXPECT_EQ(out.first, c.outFirst) << c.inFirst << "/" << c.inStep;
            EXPECT_EQ(out.last, 7);
        }
        t.FreeLines(LineRange{0, 0, 7, 1});
    }
}

TEST(LineTracker, MarkSweptStopsAtRowsNotFullyPrinted) {
    AssertRecorder checks;
    FedTracker t(1, {0, 1, 2, 3});
    t.AddPass(LineRange{0, 0, 3, 1}, 0);
    t.AddPass(LineRange{0, 0, 1, 1}, 0);
    LineRange out{0, 0, -1, 1};
    t.MarkSwept(LineRange{0, 0, 3, 1}, out, 2);
    EXPECT_EQ(out, (LineRange{0, 0, 1, 1}));
    int found = 0;
    EXPECT_EQ(t.GetFirstUnsweptPgLoc(found), 2);
    EXPECT_EQ(found, 1);

    t.FreeLines(LineRange{0, 0, 1, 1});
    EXPECT_EQ(Lines(t), (LineVec{{2, 3, 1}}));
    EXPECT_TRUE(checks.Messages().empty());
    t.FreeLines(LineRange{0, 2, 3, 1});
}

TEST(LineTracker, FreeLinesKeepsARunTheWindowEndsIn) {
    AssertRecorder checks;
    FedTracker t(1, {0, 1, 2, 3});
    t.FreeLines(LineRange{0, 0, 2, 1});
    EXPECT_EQ(Lines(t), (LineVec{{0, 3, 0}}));
    t.FreeLines(LineRange{0, 0, -1, 1});  // an empty window frees nothing
    EXPECT_TRUE(checks.Fired("no lines to delete"));
    EXPECT_EQ(Lines(t), (LineVec{{0, 3, 0}}));
    t.FreeLines(LineRange{0, 0, 3, 1});  // never printed: reported, still freed
    EXPECT_TRUE(checks.Fired("element not swept yet, better be in safetycatch"));
    EXPECT_TRUE(Lines(t).empty());
    int found = 1;
    EXPECT_EQ(t.GetFirstDataPgLoc(found), -9999);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(t.GetFirstUnsweptPgLoc(found), 0);
}

TEST(LineTracker, OutOfOrderRowIsRefused) {
    AssertRecorder checks;
    FedTracker t(1, {4, 2});
    EXPECT_EQ(Lines(t), (LineVec{{4, 4, 0}}));
    EXPECT_TRUE(checks.Fired("the tail must end before pgLoc"));
    t.FreeLines(LineRange{0, 4, 4, 1});
}

TEST(LineTracker, DivisionsAndPassScaling) {
    FedTracker t(1, {0, 1, 5, 6});
    t.SetDivisions(4);
    t.AddPass(LineRange{0, 0, 6, 1}, 1);
    EXPECT_EQ(t.GetMaskRow(LineRange{0, 0, 6, 1}, 1, 1), (1 + 1) % 4);
    t.SetDivisionInRange(LineRange{0, 0, 6, 1}, 3);  // every run of the window
    for (const CLineTrackerElement* r = t.Head(); r != nullptr; r = CLineTracker::Next(r)) {
        EXPECT_EQ(r->division, 3);
    }
    t.ScalePasses(LineRange{0, 0, 6, 1}, 3, 1, 1);  // passes := 1 + 3 x passes / 1
    int moved = -1;
    EXPECT_EQ(t.GetPassesAndMoved(LineRange{0, 5, 6, 1}, moved), 4);
    EXPECT_EQ(moved, 0);

    AssertRecorder checks;
    EXPECT_EQ(t.GetMaskRow(LineRange{0, 10, 12, 1}, 1, 1), 0);
    EXPECT_TRUE(checks.Fired("Cannot find line tracker element, why are we sweeping?"));
    t.FreeLines(LineRange{0, 0, 6, 1});
}

TEST(LineTracker, PassScalingChangesOnlyTheRowsUnderTheWindow) {
    struct Case {
        int first, last;
        LineVec runs;  // first, last row, passes after halving
    };
    // One run of rows 0..14 (two page locations each) printed twice and
    // swept: splitting it for the window leaves every row swept.
    const Case cases[] = {
        {4, 8, {{0, 2, 2}, {4, 8, 1}, {10, 14, 2}}},
        {3, 9, {{0, 2, 2}, {4, 8, 1}, {10, 14, 2}}},  // ends inside a row: only whole rows from 4 to 8
        {-4, 5, {{0, 4, 1}, {6, 14, 2}}},
        {0, 14, {{0, 14, 1}}},
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        FedTracker t(2, {0, 2, 4, 6, 8, 10, 12, 14});
        t.AddPass(LineRange{0, 0, 14, 2}, 1);
        t.AddPass(LineRange{0, 0, 14, 2}, 1);
        LineRange swept{0, 0, -1, 2};
        t.MarkSwept(LineRange{0, 0, 14, 2}, swept, 2);
        t.ScalePasses(LineRange{0, c.first, c.last, 2}, 1, 2, 0);
        EXPECT_EQ(Lines(t), c.runs) << c.first << ".." << c.last;
        for (const CLineTrackerElement* r = t.Head(); r != nullptr; r = CLineTracker::Next(r)) {
            EXPECT_EQ(r->division, 1);
            EXPECT_EQ(r->state, 1u);
        }
        t.FreeLines(swept);
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

TEST(LineTracker, RunEndAndRunStarts) {
    FedTracker t(2, {0, 2, 4, 10, 12});
    int found = 0;
    EXPECT_EQ(t.GetRunEnd(2, found), 4);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(t.GetRunEnd(7, found), 4);  // in the gap: the run before
    EXPECT_EQ(found, 1);
    EXPECT_EQ(t.GetRunEnd(-5, found), -5);  // nothing at or before
    EXPECT_EQ(found, 0);
    EXPECT_EQ(t.HasRunStartingAt(10), 1);
    EXPECT_EQ(t.HasRunStartingAt(2), 0);
    AssertRecorder unswept;
    t.FreeLines(LineRange{0, 0, 13, 2});
}

}  // namespace
