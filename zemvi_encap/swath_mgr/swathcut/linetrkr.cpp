/*
 * Keeps the data rows of one plane as a list of runs in rising page location and follows each run
 * from arrival to release. AddLine appends rows at the tail, AddPass cuts runs at the window's end
 * and counts the pass, MarkSwept flags runs that have had their passes, and FreeLines removes them
 * from the head. Two cursors into the list divide the work: queries and passes start at the first
 * unswept run, and the print cursor marks where the next pass begins. The row step must be set
 * before runs are split, because the split position is computed by dividing by it.
 */
#include "zemvi_encap/swath_mgr/swathcut/linetrkr.h"

#include <algorithm>
#include <limits>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

// Only the first pass chooses the division; later passes just count, and the count stops at 65535
// instead of wrapping to 0, which would look like an unprinted run.
void CLineTrackerElement::AddPass(std::uint8_t newDivision) {
    if (passes == 0) {
        passes = 1;
        // A run whose pass was taken back keeps its division; the moved flag
        // shifts it instead.
        if (moved == 0) division = newDivision;
    } else if (passes < std::numeric_limits<std::uint16_t>::max()) {
        ++passes;
    }
}

void CLineTrackerElement::TakeBackPass() {
    ZASSERT(passes == 1, 0, "should be 1!");
    // The test keeps the unsigned count from wrapping below 0. As moved is a flag and not a
    // counter, taking back twice still shifts the mask row by one.
    if (passes > 0) --passes;
    moved = 1;
}

int CLineTrackerElement::MaskRow(int divisions, int passesPerRow, int storeValue) const {
    // Both values are divisors below, so anything under 1 counts as 1.
    if (passesPerRow <= 0) passesPerRow = 1;
    if (storeValue <= 0) storeValue = 1;
    ZASSERT(passes % passesPerRow == 0, 0, "Confusing number of passes so far");
    if (division == kNoDivision || divisions <= 0) return 0;
    // With 4 divisions, passes 4, passesPerRow 2, storeValue 1 and division 3, the run is 2 rows
    // into the cycle and gets (2 + 3) % 4 = 1; a set moved flag makes it 2.
    return ((passes / passesPerRow / storeValue) % divisions + division + moved) % divisions;
}

CLineTracker::~CLineTracker() {
    ZASSERT(runs_.Empty(), 0, "doh! we didn't print some data");
}

std::int32_t CLineTracker::GetPgLocsPerIR() const {
    ZASSERT(step_ != 0, 0, "didn't initialize PgLocsPerIR!!");
    return step_;
}

bool CLineTracker::OnGrid(const CTrackerElement* run, const LineRange& range) const {
    // The step is tested first so that a zero step is not used as a divisor. For a window from 100
    // with step 4, a run at 108 is on the grid and one at 110 is not.
    return range.step > 0 && (run->firstPgLoc - range.first) % range.step == 0;
}

bool CLineTracker::InRange(const CTrackerElement* run, const LineRange& range) const {
    // Only the run's last row decides. For a fine window 10 to 20, a run 5 to 12 is in range,
    // while a run 15 to 25 is not, although both overlap it.
    const std::int32_t last = LastRow(run);
    if (last < range.first || last > range.last) return false;
    return !IsCoarse(range) || OnGrid(run, range);
}

bool CLineTracker::Overlaps(const CTrackerElement* run, const LineRange& range) const {
    if (run->firstPgLoc > range.last || LastRow(run) < range.first) return false;
    return !IsCoarse(range) || OnGrid(run, range);
}

template <class Fn>
void CLineTracker::ForEachOverlapping(const LineRange& range, Fn fn) {
    // The runs are sorted, so the walk can stop at the first one that starts behind the window.
    for (CLineTrackerElement* run = runs_.Head(); run != nullptr && run->firstPgLoc <= range.last; run = Next(run)) {
        if (Overlaps(run, range)) fn(*run);
    }
}

