// The trackers against a plain per-row model, over seeded random sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/blnktrkr.h"
#include "zemvi_encap/swath_mgr/swathcut/combblnk.h"
#include "zemvi_encap/swath_mgr/swathcut/linetrkr.h"

namespace {

// Drives the blank, combined blank and line trackers with seeded random operations and checks them
// against models that keep one entry per row and work out runs from it. In the blank and line
// tests each changing operation is applied to tracker and model alike, then the whole state is
// compared and the test ends at the first round that differs. Both sides must therefore be changed
// in the same round, and the random picks must respect the trackers' page order. The combined test
// feeds three members first and compares once at the end, in both directions.
struct ModelRun {
    int first;
    int last;  // last row
};

// Blank rows as a set of row starts on a grid of `step`.
struct BlankModel {
    int step;
    // Only the presence of a key counts; the value is not read. The ordered keys let Runs() build
    // its result in page order in one walk.
    std::map<int, bool> rows;

    bool Covered(int pgLoc) const {
        // Rounds down to the grid for negative locations too: with step 4, -3 gives remainder 1
        // and row -4, where a plain % would give 0.
        const int row = pgLoc - ((pgLoc % step) + step) % step;
        return rows.count(row) != 0;
    }
    bool IsBlank(int first, int last) const {
        // Walks page locations, not rows, so windows may start and end inside a row.
        for (int x = first; x <= last; ++x)
            if (!Covered(x)) return false;
        return true;
    }
    std::vector<ModelRun> Runs() const {
        std::vector<ModelRun> runs;
        for (const auto& [row, unused] : rows) {
            // Rows one step apart belong together: with step 2, rows 0, 2 and 6 give the runs 0..2
            // and 6..6.
            if (!runs.empty() && runs.back().last + step == row) {
                runs.back().last = row;
            } else {
                runs.push_back({row, row});
            }
        }
        return runs;
    }
};

std::vector<ModelRun> RunsOf(const CBlankTracker& tracker) {
    std::vector<ModelRun> runs;
    // GetLastPgLoc gives the start of the run's last row, the same unit as ModelRun::last, not the
    // last location that row covers.
    for (const CBlankElement* r = tracker.Head(); r != nullptr; r = CBlankTracker::Next(r))
        runs.push_back({r->firstPgLoc, r->GetLastPgLoc(tracker.GetStep())});
    return runs;
}

void ExpectSameRuns(const CBlankTracker& tracker, const BlankModel& model) {
    const auto got = RunsOf(tracker);
    const auto want = model.Runs();
    // Ends only this helper, before the loop could index past the shorter list; the caller notices
    // through HasFailure().
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << "run " << i;
        EXPECT_EQ(got[i].last, want[i].last) << "run " << i;
    }
    EXPECT_EQ(tracker.GetRunCount(), want.size());
}

// Keeps adding blank runs in page order, with random gaps, at a random tail
// pace; the model is the set of blank rows.
class BlankFeeder {
public:
    // The tracker, model and generator are held by reference and must outlive the feeder. The
    // start must lie on the model's grid, because each later position is a whole number of steps
    // from it.
    BlankFeeder(CBlankTracker& tracker, BlankModel& model, std::mt19937& rng, int start)
        : tracker_(tracker), model_(model), rng_(rng), next_(start) {}

    void Step() {
        // Half of the picks leave no gap, so growing the tail run is tried as often as starting a
        // new one.
        const int gaps[] = {0, 0, 0, 1, 2, 5};
        const int gap = gaps[Pick(0, 5)];
        const int rows = Pick(0, 5);
        const int at = next_ + gap * model_.step;
        // Zero rows are passed on as well; the model then stays unchanged, so the tracker must
        // too.
        tracker_.AddBlank(at, rows);
        for (int i = 0; i < rows; ++i) model_.rows[at + i * model_.step] = true;
        // With step 2, next_ 10, gap 1 and 3 rows, the rows are 12, 14 and 16 and next_ becomes
        // 18. RemoveTail does not set it back, so after a removal even a gap of 0 leaves a hole
        // and starts a new run.
        if (rows > 0) next_ = at + rows * model_.step;
    }
    // Both bounds are inclusive. Feeder and test draw from the same generator, so one seed fixes
    // the whole sequence for a given standard library.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    int Next() const { return next_; }

private:
    CBlankTracker& tracker_;
    BlankModel& model_;
    std::mt19937& rng_;
    int next_;
};

