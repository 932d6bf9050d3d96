/*
 * Lays a window of fixed height from the first unprinted data row and weighs two things: how many
 * rows have come in since that row, and whether the window holds data. The from-the-top form asks
 * about data first and can fire before the full height is in; the other form asks about distance
 * first.
 */
#include "zemvi_encap/swath_mgr/swathcut/cnddabs.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CDistanceAbsCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                           CMachineNode*& next) {
    int found = 0;
    const std::int32_t f = store.GetFirstDataPgLocAny(found);
    const std::int32_t in = store.GetFilledPgLoc();
    const std::int32_t d = found != 0 ? in - f : 0;
    const bool eop = store.IsEndOfPage() != 0;
    const LineRange window{static_cast<std::uint8_t>(w_.plane), f, f + height_ - 1, 1};
    if (fromTop_) {
        if (found != 0 && window.first <= window.last && store.IsRangeCovered(window) != 0) {
            return Fire(cutter, store, status, next, true);
        }
        return d >= height_ || eop ? Skip(status, next) : Wait(status, next);
    }
    // With a height of 100, a distance of 60 waits, but at the page end it goes on to the data
    // test, so a short last piece can still fire.
    if (d < height_ && !(d > 0 && eop)) return eop ? Skip(status, next) : Wait(status, next);
    if (window.first <= window.last && store.IsRangeCovered(window) != 0) {
        if (in >= window.last || eop) return Fire(cutter, store, status, next, true);
        return Wait(status, next);
    }
    return Skip(status, next);
}
