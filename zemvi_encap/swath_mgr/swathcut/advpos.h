// Advances until a fixed page position lies under the nozzle window.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CAdvancePosElement : public CTransitionElement {
public:
    // P1 page position; P2, P3 window; P4 granularity (> 0).
    explicit CAdvancePosElement(const std::array<std::int32_t, 4>& p) : p_(p) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

protected:
    // The row to bring under the window.
    virtual std::int32_t Target(const CRasterInputStore& store) const;

private:
    std::array<std::int32_t, 4> p_;
};
