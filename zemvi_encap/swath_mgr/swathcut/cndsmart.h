// The smart-pass decision: fires when a run of unprinted data rows of the
// watched pens, followed by a blank gap long enough to skip, fits one pass;
// it stores the line sets the pass prints for the print and advance elements.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"

struct SmartPassParams {
    std::int32_t longest = 0;     // A, page locations
    std::int32_t shortest = 0;    // B
    std::int32_t gap = 0;         // C
    std::int32_t lead = 0;        // D
    std::int32_t limitNozzle = 0; // 0: none
    std::int32_t clearance = 0;   // E
    int watchedPlane = 0;         // 0 or the all-colour plane
    int otherBlankId = 0;         // blank tracker the other pens must be blank in (8: none)
    bool both = false;            // watch black and colour together
    bool allowBlackBefore = false;
    bool allowColourBefore = false;
    SmartPassRules rules{};       // the module's way of deciding
};

class CSmartPassCondition : public CStateSequenceElement {
public:
    CSmartPassCondition(const ConditionBinding& binding, const SmartPassParams& params)
        : CStateSequenceElement(binding, 0), p_(params) {}
    StepResult Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status, CMachineNode*& next) override;
    const SmartPassParams& Params() const { return p_; }

private:
    bool HasPendingLineSets(const CRasterInputStore& store) const;
    bool ClearanceDrops(const CRasterInputStore& store, const LineRange& window) const;
    void StoreLineSets(CRasterInputStore& store, const LineRange& window) const;

    SmartPassParams p_;
};
