// Fires when the first unprinted data lies at or past a page position.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/cnddatab.h"

class CDataBeyondPositionCondition : public CDataBeyondCondition {
public:
    CDataBeyondPositionCondition(const ConditionBinding& binding, std::int32_t position)
        : CDataBeyondCondition(binding, position, 8) {}

protected:
    std::int32_t Limit(const CRasterInputStore& store) const override;
};
