// Once the rows have come as far as the wait nozzle: fires when a page
// position lies under the nozzle window.
#pragma once

#include <array>

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CPositionInWindowCondition : public CStateSequenceElement {
public:
    // P1 page position; P2, P3 window; P4 wait nozzle.
    CPositionInWindowCondition(const ConditionBinding& binding, const std::array<std::int32_t, 4>& p)
        : CStateSequenceElement(binding, 6), p_(p) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    std::array<std::int32_t, 4> p_;
};
