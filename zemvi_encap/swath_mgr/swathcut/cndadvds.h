// Fires when unprinted data lies in a nozzle window once the rows have come
// far enough (mode 0 skips early instead of waiting).
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

struct NozzleWindowCondition {
    int plane = 0;        // from the K and colour flags
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t mode = 0;
};

class CAdvanceDistanceCondition : public CStateSequenceElement {
public:
    CAdvanceDistanceCondition(const ConditionBinding& binding, const NozzleWindowCondition& window)
        : CStateSequenceElement(binding, 9), w_(window) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    NozzleWindowCondition w_;
};
