/*
 * Waits until the filled position is strictly past the wait nozzle's row or the page has ended,
 * then tests the margin-adjusted position. Both window bounds are inclusive, so either edge
 * nozzle's row fires.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndposwn.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CPositionInWindowCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                                CMachineNode*& next) {
    if (store.GetNozzlePgLoc(p_[3], 0) >= store.GetFilledPgLoc() && store.IsEndOfPage() == 0) {
        return Wait(status, next);
    }
    const std::int32_t t = store.SubtractTopMargin(p_[0]);
    if (store.GetNozzlePgLoc(p_[1], 0) <= t && t <= store.GetNozzlePgLoc(p_[2], 0)) {
        return Fire(cutter, store, status, next, true);
    }
    return Skip(status, next);
}
