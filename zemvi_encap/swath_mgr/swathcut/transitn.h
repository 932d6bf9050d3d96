// A transition of the print-mode state machine: when a condition fires it,
// it runs the sequence of its direction step by step and, when that
// finishes, makes its target state current.
#pragma once

#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/machnode.h"
#include "zemvi_encap/swath_mgr/swathcut/transeq.h"

class CModIndex;
class CPrintModeAbstraction;
class CPrintModeConfig;
class CState;

enum TransitionDirection : int { Forward = 0, Backward = 1, DirectionUnset = 2 };

// What building a transition sequence reads from and shares.
struct TransitionBuildParams {
    CPrintModeAbstraction* abstraction = nullptr;
    CModIndex* modIndex = nullptr;
    int id = 0;
};

class CStateTransition : public CMachineNode {
public:
    CStateTransition(int forwardId, int backwardId, const CPrintModeConfig* config)
        : CMachineNode(TransitionNode), config_(config), forwardId_(forwardId), backwardId_(backwardId) {}

    void SetDirection(int direction) { direction_ = direction; }
    int GetDirection() const { return direction_; }
    int GetForwardId() const { return forwardId_; }
    int GetBackwardId() const { return backwardId_; }
    void SetForwardTarget(CState* target) { forwardTarget_ = target; }
    void SetBackwardTarget(CState* target) { backwardTarget_ = target; }
    CState* GetForwardTarget() const { return forwardTarget_; }
    CState* GetBackwardTarget() const { return backwardTarget_; }
    const CTransitionSequence* GetForwardSequence() const { return forward_.get(); }
    const CTransitionSequence* GetBackwardSequence() const { return backward_.get(); }
    const CPrintModeConfig* GetConfig() const { return config_; }

    // Fills a sequence from the element records of one transition id; false
    // when a record cannot be read or built (the print mode is refused).
    static bool BuildSequence(const TransitionBuildParams& params, CTransitionSequence& sequence);

protected:
    // Reports and refuses a second build of one direction.
    bool BuildInto(std::unique_ptr<CTransitionSequence>& slot, const TransitionBuildParams& params);
    StepResult Run(CTransitionSequence* sequence, CState* target, CMachineCutter& cutter, CRasterInputStore& store,
                   CMachineNode*& current);

    std::unique_ptr<CTransitionSequence> forward_;
    std::unique_ptr<CTransitionSequence> backward_;

private:
    const CPrintModeConfig* config_;
    int direction_ = DirectionUnset;
    int forwardId_;
    int backwardId_;
    CState* forwardTarget_ = nullptr;
    CState* backwardTarget_ = nullptr;
};
