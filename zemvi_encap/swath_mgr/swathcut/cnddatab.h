// Fires when the first unprinted data lies beyond the printable page by a
// margin; skips when it does not, waits for data until the page end.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CDataBeyondCondition : public CStateSequenceElement {
public:
    CDataBeyondCondition(const ConditionBinding& binding, std::int32_t margin, int type = 7)
        : CStateSequenceElement(binding, type), margin_(margin) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

protected:
    virtual std::int32_t Limit(const CRasterInputStore& store) const;
    std::int32_t Value() const { return margin_; }

private:
    std::int32_t margin_;
};
