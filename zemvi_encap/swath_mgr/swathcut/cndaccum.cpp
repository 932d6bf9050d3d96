/*
 * Compares the distance from the first unprinted data row to the filled rows with a set amount.
 * The page end fires it even when no data was found; until then it waits and never skips.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndaccum.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CAccumulateCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                          CMachineNode*& next) {
    int found = 0;
    const std::int32_t f = store.GetFirstDataPgLocAny(found);
    if ((found != 0 && store.GetFilledPgLoc() - f >= pgLocs_) || store.IsEndOfPage() != 0) {
        return Fire(cutter, store, status, next, false);
    }
    return Wait(status, next);
}
