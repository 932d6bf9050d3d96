/*
 * Waits until the filled position is strictly past the wait nozzle's row or the page has ended,
 * then lets the store decide whether the page end lies in the window.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndpgend.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CPageEndInWindowCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                               CMachineNode*& next) {
    if (store.GetNozzlePgLoc(p_[2], 0) >= store.GetFilledPgLoc() && store.IsEndOfPage() == 0) {
        return Wait(status, next);
    }
    const LineRange window{0, store.GetNozzlePgLoc(p_[0], 0), store.GetNozzlePgLoc(p_[1], 0), 1};
    if (store.ContainsPageEnd(window) != 0) return Fire(cutter, store, status, next, true);
    return Skip(status, next);
}
