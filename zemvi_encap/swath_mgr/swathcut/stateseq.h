// The conditions of one state, tried in order from where the last try
// stopped: the first that fires enters its transition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

class CStateSequence {
public:
    static constexpr int kMaxConditions = 8;

    explicit CStateSequence(int sequenceIndex) : sequenceIndex_(sequenceIndex) {}

    int GetSequenceIndex() const { return sequenceIndex_; }
    // False, and nothing added, past the condition limit.
    bool Add(std::unique_ptr<CStateSequenceElement> condition);
    int GetCount() const { return static_cast<int>(conditions_.size()); }
    int GetCursor() const { return cursor_; }
    const CStateSequenceElement& GetCondition(int i) const { return *conditions_[static_cast<std::size_t>(i)]; }

    // Evaluates from the cursor; the cursor stays on a waiting condition and
    // returns to the first when one fires, or when all from the cursor on
    // skip (the state then waits).
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next);

private:
    std::vector<std::unique_ptr<CStateSequenceElement>> conditions_;
    int cursor_ = 0;
    int sequenceIndex_;
};
