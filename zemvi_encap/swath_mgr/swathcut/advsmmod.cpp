/*
 * Shifts both ends of the nozzle window by the table's value for the current pass, then advances
 * by the smallest multiple of the granularity that brings the last row of the plane's line set
 * under it.
 */
#include "zemvi_encap/swath_mgr/swathcut/advsmmod.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::unique_ptr<CSweep> CAdvanceSmartPassModElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    const std::int32_t v = GetCurrentValue();
    // The combined colour id is swapped for plane 1 to read a range, while the row spacing below
    // is still asked for with the combined id.
    const int rangePlane = plane_ == store.AllColourPlanes() ? 1 : plane_;
    const LineRange r = store.GetPlaneRange(rangePlane);
    const std::int32_t s = store.GetPgLocsPerIR(plane_);
    const std::int32_t lo = store.GetNozzlePgLoc(first_ + v, 0);
    const std::int32_t hi = store.GetNozzlePgLoc(last_ + v, 0);
    // With a last row of 100, s = 2 and a window from 40 to 90, the advance may be 9 to 59; a
    // granularity of 4 gives 12.
    const std::int32_t min = std::max(r.last - s - hi + 1, 0);
    const std::int32_t max = r.last - lo - s + 1;
    ZASSERT(min <= max, 0, "doh, negative advance!");
    const std::optional<std::int32_t> advance = SmallestMultipleIn(min, max, granularity_);
    ZASSERT(advance.has_value(), 0, "Need to increase top smart pass nozzle range");
    store.Advance(advance.value_or(0));
    return nullptr;
}
