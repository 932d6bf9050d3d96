// Fires when unprinted data lies in a nozzle window that starts at the first
// unprinted data row (or, where rows owing later passes count, the first of
// those), once enough rows have arrived (by mode).
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/cndadvds.h"

class CDistanceCondition : public CStateSequenceElement {
public:
    // The extension nozzle, when set, moves the window's last row.
    CDistanceCondition(const ConditionBinding& binding, const NozzleWindowCondition& window, std::int32_t extension,
                       bool owedPasses = false)
        : CStateSequenceElement(binding, 1), w_(window), extension_(window.plane == 0 ? 0 : extension),
          owedPasses_(owedPasses) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    NozzleWindowCondition w_;
    std::int32_t extension_;
    bool owedPasses_;
};
