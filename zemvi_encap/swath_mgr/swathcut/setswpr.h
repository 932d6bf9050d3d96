// Sets the pair of values the swath cutter stamps into every later sweep.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CSetSweepPairElement : public CTransitionElement {
public:
    CSetSweepPairElement(std::int32_t first, std::int32_t second) : first_(first), second_(second) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    std::int32_t first_;
    std::int32_t second_;
};
