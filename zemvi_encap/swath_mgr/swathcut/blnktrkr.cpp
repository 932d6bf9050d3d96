/*
 * Keeps blank rows as runs in page order, with the rows of a run step_ apart. New rows join at the
 * tail through AddBlank and can be taken back there by RemoveTail, while DropBefore releases old
 * runs from the head. The searches walk from head to tail and stop early, so they give right
 * answers only while that order holds. Set has to supply the step before rows are added, because
 * it turns row counts into page locations.
 */
#include "zemvi_encap/swath_mgr/swathcut/blnktrkr.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

void CBlankTracker::AddBlank(std::int32_t pgLoc, std::int32_t rows) {
    ZASSERT(rows >= 0, 0, "Can't add a negative number of blank rows");
    if (rows <= 0) return;
    CBlankElement* tail = runs_.Tail();
    if (tail != nullptr) {
        // A row at or before the tail's last row would unsort the list.
        if (pgLoc <= LastRow(tail)) {
            ZASSERT(false, 0, "the tail must end before pgLoc");
            return;
        }
        // With a step of 2 and a tail ending at 10, rows at 12 grow the tail, while rows at 14
        // leave a gap and start a new run.
        if (LastRow(tail) == pgLoc - step_) {
            tail->Grow(rows);
            return;
        }
    }
    runs_.Append(new CBlankElement(pgLoc, rows));
}

int CBlankTracker::IsBlank(const LineRange& range) const {
    ZASSERT(range.first <= range.last, 0, "Why are we bothering to check??");
    ZASSERT(step_ != 0, 0, "never called the Set method");
    // The per-row updates ask about the newest rows: when the tail starts at
    // or before the window, no earlier run can cover more of it.
    const CBlankElement* tail = runs_.Tail();
    if (tail != nullptr && tail->firstPgLoc <= range.first) return tail->GetCoverEnd(step_) >= range.last ? 1 : 0;
    // Runs are sorted, so once one starts after the window's first row, no later run can cover
    // that row.
    for (const CBlankElement* run = runs_.Head(); run != nullptr && run->firstPgLoc <= range.first; run = Next(run)) {
        if (run->GetCoverEnd(step_) >= range.last) return 1;
    }
    return 0;
}

// With runs 0-4, 10-14 and 20-24, location 12 gives 0-4, not the run that holds 12, and 30 gives
// 20-24 because nothing follows it. Callers that want the run at pgLoc have to look at the next
// one too.
const CBlankElement* CBlankTracker::FindRunBefore(std::int32_t pgLoc) const {
    const CBlankElement* run = runs_.Head();
    if (run == nullptr || run->firstPgLoc > pgLoc) return nullptr;
    for (; run != nullptr; run = Next(run)) {
        const CBlankElement* next = Next(run);
        if (next == nullptr || LastRow(next) >= pgLoc) return run;
    }
    ZASSERT(false, 0, "should only be null if it's the head!!");
    return nullptr;
}

// Takes the first run that covers up to the limit or beyond; data ends just before it. With a
// limit of 50, a run 40-60 gives 39, and a run starting at 70 gives 50. reachedLimit is set only
// when no run qualifies and is not cleared otherwise, so the caller must initialise it.
std::int32_t CBlankTracker::GetDataEndBeforeBlank(std::int32_t limit, int& reachedLimit) const {
    for (const CBlankElement* run = runs_.Head(); run != nullptr; run = Next(run)) {
        if (run->GetCoverEnd(step_) >= limit) return std::min(run->firstPgLoc - 1, limit);
    }
    reachedLimit = 1;
    return limit;
}

