// A state of the print-mode state machine.  Without conditions it ends the
// machine.
#pragma once

#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/machnode.h"
#include "zemvi_encap/swath_mgr/swathcut/stateseq.h"

class CState : public CMachineNode {
public:
    explicit CState(int index) : CMachineNode(StateNode), index_(index) {}

    int GetIndex() const { return index_; }
    // Takes ownership and replaces any earlier sequence; a null one makes the next step end the
    // machine.
    void SetSequence(std::unique_ptr<CStateSequence> sequence) { sequence_ = std::move(sequence); }
    // Null until a sequence is set; the state keeps ownership, so callers must not hold it past a
    // replacement.
    const CStateSequence* GetSequence() const { return sequence_.get(); }

    StepResult Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) override;

private:
    int index_;
    std::unique_ptr<CStateSequence> sequence_;
};
