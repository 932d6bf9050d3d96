// While the pass counter's modifier is negative: waits until the rows have
// come far enough past a nozzle, then fires.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CCountModCondition : public CStateSequenceElement {
public:
    CCountModCondition(const ConditionBinding& binding, std::int32_t startPgLocs, std::int32_t nozzle,
                       CModIndex* modIndex)
        : CStateSequenceElement(binding, 10), start_(startPgLocs), nozzle_(nozzle), modIndex_(modIndex) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    std::int32_t start_;
    std::int32_t nozzle_;
    CModIndex* modIndex_;
};