// Walks the runs in reach and keeps the last suitable one, so the window becomes as long as
// possible. With step 1, a start of 10, 20 rows, a far limit, no gap rule and toEnd 0, the reach
// ends at 29; of the runs 0-8, 15-18 and 25-28, the last is kept and the window becomes 10-24. A
// result of 0 comes with a cleared window.
int CBlankTracker::FindBlankWindow(LineRange& window, std::int32_t minLength, std::int32_t minGap,
                                   std::int32_t rows, int toEnd, std::int32_t limit) const {
    const std::int32_t end = std::min(window.first + rows - 1, limit);
    const CBlankElement* before = FindRunBefore(window.first);
    if (before == nullptr || end < before->firstPgLoc) {
        window.Clear();
        return 0;
    }
    const std::int32_t gapFrom = LastRow(before);
    const CBlankElement* kept = nullptr;
    // The bound goes one step past end, so a blank run that begins right after the last row in
    // reach can still close the window.
    for (const CBlankElement* run = before; run != nullptr && run->firstPgLoc < end + step_; run = Next(run)) {
        const bool longEnough = run->GetLength(step_) >= minLength;
        const bool pastStart = LastRow(run) > window.first;
        // The gap is measured from the end of the run before the window, not from the window's
        // start; a minGap of 0 turns the rule off.
        const bool farEnough = minGap == 0 || run->firstPgLoc >= gapFrom + minGap;
        if (longEnough && pastStart && farEnough) kept = run;
    }
    const CBlankElement* tail = runs_.Tail();
    if (toEnd != 0 && tail != nullptr) {
        // With toEnd set, the window may close at end instead of at a blank run: either end is the
        // limit itself, or an earlier run was kept and the tail starts in reach and lasts to the
        // limit.
        const bool reachesEnd = end == limit || (tail->firstPgLoc <= end + step_ && kept != nullptr &&
                                                 kept != tail && LastRow(tail) == limit);
        if (reachesEnd) {
            // Closing at end still needs the minimum gap; without it the search fails, even if a
            // run was kept.
            if (end - window.first >= minGap) {
                window.last = end;
                return 1;
            }
            window.Clear();
            return 0;
        }
    }
    if (kept != nullptr) {
        window.last = kept->firstPgLoc - 1;
        return 1;
    }
    window.Clear();
    return 0;
}

// Leaves out untouched when no run starts at or before the window, so the caller's value stands.
// Only the end is clipped to the window; out.first is the run's own start, which may lie before
// in.first.
void CBlankTracker::ClipWindow(const LineRange& in, LineRange& out) const {
    const CBlankElement* run = FindRunBefore(in.first);
    if (run == nullptr) return;
    // FindRunBefore may give a run that ends too early: for a window from 12 and runs 0-4 and
    // 10-14 it gives 0-4, and this moves on to 10-14.
    if (LastRow(run) < in.first && Next(run) != nullptr) run = Next(run);
    out.first = run->firstPgLoc;
    out.last = std::min(LastRow(run), in.last);
}

std::int32_t CBlankTracker::FindBlankAfter(std::int32_t pgLoc, std::int32_t minLength,
                                           std::optional<std::int32_t> after,
                                           const std::function<int(std::int32_t)>& hasLineAt, int& found) const {
    found = 0;
    const CBlankElement* run = runs_.Head();
    for (; run != nullptr; run = Next(run)) {
        const CBlankElement* next = Next(run);
        // A run that ends one step before pgLoc still counts, since the row after it is pgLoc
        // itself.
        if (next == nullptr || (next->firstPgLoc >= pgLoc && LastRow(run) >= pgLoc - step_)) break;
    }
    for (; run != nullptr; run = Next(run)) {
        if (run->GetLength(step_) < minLength) continue;
        if (after.has_value() && run->firstPgLoc <= *after) continue;
        // The row right after the blank: with a step of 2, a run ending at 18 gives 20. It is
        // accepted only if a data run begins there.
        const std::int32_t x = LastRow(run) + step_;
        if (x >= pgLoc && hasLineAt(x) != 0) {
            found = 1;
            return x;
        }
    }
    return -9999;
}

void CBlankTracker::RemoveTail(std::int32_t pgLoc, std::int32_t rows) {
    CBlankElement* tail = runs_.Tail();
    if (rows <= 0 || tail == nullptr) return;
    // Anything but the exact tail rows would cut into rows still needed.
    if (LastRow(tail) != pgLoc + (rows - 1) * step_) {
        ZASSERT(false, 0, "doh");
        return;
    }
    if (pgLoc < tail->firstPgLoc) {
        ZASSERT(false, 0, "not deleting last element");
        return;
    }
    if (pgLoc == tail->firstPgLoc) {
        runs_.EraseTail();
        return;
    }
    ZASSERT(tail->GetCount() > rows, 0, "What?");
    // Shortens the run from its end: with a step of 2 and a tail 10-20, taking back 3 rows at 16
    // leaves 10-14.
    tail->lastIndex -= rows;
}

void CBlankTracker::DropBefore(std::int32_t pgLoc) {
    const CBlankElement* keep = FindRunBefore(pgLoc);
    // Null means the list is empty or starts after pgLoc, so nothing lies before it to free.
    if (keep == nullptr) return;
    while (runs_.Head() != nullptr && runs_.Head() != keep) runs_.EraseHead();
    ZASSERT(runs_.Head() == keep, 0, "walked off list!");
}