class BlankTrackerModel : public testing::TestWithParam<std::tuple<int, unsigned>> {};

TEST_P(BlankTrackerModel, AgreesWithRowModel) {
    const auto [step, seed] = GetParam();
    AssertRecorder checks;
    std::mt19937 rng(seed);
    CBlankTracker tracker(3);
    tracker.Set(step);
    BlankModel model{step, {}};
    // Starting 40 rows below zero takes the sequence through negative locations and across zero.
    BlankFeeder feed(tracker, model, rng, -40 * step);

    for (int round = 0; round < 400; ++round) {
        // Half the rounds add rows. A 5 drawn while the model is empty falls through to the
        // queries, since there is no tail to take back.
        const int op = feed.Pick(0, 9);
        if (op <= 4) {
            feed.Step();
        } else if (op == 5 && !model.rows.empty()) {
            // Take back the exact tail rows, as the end of a page does.
            const ModelRun tail = model.Runs().back();
            // The count runs up to the whole tail run: with step 2 and tail 4..8 that is 3 rows,
            // and taking all 3 starts at 8 - 2 * 2 = 4.
            const int n = feed.Pick(1, (tail.last - tail.first) / step + 1);
            const int from = tail.last - (n - 1) * step;
            tracker.RemoveTail(from, n);
            for (int x = from; x <= tail.last; x += step) model.rows.erase(x);
        } else if (op == 6) {
            // The rows before the run before pgLoc go.
            const int p = feed.Next() - feed.Pick(0, 30) * step;
            const auto runs = model.Runs();
            std::optional<ModelRun> keep;
            // No run is kept if the first one starts behind p.
            if (!runs.empty() && runs[0].first <= p) {
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    // Picks the run in front of the first later run that reaches p, else the tail.
                    // With runs 0..4, 10..14 and 20..24, p = 17 keeps 10..14 and p = 12 keeps
                    // 0..4. Since p lies on the grid, comparing with the start of the last row is
                    // enough.
                    if (i + 1 == runs.size() || runs[i + 1].last >= p) {
                        keep = runs[i];
                        break;
                    }
                }
            }
            const CBlankElement* before = tracker.FindRunBefore(p);
            ASSERT_EQ(before != nullptr, keep.has_value()) << "pgLoc " << p;
            if (keep) {
                EXPECT_EQ(before->firstPgLoc, keep->first);
                tracker.DropBefore(p);
                // The keys are sorted, so the loop can stop at the first row of the kept run.
                for (auto it = model.rows.begin(); it != model.rows.end() && it->first < keep->first;)
                    it = model.rows.erase(it);
            }
        } else {
            // Queries over windows around the tail.
            const int a = feed.Next() - feed.Pick(-3, 40);
            const int b = a + feed.Pick(0, 3 * step);
            EXPECT_EQ(tracker.IsBlank(LineRange{3, a, b, step}), model.IsBlank(a, b) ? 1 : 0)
                << "[" << a << ", " << b << "]";
            int reached = 0;
            const int end = tracker.GetDataEndBeforeBlank(a, reached);
            // If no run reaches a, the data goes on to a itself and the flag is 1.
            int wantEnd = a;
            int wantReached = 1;
            for (const ModelRun& r : model.Runs()) {
                // The last row covers step locations: with step 4 and last row 8 the run reaches
                // 11.
                if (r.last + step - 1 >= a) {
                    // Inside a run the data ends right before it, in a gap at a: for a run 20..29,
                    // a = 25 gives 19 and a = 15 gives 15.
                    wantEnd = std::min(r.first - 1, a);
                    wantReached = 0;
                    break;
                }
            }
            EXPECT_EQ(end, wantEnd);
            EXPECT_EQ(reached, wantReached);
        }
        ExpectSameRuns(tracker, model);
        // Stops at the first difference; later rounds would only repeat its consequences.
        if (testing::Test::HasFailure()) FAIL() << "round " << round;
    }
    // The sequence holds only permitted calls, so not one check may have fired. front() is
    // evaluated only on failure, when the list has an entry.
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