const CLineTrackerElement* CLineTracker::FindFirstInRange(const LineRange& range) const {
    for (const CLineTrackerElement* run = runs_.Head(); run != nullptr && run->firstPgLoc <= range.last;
         run = Next(run)) {
        if (Overlaps(run, range)) return run;
    }
    return nullptr;
}

void CLineTracker::AddLine(std::int32_t rowIndex, std::int32_t pgLoc) {
    CLineTrackerElement* tail = runs_.Tail();
    if (tail != nullptr) {
        // Rows must arrive in rising order; one that falls on or before the tail's end is reported
        // and dropped, which keeps the list sorted for the walks that stop early.
        if (pgLoc <= LastRow(tail)) {
            ZASSERT(false, 0, "the tail must end before pgLoc");
            return;
        }
        // A row exactly one step behind the tail lengthens it: with step 2 and a tail ending at
        // 10, row 12 joins and row 14 starts a new run. A null print cursor means no run awaits
        // its first pass, so the row must not join a tail that already carries passes.
        if (printCursor_ != nullptr && LastRow(tail) == pgLoc - step_) {
            ++tail->lastIndex;
            return;
        }
    }
    auto* run = new CLineTrackerElement(pgLoc, rowIndex);
    runs_.Append(run);
    // A null cursor means nothing was outstanding, so the new run becomes the first one; a cursor
    // already set points further forward in the list and stays.
    if (printCursor_ == nullptr) printCursor_ = run;
    if (sweepCursor_ == nullptr) sweepCursor_ = run;
}

void CLineTracker::FreeLines(const LineRange& range) {
    if (runs_.Empty()) {
        ZASSERT(false, 0, "no elements to delete");
        return;
    }
    // An empty window frees nothing; going on would free every run above it.
    if (range.last < range.first) {
        ZASSERT(false, 0, "no lines to delete");
        return;
    }
    const CLineTrackerElement* head = runs_.Head();
    ZASSERT(head->firstPgLoc >= range.first && head->firstPgLoc <= range.last, 0,
            "no elements to delete, why are we here!!");
    // Only whole runs are freed. With runs 0 to 9 and 10 to 19, a window ending at 15 frees the
    // first and leaves the second untouched.
    while ((head = runs_.Head()) != nullptr && LastRow(head) <= range.last) {
        ZASSERT(head->state == 1, 1, "element not swept yet, better be in safetycatch");
        // A cursor on the head must step on before the run leaves the list, or it would point at a
        // removed run.
        if (sweepCursor_ == head) {
            ZASSERT(false, 2, "doh! better be in safety catch!");
            sweepCursor_ = Next(sweepCursor_);
        }
        if (printCursor_ == head) {
            ZASSERT(false, 2, "doh! better be in safety catch!");
            printCursor_ = Next(printCursor_);
        }
        runs_.EraseHead();
    }
}

int CLineTracker::HasRunStartingAt(std::int32_t pgLoc) const {
    // Only a run's first row matches, so a row inside a run gives 0, as does a run in front of the
    // print cursor.
    for (const CLineTrackerElement* run = printCursor_; run != nullptr && run->firstPgLoc <= pgLoc; run = Next(run)) {
        if (run->firstPgLoc == pgLoc) return 1;
    }
    return 0;
}

std::int32_t CLineTracker::GetFirstDataPgLoc(int& found) const {
    found = printCursor_ != nullptr ? 1 : 0;
    return printCursor_ != nullptr ? printCursor_->firstPgLoc : -9999;
}

std::int32_t CLineTracker::GetFirstUnsweptPgLoc(int& found) const {
    // The caller has to look at found, since 0 can also be a real page location.
    found = sweepCursor_ != nullptr ? 1 : 0;
    return sweepCursor_ != nullptr ? sweepCursor_->firstPgLoc : 0;
}

std::int32_t CLineTracker::GetDataAtOrAfter(std::int32_t pgLoc, int& found) const {
    for (const CLineTrackerElement* run = sweepCursor_; run != nullptr; run = Next(run)) {
        if (LastRow(run) >= pgLoc) {
            found = 1;
            // For a run from 10 to 20, asking at 5 gives 10 and asking at 15 gives 15; a location
            // between two rows is returned as it is, not rounded to a row.
            return std::max(pgLoc, run->firstPgLoc);
        }
    }
    found = 0;
    return 0;
}

