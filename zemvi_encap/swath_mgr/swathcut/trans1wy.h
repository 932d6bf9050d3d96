// A transition that only runs forward.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

class COneWayTransition : public CStateTransition {
public:
    // Passed as the backward id by the public constructor, so GetBackwardId returns 59 for a
    // transition without a way back.
    static constexpr int kNoTransition = 59;

    COneWayTransition(int forwardId, const CPrintModeConfig* config)
        : CStateTransition(forwardId, kNoTransition, config) {}

    bool Build(const TransitionBuildParams& params) { return BuildInto(forward_, params); }
    StepResult Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) override;

protected:
    // For derived classes that bring a backward id of their own.
    COneWayTransition(int forwardId, int backwardId, const CPrintModeConfig* config)
        : CStateTransition(forwardId, backwardId, config) {}
};
