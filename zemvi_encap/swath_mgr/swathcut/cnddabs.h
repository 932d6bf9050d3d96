// Fires when a window of the nozzle span's height, starting at the first
// unprinted data row, holds data and has arrived (or the page ended).
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/cndadvds.h"

class CDistanceAbsCondition : public CStateSequenceElement {
public:
    // rowPgLocs: page locations per black nozzle row.
    CDistanceAbsCondition(const ConditionBinding& binding, const NozzleWindowCondition& window,
                          std::int32_t rowPgLocs)
        : CStateSequenceElement(binding, 2), w_(window), height_((window.last - window.first) * rowPgLocs) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    NozzleWindowCondition w_;
    std::int32_t height_;
};
