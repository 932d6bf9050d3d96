// One condition of a state sequence, bound to a transition and a direction:
// it answers wait, fire (and enters its transition) or skip.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/stepres.h"

class CMachineCutter;
class CMachineNode;
class CRasterInputStore;
class CStateTransition;

enum ConditionStatus : int { ConditionWait = 0, ConditionFire = 1, ConditionSkip = 2 };

struct ConditionBinding {
    CStateTransition* transition = nullptr;
    int direction = 0;
    int sequenceIndex = 0;
};

class CStateSequenceElement {
public:
    CStateSequenceElement(const ConditionBinding& binding, int type) : binding_(binding), type_(type) {}
    virtual ~CStateSequenceElement() = default;
    CStateSequenceElement(const CStateSequenceElement&) = delete;
    CStateSequenceElement& operator=(const CStateSequenceElement&) = delete;

    virtual StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                CMachineNode*& next) = 0;

    int GetType() const { return type_; }
    const ConditionBinding& Binding() const { return binding_; }

protected:
    StepResult Wait(int& status, CMachineNode*& next) const;
    StepResult Skip(int& status, CMachineNode*& next) const;
    // Fires: the transition takes the condition's direction and either
    // becomes current (stepNow false: the cutter steps it next) or is stepped
    // at once.
    StepResult Fire(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next,
                    bool stepNow) const;

private:
    ConditionBinding binding_;
    int type_;
};
