// Brings the smart-pass line set of its plane under a nozzle window that
// shifts pass by pass.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/tabelem.h"

class CAdvanceSmartPassModElement : public CTableTransitionElement {
public:
    // First and last window nozzle, granularity (> 0); the table holds the
    // per-pass nozzle shifts.
    CAdvanceSmartPassModElement(CModIndex* modIndex, std::span<const std::int32_t> shifts, int plane,
                                std::int32_t firstNozzle, std::int32_t lastNozzle, std::int32_t granularity)
        : CTableTransitionElement(modIndex, shifts),
          plane_(plane),
          first_(firstNozzle),
          last_(lastNozzle),
          granularity_(granularity) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    int plane_;
    std::int32_t first_;
    std::int32_t last_;
    std::int32_t granularity_;
};