INSTANTIATE_TEST_SUITE_P(Seeds, BlankTrackerModel,
                         testing::Combine(testing::Values(1, 2, 4), testing::Values(1u, 7u, 42u, 1234u)));

// Combined trackers hold exactly the rows blank in all members, whatever
// order and pace the members receive their rows in.
TEST(CombinedBlankTrackerModel, HoldsOnlyRowsBlankInAllMembers) {
    // All offsets are multiples of the step used below, so the members' rows share one grid. The
    // sets cover different, equal, negative and partly equal offsets.
    const std::vector<std::vector<int>> offsetSets = {{0, 4, 8}, {8, 8, 8}, {0, 0, 0}, {-4, 0, 6}, {0, 2, 0}};
    for (const auto& offsets : offsetSets) {
        for (unsigned seed : {3u, 11u, 99u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " offsets " << offsets[0] << "," << offsets[1]
                                            << "," << offsets[2]);
            AssertRecorder checks;
            std::mt19937 rng(seed);
            const int step = 2;
            // The trackers are held by pointer so that the addresses in memberPtrs stay valid
            // while this vector grows.
            std::vector<std::unique_ptr<CBlankTracker>> members;
            std::vector<BlankModel> models;
            std::vector<const CBlankTracker*> memberPtrs;
            for (int i = 0; i < 3; ++i) {
                members.push_back(std::make_unique<CBlankTracker>(3 + i));
                members.back()->Set(step);
                models.push_back(BlankModel{step, {}});
                memberPtrs.push_back(members.back().get());
            }
            CBlankTracker combined(2);
            combined.Set(step);
            CCombinedBlankTracker all(combined, memberPtrs);

            // Each row time every member receives one row, blank or not, at
            // its own offset; the combined tracker follows over the band.
            const int lo = *std::min_element(offsets.begin(), offsets.end());
            const int hi = *std::max_element(offsets.begin(), offsets.end());
            const int end = 400;
            for (int position = 0; position < end; position += step) {
                bool anyData = false;
                for (int i = 0; i < 3; ++i) {
                    // A row is blank with a chance of 7 in 10, so rows blank in all three members
                    // and rows with data in some both turn up often.
                    if (std::uniform_int_distribution<int>(0, 9)(rng) < 7) {
                        // The same row reaches the members at different times: with offsets 0 and
                        // 8, row 8 comes to the second at position 0 and to the first at position
                        // 8.
                        members[i]->AddBlank(position + offsets[i], 1);
                        models[i].rows[position + offsets[i]] = true;
                    } else {
                        anyData = true;
                    }
                }
                // Called after every member has its row for this position. The last argument is
                // true only if all three rows were blank.
                all.Update(position, lo, hi - lo, step, !anyData);
            }
            // Rows every member has received by now are settled.
            BlankModel want{step, {}};
            // The last position is end - step, so the member with the lowest offset ends at end -
            // step + lo: with offsets -4, 0 and 6 that is row 394. Rows before a member's first
            // one are not covered in it and so are not expected.
            for (int row = lo - lo % step; row <= end - step + lo; ++row) {
                if (models[0].Covered(row) && models[1].Covered(row) && models[2].Covered(row) &&
                    row % step == 0)
                    want.rows[row] = true;
            }
            // One direction: each row blank in all members must be in the combined tracker over
            // its full height.
            for (const auto& [row, unused] : want.rows)
                EXPECT_EQ(combined.IsBlank(LineRange{2, row, row + step - 1, step}), 1) << row;
            // The other direction: the combined tracker may hold no further row, not even one past
            // the settled range.
            for (const ModelRun& r : RunsOf(combined)) {
                for (int row = r.first; row <= r.last; row += step)
                    EXPECT_TRUE(want.rows.count(row) != 0) << "combined holds " << row;
            }
            EXPECT_TRUE(checks.Messages().empty());
        }
    }
}

