/*
 * Keeps the combined tracker in step with the rows that are blank in its members. Update extends
 * it as rows arrive, FillRows adds a stretch again and RemoveRows takes rows back. One row spans
 * one step of the combined tracker, and the row-by-row paths ask the tracker first, so a row is
 * not added twice or removed when absent.
 */
#include "zemvi_encap/swath_mgr/swathcut/combblnk.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

LineRange CCombinedBlankTracker::RowWindow(std::int32_t pgLoc) const {
    const std::int32_t step = combined_.GetStep();
    return LineRange{static_cast<std::uint8_t>(combined_.GetBlankId()), pgLoc, pgLoc + step - 1, step};
}

int CCombinedBlankTracker::IsBlankInMembers(const LineRange& window) const {
    for (const CBlankTracker* member : members_) {
        if (member->IsBlank(window) == 0) return 0;
    }
    return 1;
}

void CCombinedBlankTracker::Update(std::int32_t position, std::int32_t lo, std::int32_t span, std::int32_t step,
                                   bool blankInAll) {
    const std::int32_t g = combined_.GetStep();
    if (g <= 0) {
        ZASSERT(false, 0, "never called the Set method");
        return;
    }
    if (step <= 0) return;
    // Rows are counted from the lowest offset, the row just settled by the
    // member that lags most; they stay on the grid the earlier calls used.
    const std::int32_t first = position + lo;
    const std::int32_t rows = step / g;
    // With step 64, span 10 and g 4 there are 16 rows: the first 3 are checked against the
    // members, and if the call was blank in all of them the other 13 are added in one go.
    const std::int32_t asked = blankInAll ? std::min(rows, (std::max(span, 0) + g - 1) / g) : rows;
    for (std::int32_t k = 0; k < asked; ++k) {
        const std::int32_t l = first + k * g;
        const LineRange window = RowWindow(l);
        if (IsBlankInMembers(window) != 0 && combined_.IsBlank(window) == 0) combined_.AddBlank(l, 1);
    }
    if (rows > asked) combined_.AddBlank(first + asked * g, rows - asked);
}

void CCombinedBlankTracker::FillRows(std::int32_t from, std::int32_t to) {
    const std::int32_t g = combined_.GetStep();
    if (g <= 0) return;
    for (std::int32_t l = from; l <= to; l += g) {
        const LineRange window = RowWindow(l);
        if (IsBlankInMembers(window) != 0 && combined_.IsBlank(window) == 0) combined_.AddBlank(l, 1);
    }
}

void CCombinedBlankTracker::RemoveRows(std::int32_t from, std::int32_t to) {
    const std::int32_t g = combined_.GetStep();
    if (g <= 0 || to < from) return;
    // Starts at the last row on the grid counted from `from` and works down, since rows come off
    // the tail: 100 to 110 with g 4 removes 108, 104, then 100.
    for (std::int32_t l = from + (to - from) / g * g; l >= from; l -= g) {
        if (combined_.IsBlank(RowWindow(l)) != 0) combined_.RemoveTail(l, 1);
    }
}
