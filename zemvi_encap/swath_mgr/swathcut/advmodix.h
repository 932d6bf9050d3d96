// Moves the pass counter on by a step.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CAdvanceModIndexElement : public CTransitionElement {
public:
    CAdvanceModIndexElement(CModIndex* modIndex, std::int32_t step) : modIndex_(modIndex), step_(step) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    // Not owned; Execute dereferences it without a check, so it must be non-null and outlive every
    // call to Execute on this element.
    CModIndex* modIndex_;
    std::int32_t step_;
};