// ----- line tracker -----

struct LineRow {
    // Stored, not derived from gaps as for blank rows, because a pass can split a run between two
    // adjacent rows.
    bool runStart = false;
    int passes = 0;
    // 255 stands until the first pass sets a division.
    int division = 255;
    // Becomes 1 when a pass is taken back; the next first pass then keeps the old division.
    int moved = 0;
    int swept = 0;
};

struct LineModel {
    int step;
    std::map<int, LineRow> rows;
    std::optional<int> printCursor;  // first row of the print cursor's run
    std::optional<int> sweepCursor;  // first row of the sweep cursor's run

    // Rows and runs from the sweep cursor on, where the searches start.
    bool Unswept(int pgLoc) const { return sweepCursor.has_value() && pgLoc >= *sweepCursor; }

    std::vector<ModelRun> Runs() const {
        std::vector<ModelRun> runs;
        for (const auto& [pgLoc, row] : rows) {
            // Rows 0, 2, 4 and 6 with starts at 0 and 4 give the runs 0..2 and 4..6 although
            // nothing lies between them.
            if (row.runStart || runs.empty()) {
                runs.push_back({pgLoc, pgLoc});
            } else {
                runs.back().last = pgLoc;
            }
        }
        return runs;
    }
};

void ExpectSameLines(const CLineTracker& tracker, const LineModel& model) {
    std::map<int, LineRow> got;
    const int step = tracker.GetPgLocsPerIR();
    for (const CLineTrackerElement* r = tracker.Head(); r != nullptr; r = CLineTracker::Next(r)) {
        // Spreads each run over its rows, so that state shared by a run is compared row by row and
        // a wrong split shows at the exact row.
        for (int i = r->firstIndex; i <= r->lastIndex; ++i) {
            got[r->PgLocOfIndex(i, step)] =
                LineRow{i == r->firstIndex, r->passes, r->division, r->moved, static_cast<int>(r->state)};
        }
    }
    // Equal sizes together with each model row being found below mean that both sides hold the
    // same rows.
    ASSERT_EQ(got.size(), model.rows.size());
    for (const auto& [pgLoc, row] : model.rows) {
        ASSERT_EQ(got.count(pgLoc), 1u) << pgLoc;
        const LineRow& g = got[pgLoc];
        EXPECT_EQ(g.runStart, row.runStart) << pgLoc;
        EXPECT_EQ(g.passes, row.passes) << pgLoc;
        EXPECT_EQ(g.division, row.division) << pgLoc;
        EXPECT_EQ(g.moved, row.moved) << pgLoc;
        EXPECT_EQ(g.swept, row.swept) << pgLoc;
    }
    int found = 0;
    const int first = tracker.GetFirstDataPgLoc(found);
    EXPECT_EQ(found, model.printCursor.has_value() ? 1 : 0);
    if (model.printCursor) {
        EXPECT_EQ(first, *model.printCursor);
    }
    const int unswept = tracker.GetFirstUnsweptPgLoc(found);
    EXPECT_EQ(found, model.sweepCursor.has_value() ? 1 : 0);
    // Without a sweep cursor the returned location must be 0; for the print cursor the location is
    // compared only if there is one.
    EXPECT_EQ(unswept, model.sweepCursor.value_or(0));
}

