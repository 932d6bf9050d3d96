/*
 * Builds a row window from the first unprinted row, or the first nozzle's row if that is later, up
 * to the last nozzle's row, then waits, skips or fires. Mode 1 waits for rows to reach the
 * window's end, and each non-zero mode waits for enough buffered distance. The end of the page
 * stops all waiting.
 */
#include "zemvi_encap/swath_mgr/swathcut/cnddist.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CDistanceCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                        CMachineNode*& next) {
    ZASSERT(w_.first != 0 || w_.last != 0, 0, "Must have A K Nozzle Range!");
    const std::int32_t d = store.GetBufferedDistance();
    int found = 0;
    std::int32_t f = w_.plane == store.AllPlanes() ? store.GetFirstDataPgLocAny(found)
                                                   : store.GetFirstDataPgLoc(w_.plane, found);
    if (found == 0) f = store.GetLastPrintedPgLoc();
    if (owedPasses_) {
        int owed = 0;
        const std::int32_t unswept = store.GetFirstUnsweptPgLoc(w_.plane, owed);
        if (owed != 0 && unswept < f) f = unswept;
    }
    const std::int32_t h = store.GetNozzlePgLoc(w_.last, 0);
    LineRange window{static_cast<std::uint8_t>(w_.plane), std::max(store.GetNozzlePgLoc(w_.first, 0), f), h, 1};
    const std::int32_t in = store.GetFilledPgLoc();
    const bool eop = store.IsEndOfPage() != 0;
    if (w_.mode == 0 && in < window.first) return Skip(status, next);
    // The extension may shorten the window as well as lengthen it. It is ignored when its row lies
    // before the window's first row.
    if (extension_ != 0 && store.GetNozzlePgLoc(extension_, 0) >= window.first) {
        window.last = store.GetNozzlePgLoc(extension_, 0);
    }
    if (in < window.last && !eop && w_.mode == 1) return Wait(status, next);
    // A window of rows 100 to 149 needs a buffered distance of at least 50.
    if (d < window.last - window.first + 1 && !eop && w_.mode != 0) return Wait(status, next);
    if (window.first <= window.last && store.IsRangeCovered(window) != 0) return Fire(cutter, store, status, next, true);
    // An extension may have ended the window early, so mode 1 still waits for the last nozzle's
    // own row before it gives up.
    if (in < h && !eop && w_.mode == 1) return Wait(status, next);
    return Skip(status, next);
}
