/*
 * Seeds the counter's modifier when it is unset, skips once it is 0 or more, and otherwise waits
 * for rows before firing.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndcntmd.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

StepResult CCountModCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                        CMachineNode*& next) {
    if (!modIndex_->IsModifierSet()) modIndex_->SetModifier(start_);
    const std::int32_t m = modIndex_->GetModifier();
    if (m >= 0) return Skip(status, next);
    // The negative modifier lowers the threshold: a nozzle at 300 and -40 stop the wait at 260.
    if (store.GetFilledPgLoc() < store.GetNozzlePgLoc(nozzle_, 0) + m && store.IsEndOfPage() == 0) {
        return Wait(status, next);
    }
    return Fire(cutter, store, status, next, true);
}
