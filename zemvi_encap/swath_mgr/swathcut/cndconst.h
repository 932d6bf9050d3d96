// Fires when its value is 1, else never applies: switches a transition of the
// shared topology on or off.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CConstantCondition : public CStateSequenceElement {
public:
    CConstantCondition(const ConditionBinding& binding, std::int32_t value)
        : CStateSequenceElement(binding, 3), value_(value) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    std::int32_t value_;
};
