// Rescales the pass counts of the data rows under a nozzle window of the
// black pen, in black and the chosen colour planes.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CPrintModeConfig;

class CRowRangeElement : public CTransitionElement {
public:
    // P1 K flag; P2 colour-plane mask; P3, P4 window; P5 offset; P6
    // multiplier; P7 divisor (non-zero); P8 addend.
    CRowRangeElement(const std::array<std::int32_t, 8>& p, const CPrintModeConfig* config) : p_(p), config_(config) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    std::array<std::int32_t, 8> p_;
    const CPrintModeConfig* config_;
};