std::int32_t CLineTracker::GetRunEnd(std::int32_t pgLoc, int& found) const {
    const CLineTrackerElement* holder = nullptr;
    for (const CLineTrackerElement* run = sweepCursor_; run != nullptr && run->firstPgLoc <= pgLoc; run = Next(run)) {
        // Ends as the last unswept run that starts at or before pgLoc.
        holder = run;
    }
    if (holder == nullptr) {
        found = 0;
        return pgLoc;
    }
    const std::int32_t end = LastRow(holder);
    found = (pgLoc >= end || IsCovered(LineRange{plane_, pgLoc, pgLoc, 1}) != 0) ? 1 : 0;
    return end;
}

int CLineTracker::IsCovered(const LineRange& range) const {
    for (const CLineTrackerElement* run = sweepCursor_; run != nullptr && run->firstPgLoc <= range.last;
         run = Next(run)) {
        if (run->GetCoverEnd(step_) < range.first) continue;
        // A fine window is covered by any run reaching into it, but a coarse one needs a run that
        // starts inside it on one of its own rows.
        if (!IsCoarse(range) || (run->firstPgLoc >= range.first && OnGrid(run, range))) return 1;
    }
    return 0;
}

void CLineTracker::SplitAfter(CLineTrackerElement* run, std::int32_t index, bool inherit) {
    auto* rest = new CLineTrackerElement(run->PgLocOfIndex(index + 1, step_), index + 1);
    // The new run must take the old end before the old run is shortened. The index is absolute,
    // not an offset: a run of indexes 5 to 9 split at 6 becomes 5 to 6 and 7 to 9.
    rest->lastIndex = run->lastIndex;
    if (inherit) {
        // Rows a split leaves sent stay sent: they are freed, not printed again.
        rest->state = run->state;
        rest->passes = run->passes;
        rest->division = run->division;
        rest->moved = run->moved;
    }
    run->lastIndex = index;
    runs_.InsertAfter(run, rest);
}

void CLineTracker::AlignRuns(const LineRange& range) {
    if (IsCoarse(range)) {
        // Interleaved windows print every other row: each row must be its own
        // run so passes can be counted per row.
        for (CLineTrackerElement* run = sweepCursor_; run != nullptr && run->firstPgLoc <= range.last;
             run = Next(run)) {
            if (run->GetCount() > 1) {
                ZASSERT(run->passes == 0, 0, "Can't Align elements that are already printed");
                // The remainder becomes the next run, so the loop visits it and peels off another
                // row: three rows under the window end as three runs.
                SplitAfter(run, run->firstIndex, false);
            }
        }
        return;
    }
    // After this cut no unswept run straddles the window's end, which lets AddPass go by last rows
    // alone.
    SplitAt(sweepCursor_, range.last + 1);
}

void CLineTracker::SplitAt(CLineTrackerElement* from, std::int32_t pgLoc) {
    for (CLineTrackerElement* run = from; run != nullptr && run->firstPgLoc < pgLoc; run = Next(run)) {
        if (LastRow(run) < pgLoc) continue;
        // The first row at or after pgLoc starts the new run.
        const std::int32_t rowsBefore = (pgLoc - run->firstPgLoc + step_ - 1) / step_;
        // Rounding up finds the rows in front of pgLoc: from 10 with step 4 and pgLoc 17, (7 + 3)
        // / 4 = 2 rows stay (10 and 14) and the new run starts at 18.
        SplitAfter(run, run->firstIndex + rowsBefore - 1, true);
        return;
    }
}

