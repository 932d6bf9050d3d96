/*
 * Passes a step to the state's conditions and stays here until one fires.
 */
#include "zemvi_encap/swath_mgr/swathcut/state.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

StepResult CState::Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) {
    if (sequence_ == nullptr) {
        current = nullptr;
        return StepResult::Nothing();
    }
    int status = -1;
    StepResult result = sequence_->Evaluate(cutter, store, status, current);
    if (status == ConditionFire) return result;
    ZASSERT(status == ConditionWait, 0, "We should never get here!");
    // Needed because Evaluate sets the node to null when it runs off the end.
    current = this;
    return StepResult::Nothing();
}
