// Raises the pass counter's paper-advance modifier.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CIncModifierElement : public CTransitionElement {
public:
    CIncModifierElement(CModIndex* modIndex, std::int32_t amountPgLocs) : modIndex_(modIndex), amount_(amountPgLocs) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    // Not owned: it must outlive this element and must not be null, since Execute dereferences it.
    CModIndex* modIndex_;
    // In page locations, added again on every Execute, so repeated transitions accumulate.
    std::int32_t amount_;
};
