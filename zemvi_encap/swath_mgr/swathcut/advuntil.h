// Advances until the first unprinted data row of black, colour or both lies
// under the element's nozzle window.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CAdvanceUntilElement : public CTransitionElement {
public:
    // P1 K flag; P2, P3 K window; P4 colour flag; P5, P6 colour window; P7
    // granularity.  keepNozzle, when not 0: the advance never takes that
    // black nozzle past the page's last usable row.
    explicit CAdvanceUntilElement(const std::array<std::int32_t, 7>& p, std::int32_t keepNozzle = 0);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    std::array<std::int32_t, 7> p_;
    std::int32_t keepNozzle_;
};
