// The oscillating smart-pass advance: brings the stored smart-pass line sets
// under the nozzle window, swinging the landing place pass by pass so that
// the seams of successive passes do not line up.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CAdvanceSmartPassElement : public CTransitionElement {
public:
    // P1 K flag; P2 colour flag; P3, P4 target window; P5 granularity (> 0);
    // P6 swing count; P7 window cap (0 none).  `plane` is the plane the flags
    // give.
    CAdvanceSmartPassElement(const std::array<std::int32_t, 7>& p, int plane) : p_(p), plane_(plane) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    int GetPlane() const { return plane_; }

private:
    // 0, 1, ..., P6 - 1, P6, P6 - 1, ..., 1, and again.
    std::int32_t NextSwing();

    std::array<std::int32_t, 7> p_;
    int plane_;
    std::int32_t swingCounter_ = -1;
};
