// Sets the value the swath cutter stamps into every later sweep.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CSetSweepValueElement : public CTransitionElement {
public:
    explicit CSetSweepValueElement(std::int32_t value) : value_(value) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    std::int32_t value_;
};
