// Sets the pass counter's index.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CSetModIndexElement : public CTransitionElement {
public:
    CSetModIndexElement(CModIndex* modIndex, std::int32_t index) : modIndex_(modIndex), index_(index) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    // Must be non-null and outlive this element, because Execute writes through it and nothing
    // here frees it.
    CModIndex* modIndex_;
    std::int32_t index_;
};
