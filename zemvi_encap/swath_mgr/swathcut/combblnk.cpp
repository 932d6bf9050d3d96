#include "zemvi_encap/swath_mgr/swathcut/combblnk.h"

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

void CCombinedBlankTracker::Update(std::int32_t step, std::int32_t position, std::int32_t rowStep, std::int32_t lo,
                                   std::int32_t span) {
    if (lo == 0 && span == 0) return;
    const std::int32_t g = combined_.GetStep();
    if (g <= 0) {
        ZASSERT(false, 0, "never called the Set method");
        return;
    }
    const std::int32_t end = position + lo + (step < span ? step - 1 : span - 1);
    for (std::int32_t l = position + lo - rowStep; l < end; l += g) {
        const LineRange window = RowWindow(l);
        if (IsBlankInMembers(window) != 0 && combined_.IsBlank(window) == 0) {
            combined_.AddBlank(l, window.GetCount());
        }
    }
}

void CCombinedBlankTracker::AddTrailing(std::int32_t rows, std::int32_t pgLoc, std::int32_t span) {
    const std::int32_t g = combined_.GetStep();
    if (g <= 0) return;
    const std::int32_t n = rows - span / g;
    if (n > 0) combined_.AddBlank(pgLoc, n);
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
    for (std::int32_t l = from + (to - from) / g * g; l >= from; l -= g) {
        if (combined_.IsBlank(RowWindow(l)) != 0) combined_.RemoveTail(l, 1);
    }
}
