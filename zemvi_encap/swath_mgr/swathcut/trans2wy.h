// A transition with a forward and a backward direction, each with its own
// sequence and target.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/trans1wy.h"

class CTwoWayTransition : public COneWayTransition {
public:
    CTwoWayTransition(int forwardId, int backwardId, const CPrintModeConfig* config)
        : COneWayTransition(forwardId, backwardId, config) {}

    bool BuildBackward(const TransitionBuildParams& params) { return BuildInto(backward_, params); }
    StepResult Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) override;
};
