/*
 * Finds the row index for a page location within a run, and holds the base tracker's default
 * answer.
 */
#include "zemvi_encap/swath_mgr/swathcut/trkrbase.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

std::int32_t CTrackerElement::IndexAt(std::int32_t pgLoc, std::int32_t step) const {
    ZASSERT(pgLoc >= firstPgLoc, 0, "not in range!");
    ZASSERT(pgLoc <= GetCoverEnd(step), 0, "not in range");
    ZASSERT(step == 1 || step == 2 || step == 4 || step == 8, 0, "untested");
    if (step <= 0) return firstIndex;
    // Locations within one step share a row: from location 100, index 5, step 4, location 107
    // gives 7 / 4 + 5 = 6.
    return (pgLoc - firstPgLoc) / step + firstIndex;
}

int CTrackerBase::IsCovered(const LineRange&) const {
    ZASSERT(false, 0, "doh!");
    return 0;
}
