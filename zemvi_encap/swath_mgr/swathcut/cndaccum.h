// Fires once enough rows have arrived past the first unprinted data row, or
// at the page end.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CAccumulateCondition : public CStateSequenceElement {
public:
    CAccumulateCondition(const ConditionBinding& binding, std::int32_t pgLocs)
        : CStateSequenceElement(binding, 4), pgLocs_(pgLocs) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    std::int32_t pgLocs_;
};
