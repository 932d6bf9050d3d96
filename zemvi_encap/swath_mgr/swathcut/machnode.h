// A node of the print-mode state machine: a state or a transition.  Stepping
// a node may replace the cutter's current node.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/stepres.h"

class CMachineCutter;
class CRasterInputStore;

class CMachineNode {
public:
    enum Kind : std::uint16_t { TransitionNode = 2, StateNode = 3 };

    explicit CMachineNode(Kind kind) : kind_(kind) {}
    virtual ~CMachineNode() = default;
    CMachineNode(const CMachineNode&) = delete;
    CMachineNode& operator=(const CMachineNode&) = delete;

    Kind GetKind() const { return kind_; }
    virtual StepResult Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) = 0;

private:
    Kind kind_;
};
