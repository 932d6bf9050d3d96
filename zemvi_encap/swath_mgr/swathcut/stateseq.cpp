/*
 * Walks a state's conditions with a cursor that survives between calls, so conditions already
 * skipped are not tried again while a later one waits.
 */
#include "zemvi_encap/swath_mgr/swathcut/stateseq.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

bool CStateSequence::Add(std::unique_ptr<CStateSequenceElement> condition) {
    ZASSERT(GetCount() < kMaxConditions, 0, "Too many states!");
    // A refused condition is destroyed on return, because the caller has already given it up.
    if (condition == nullptr || GetCount() >= kMaxConditions) return false;
    conditions_.push_back(std::move(condition));
    return true;
}

StepResult CStateSequence::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                    CMachineNode*& next) {
    for (;;) {
        // A sequence with no conditions lands here at once, so its state waits on every step.
        if (cursor_ >= GetCount()) {
            ZASSERT(false, 0, "off end of list");
            cursor_ = 0;
            status = ConditionWait;
            next = nullptr;
            return StepResult::Nothing();
        }
        StepResult result = conditions_[static_cast<std::size_t>(cursor_)]->Evaluate(cutter, store, status, next);
        switch (status) {
        case ConditionSkip: ++cursor_; continue;
        case ConditionFire: cursor_ = 0; return result;
        case ConditionWait: return StepResult::Nothing();
        default: ZASSERT(false, 0, "Shouldn't get here"); return StepResult::Nothing();
        }
    }
}
