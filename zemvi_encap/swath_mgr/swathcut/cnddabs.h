// Fires when a window of the nozzle span's height, starting at the first
// unprinted data row, holds data and has arrived (or the page ended).  In
// its from-the-top form the window is as high as the last nozzle's rows and
// fires as soon as it holds data; it skips once that height has arrived or
// the page ended, and waits otherwise.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/cndadvds.h"

class CDistanceAbsCondition : public CStateSequenceElement {
public:
    // rowPgLocs: page locations per black nozzle row.
    CDistanceAbsCondition(const ConditionBinding& binding, const NozzleWindowCondition& window,
                          std::int32_t rowPgLocs, bool fromTop = false)
        : CStateSequenceElement(binding, 2),
          w_(window),
          height_((fromTop ? window.last : window.last - window.first) * rowPgLocs),
          fromTop_(fromTop) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;

private:
    NozzleWindowCondition w_;
    std::int32_t height_;
    bool fromTop_;
};
