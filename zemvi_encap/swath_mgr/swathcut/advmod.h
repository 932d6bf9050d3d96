// Advances the paper by a base amount plus the current pass's extra rows.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/tabelem.h"

class CAdvanceModElement : public CTableTransitionElement {
public:
    // Amount and table in page locations.
    CAdvanceModElement(CModIndex* modIndex, std::int32_t basePgLocs, std::span<const std::int32_t> tablePgLocs)
        : CTableTransitionElement(modIndex, tablePgLocs), base_(basePgLocs) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    std::int32_t GetBase() const { return base_; }

private:
    std::int32_t base_;
};