void CLineTracker::AddPass(const LineRange& range, std::uint8_t division) {
    if (sweepCursor_ == nullptr || sweepCursor_->firstPgLoc > range.last) {
        ZASSERT(false, 0, "no elements to set the state of, why are we here??");
        if (sweepCursor_ == nullptr) return;
    }
    AlignRuns(range);
    CLineTrackerElement* run = sweepCursor_;
    for (; run != nullptr && LastRow(run) <= range.last; run = Next(run)) {
        if (InRange(run, range)) run->AddPass(division);
    }
    while (run != nullptr && run->passes != 0) run = Next(run);
    // The next pass starts at the first run behind the window that has no pass yet, or nowhere
    // when none is left.
    printCursor_ = run;
}

// Marks the runs that have exactly the given number of passes and reports their extent in out,
// which stays unchanged when no run qualifies.
void CLineTracker::MarkSwept(const LineRange& in, LineRange& out, int passes) {
    CLineTrackerElement* run = runs_.Head();
    if (run == nullptr || run->passes < passes || step_ == 0) return;
    const std::int32_t shift = in.step / step_;
    while (run != nullptr && run->firstPgLoc + shift < in.first) run = Next(run);
    while (run != nullptr && run->passes != passes) run = Next(run);
    if (run == nullptr) return;

    bool marked = false;
    // The window's last row stands for a whole step: with in.last 100 and step 4, runs ending up
    // to 103 are marked.
    for (; run != nullptr && run->passes >= passes && LastRow(run) <= in.last + in.step - 1; run = Next(run)) {
        ZASSERT(run->passes == passes, 0, "ShouldBe");
        run->state = 1;
        if (!marked) out.first = run->firstPgLoc;
        out.last = LastRow(run);
        marked = true;
    }
    if (run == nullptr) {
        sweepCursor_ = nullptr;
    } else if (marked && sweepCursor_ != nullptr && sweepCursor_->firstPgLoc < run->firstPgLoc) {
        // The cursor only moves forward, so a sweep over earlier rows cannot make swept runs
        // outstanding again.
        sweepCursor_ = run;
    }
}

void CLineTracker::TakeBackPass(const LineRange& range) {
    // Runs are not split here, so one that is only partly under the window changes as a whole.
    ForEachOverlapping(range, [](CLineTrackerElement& run) { run.TakeBackPass(); });
}

int CLineTracker::GetMaskRow(const LineRange& range, int passesPerRow, int storeValue) const {
    // The first run touched answers for the whole window, so the answer fits all its rows only if
    // they share the same passes and division.
    const CLineTrackerElement* run = FindFirstInRange(range);
    if (run == nullptr) {
        ZASSERT(false, 0, "Cannot find line tracker element, why are we sweeping?");
        return 0;
    }
    return run->MaskRow(divisions_, passesPerRow, storeValue);
}

void CLineTracker::SetDivisionInRange(const LineRange& range, std::uint8_t division) {
    ForEachOverlapping(range, [division](CLineTrackerElement& run) { run.division = division; });
}

int CLineTracker::GetPassesAndMoved(const LineRange& range, int& moved) const {
    const CLineTrackerElement* run = FindFirstInRange(range);
    if (run == nullptr) {
        ZASSERT(false, 0, "Cannot find line tracker element, why are we sweeping?");
        moved = 0;
        return 0;
    }
    moved = run->moved;
    return run->passes;
}

void CLineTracker::ScalePasses(const LineRange& range, int multiplier, int divisor, int addend) {
    if (divisor == 0) {
        ZASSERT(false, 0, "ScalePasses needs a divisor");
        return;
    }
    if (range.IsEmpty() || step_ <= 0) return;
    // Only the rows under the window change.
    SplitAt(runs_.Head(), range.first);
    // Starts again from the head because the first cut may have put a new run into the list.
    SplitAt(runs_.Head(), range.last + 1);
    ForEachOverlapping(range, [&](CLineTrackerElement& run) {
        // The division truncates before the addend is added: 5 passes with multiplier 3, divisor 2
        // and addend 1 give 15 / 2 + 1 = 8. The wide product cannot overflow, and the clamp keeps
        // the result within the 16-bit count.
        const long long scaled = addend + static_cast<long long>(multiplier) * run.passes / divisor;
        run.passes = static_cast<std::uint16_t>(std::clamp<long long>(scaled, 0, 65535));
    });
}
