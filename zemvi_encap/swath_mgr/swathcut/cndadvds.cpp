/*
 * Turns the two nozzles into a page window, decides from the filled rows whether it can be judged
 * yet, and then fires or skips on whether unprinted data lies in it.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndadvds.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CAdvanceDistanceCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                               CMachineNode*& next) {
    ZASSERT(w_.first != 0 || w_.last != 0, 0, "Must have A K Nozzle Range!");
    const LineRange window{static_cast<std::uint8_t>(w_.plane), store.GetNozzlePgLoc(w_.first, 0),
                           store.GetNozzlePgLoc(w_.last, 0), 1};
    const std::int32_t in = store.GetFilledPgLoc();
    // For a window 100-200, mode 0 skips at 90 and judges at 150 with the rows so far; other modes
    // wait until 200 or the page end.
    if (w_.mode == 0 && in < window.first) return Skip(status, next);
    if (in < window.last && store.IsEndOfPage() == 0 && w_.mode != 0) return Wait(status, next);
    if (store.IsRangeCovered(window) != 0) return Fire(cutter, store, status, next, true);
    return Skip(status, next);
}
