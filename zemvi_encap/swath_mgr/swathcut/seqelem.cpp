/*
 * Gives a condition's three answers as a status and a next node; waiting and skipping clear the
 * node, while firing hands over the bound transition.
 */
#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

StepResult CStateSequenceElement::Wait(int& status, CMachineNode*& next) const {
    status = ConditionWait;
    next = nullptr;
    return StepResult::Nothing();
}

StepResult CStateSequenceElement::Skip(int& status, CMachineNode*& next) const {
    status = ConditionSkip;
    next = nullptr;
    return StepResult::Nothing();
}

StepResult CStateSequenceElement::Fire(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                       CMachineNode*& next, bool stepNow) const {
    status = ConditionFire;
    // Direction and next are set before Step is called, so the transition already has this
    // condition's direction.
    binding_.transition->SetDirection(binding_.direction);
    next = binding_.transition;
    if (!stepNow) return StepResult::Again();
    return binding_.transition->Step(cutter, store, next);
}
