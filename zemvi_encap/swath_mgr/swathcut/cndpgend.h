// Once the rows have come as far as the wait nozzle: fires when the page's
// last printable row lies under the nozzle window.
#pragma once

#include <array>

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CPageEndInWindowCondition : public CStateSequenceElement {
public:
    // P1, P2 window; P3 wait nozzle.
    CPageEndInWindowCondition(const ConditionBinding& binding, const std::array<std::int32_t, 3>& p)
        : CStateSequenceElement(binding, 5), p_(p) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    std::array<std::int32_t, 3> p_;
};
