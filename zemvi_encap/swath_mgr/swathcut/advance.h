// Advances the paper by a fixed number of rows; before the page's first sweep
// with the modifier flag it raises the pass counter's modifier instead.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CAdvanceElement : public CTransitionElement {
public:
    CAdvanceElement(std::int32_t amountPgLocs, std::uint16_t modifierFlag, CModIndex* modIndex)
        : amount_(amountPgLocs), modifierFlag_(modifierFlag), modIndex_(modIndex) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    std::int32_t GetAmount() const { return amount_; }

private:
    std::int32_t amount_;
    std::uint16_t modifierFlag_;
    CModIndex* modIndex_;
};