// The first run start after `pgLoc`, or none.
std::optional<int> RunStartAfter(const LineModel& model, std::optional<int> pgLoc) {
    // The map is in page order, so the first match is the nearest one. Without a pgLoc the result
    // is the first run start of all.
    for (const auto& [at, row] : model.rows) {
        if (row.runStart && (!pgLoc || at > *pgLoc)) return at;
    }
    return std::nullopt;
}

class LineTrackerModel : public testing::TestWithParam<std::tuple<int, unsigned>> {};

TEST_P(LineTrackerModel, AgreesWithRowModel) {
    const auto [step, seed] = GetParam();
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CLineTracker tracker(1);
    tracker.SetPgLocsPerIR(step);
    tracker.SetDivisions(4);
    LineModel model{step, {}, {}, {}};
    int next = 0;

    for (int round = 0; round < 300; ++round) {
        // An operation whose guard fails, such as a pass without a sweep cursor, does nothing, and
        // the round only compares.
        const int op = pick(0, 11);
        // A snapshot from before the operation; the branches below use it even after they have
        // changed the model.
        const auto runs = model.Runs();
        if (op <= 4) {
            // A row of data, directly behind the last one or after a gap.
            const int at = next + (pick(0, 3) == 0 ? pick(1, 3) * step : 0);
            tracker.AddLine(1, at);
            // Being adjacent is not enough: with step 2 and last row 8, row 10 joins the run only
            // while a print cursor exists, otherwise it starts a new run.
            const bool merges = !model.rows.empty() && model.rows.rbegin()->first == at - step &&
                                model.printCursor.has_value();
            // A row that extends the tail run shares the run's pass state.
            LineRow row{true, 0, 255, 0, 0};
            if (merges) {
                row = model.rows.rbegin()->second;
                // The copied row may itself be the first of its run.
                row.runStart = false;
            }
            model.rows[at] = row;
            // A new run sets a cursor only where there is none; a merged row leaves both as they
            // are, even an unset sweep cursor.
            if (!merges && !model.printCursor) model.printCursor = at;
            if (!merges && !model.sweepCursor) model.sweepCursor = at;
            next = at + step;
        } else if (op <= 6 && model.sweepCursor) {
            // A pass over a window from an unswept run start to some later row.
            std::vector<int> starts;
            // The sweep cursor stands on the start of an existing run, so starts holds at least
            // one entry and the pick below has a valid range.
            for (const ModelRun& r : runs)
                if (model.Unswept(r.first)) starts.push_back(r.first);
            const auto startIt = model.rows.find(starts[static_cast<std::size_t>(pick(0, static_cast<int>(starts.size()) - 1))]);
            auto endIt = startIt;
            for (int k = pick(0, 6); k > 0 && std::next(endIt) != model.rows.end(); --k) ++endIt;
            const int a = startIt->first;
            // The window may end anywhere inside its last row, which still gets the pass as a
            // whole.
            const int b = endIt->first + pick(0, step - 1);
            const int division = pick(0, 3);
            tracker.AddPass(LineRange{1, a, b, step}, static_cast<std::uint8_t>(division));
            // Split behind the row holding b, then every row of the window.
            auto after = std::next(endIt);
            // The split comes before the passes are counted, so the run behind the window keeps
            // the old count: rows 0..8 with 1 pass and a window to row 4 become 0..4 with 2 and
            // 6..8 with 1.
            if (after != model.rows.end() && !after->second.runStart) {
                after->second.runStart = true;
                after->second.passes = endIt->second.passes;
                after->second.division = endIt->second.division;
                after->second.moved = endIt->second.moved;
            }
            for (auto it = startIt; it != std::next(endIt); ++it) {
                LineRow& row = it->second;
                // Only a first pass sets the division, and not for a run whose pass was taken
                // back; further passes just count.
                if (row.passes == 0) {
                    row.passes = 1;
                    if (row.moved == 0) row.division = division;
                } else {
                    ++row.passes;
                }
            }
            // The search for the next unprinted run begins behind the window. Unprinted runs in
            // front of it are not found again: after a pass over only the last run there is no
            // print cursor.
            model.printCursor.reset();
            for (auto it = std::next(endIt); it != model.rows.end(); ++it) {
                if (it->second.runStart && it->second.passes == 0) {
                    model.printCursor = it->first;
                    break;
                }
            }
        } else if (op == 7 && !runs.empty()) {
            // Take back the pass of a run that has exactly one.
            for (const ModelRun& r : runs) {
                if (model.rows[r.first].passes != 1) continue;
                tracker.TakeBackPass(LineRange{1, r.first, r.last, step});
                for (int x = r.first; x <= r.last; x += step) {
                    // Division and cursors stay as they are; in particular the print cursor does
                    // not return to this run.
                    model.rows[x].passes = 0;
                    model.rows[x].moved = 1;
                }
                break;
            }
        } else if (op == 8 && !runs.empty()) {
            // Free the head runs up to a run end.
            const ModelRun upTo = runs[static_cast<std::size_t>(pick(0, static_cast<int>(runs.size()) - 1))];
            // Runs that were not swept are reported but still freed, so the messages are collected
            // here and not checked.
            AssertRecorder unsweptIsExpected;
            // The window ends inside the last row of a run, so it takes whole runs and cuts none.
            tracker.FreeLines(LineRange{1, runs[0].first, upTo.last + pick(0, step - 1), step});
            model.rows.erase(model.rows.begin(), model.rows.upper_bound(upTo.last));
            // A cursor on a freed run moves to the run behind it.
            for (std::optional<int>* cursor : {&model.printCursor, &model.sweepCursor}) {
                // The rows are already erased, so this finds the first run left, whatever its
                // number of passes.
                if (*cursor && **cursor <= upTo.last) *cursor = RunStartAfter(model, std::nullopt);
            }
        } else if (op == 9 && !runs.empty()) {
            // Mark the runs printed `passes` times from about a window's start.
            const int passes = pick(1, 2);
            // A step twice that of the rows also shifts the start comparison below, by 2 instead
            // of 1.
            const int inStep = step * pick(1, 2);
            const int inFirst = runs[static_cast<std::size_t>(pick(0, static_cast<int>(runs.size()) - 1))].first +
                                pick(-step, step);
            const int inLast = inFirst + pick(0, 8) * step;
            LineRange out{1, 0, -1, inStep};
            AssertRecorder overPrintedIsReported;
            tracker.MarkSwept(LineRange{1, inFirst, inLast, inStep}, out, passes);
            auto passesOf = [&](const ModelRun& r) { return model.rows[r.first].passes; };
            LineRange want{1, 0, -1, inStep};
            std::size_t k = 0;
            // The first run of the list decides, even if the window starts far behind it: with
            // fewer passes than asked nothing is marked. Otherwise runs are skipped until first +
            // inStep / step reaches inFirst, so a run at 6 still counts for inFirst 7 at equal
            // steps, and then until one has exactly the asked passes.
            if (passesOf(runs[0]) >= passes) {
                while (k < runs.size() && runs[k].first + inStep / step < inFirst) ++k;
                while (k < runs.size() && passesOf(runs[k]) != passes) ++k;
            } else {
                k = runs.size() + 1;  // nothing to mark
            }
            if (k < runs.size()) {
                bool marked = false;
                // After the exact match at the start, runs with more passes are taken too, and
                // gaps do not stop the walk. A run must end within the window to be marked; one
                // that reaches past it is left whole.
                for (; k < runs.size() && passesOf(runs[k]) >= passes && runs[k].last <= inLast + inStep - 1; ++k) {
                    for (int x = runs[k].first; x <= runs[k].last; x += step) model.rows[x].swept = 1;
                    if (!marked) want.first = runs[k].first;
                    want.last = runs[k].last;
                    marked = true;
                }
                if (k == runs.size()) {
                    // The walk went through the last run, so there is nothing left to sweep.
                    model.sweepCursor.reset();
                } else if (marked && model.sweepCursor && *model.sweepCursor < runs[k].first) {
                    // Moves only forward, so marking runs in front of the cursor does not take it
                    // back.
                    model.sweepCursor = runs[k].first;
                }
            }
            EXPECT_EQ(out, want) << inFirst << ".." << inLast << " step " << inStep << " passes " << passes;
        } else if (op == 10) {
            // Run ends and run starts seen from the cursors.
            const int a = runs.empty() || pick(0, 1) == 0
                              ? next - pick(-2, 30)
                              : runs[static_cast<std::size_t>(pick(0, static_cast<int>(runs.size()) - 1))].first;
            std::optional<ModelRun> holder;
            bool starts = false;
            for (const ModelRun& r : runs) {
                // The last match wins: for a location in a gap that is the run before the gap.
                if (model.Unswept(r.first) && r.first <= a) holder = r;
                // Run starts are looked up from the print cursor on, run ends from the sweep
                // cursor on, so a printed run can have an end but not count as a start.
                starts = starts || (model.printCursor && r.first >= *model.printCursor && r.first == a);
            }
            int found = -1;
            const int end = tracker.GetRunEnd(a, found);
            EXPECT_EQ(found, holder ? 1 : 0) << a;
            EXPECT_EQ(end, holder ? holder->last : a) << a;
            EXPECT_EQ(tracker.HasRunStartingAt(a), starts ? 1 : 0) << a;
        } else if (op == 11) {
            // Queries: covering and the first data at or after a place.
            const int a = next - pick(-2, 30);
            const int b = a + pick(0, 2 * step);
            bool covered = false;
            // Each row covers step locations: with step 4, row 8 is touched by a window 11..12.
            for (const auto& [pgLoc, row] : model.rows)
                covered = covered || (model.Unswept(pgLoc) && pgLoc <= b && pgLoc + step - 1 >= a);
            EXPECT_EQ(tracker.IsCovered(LineRange{1, a, b, 1}), covered ? 1 : 0);
            // A window coarser than the rows is covered only by a run that
            // starts on its grid.
            bool onGrid = false;
            // With step 2 and a window 4..8 of step 4, a run starting at 8 counts, but one
            // starting at 6, or at 0 and running through the window, does not.
            for (const ModelRun& r : runs)
                onGrid = onGrid || (model.Unswept(r.first) && r.first >= a && r.first <= b && (r.first - a) % (2 * step) == 0);
            EXPECT_EQ(tracker.IsCovered(LineRange{1, a, b, 2 * step}), onGrid ? 1 : 0);
            int found = 0;
            const int at = tracker.GetDataAtOrAfter(a, found);
            std::optional<int> want;
            for (const ModelRun& r : runs) {
                // Compares with the start of the last row: with step 4 and a run 0..8, a = 9 goes
                // on to the next run, while a = 5 is returned as it is, off the grid.
                if (model.Unswept(r.first) && r.last >= a) {
                    want = std::max(a, r.first);
                    break;
                }
            }
            EXPECT_EQ(found, want.has_value() ? 1 : 0);
            if (want) {
                EXPECT_EQ(at, *want);
            }
        }
        ExpectSameLines(tracker, model);
        if (testing::Test::HasFailure()) FAIL() << "round " << round;
    }
    AssertRecorder leftovers;  // the tracker reports rows never printed
    // Empties the tracker before it goes out of scope. The bounds lie far outside the data: 300
    // rounds add at most 4 steps of 4 locations each, up to 4800.
    tracker.FreeLines(LineRange{1, -1000000, 1000000, step});
}

INSTANTIATE_TEST_SUITE_P(Seeds, LineTrackerModel,
                         testing::Combine(testing::Values(1, 2, 4), testing::Values(5u, 17u, 2024u)));

}  // namespace
