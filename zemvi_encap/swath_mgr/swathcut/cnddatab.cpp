/*
 * Compares the first unprinted data row with a limit, and waits only while there is no data and
 * the page goes on.
 */
#include "zemvi_encap/swath_mgr/swathcut/cnddatab.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

// Virtual, so a derived condition can set another limit. With a last usable row of 3000 and a
// margin of 50, data at 3050 fires and data at 3049 skips.
std::int32_t CDataBeyondCondition::Limit(const CRasterInputStore& store) const {
    return store.GetLastUsablePgLoc() + margin_;
}

StepResult CDataBeyondCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                          CMachineNode*& next) {
    int found = 0;
    const std::int32_t f = store.GetFirstDataPgLocAny(found);
    if (found == 0) return store.IsEndOfPage() != 0 ? Skip(status, next) : Wait(status, next);
    if (f >= Limit(store)) return Fire(cutter, store, status, next, true);
    return Skip(status, next);
}
