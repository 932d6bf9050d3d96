// Clears the pass counter's paper-advance modifier.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CClearModifierElement : public CTransitionElement {
public:
    explicit CClearModifierElement(CModIndex* modIndex) : modIndex_(modIndex) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    // Shared with whoever passed it in and not freed here. It must outlive the element, and
    // Execute uses it without a null check.
    CModIndex* modIndex_;
};
