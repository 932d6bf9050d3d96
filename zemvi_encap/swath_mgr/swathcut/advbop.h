// Advances until the last printable row of the page lies under the nozzle
// window.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/advpos.h"

class CAdvanceBopElement : public CAdvancePosElement {
public:
    // P1 not used; P2, P3 window; P4 granularity (> 0).
    using CAdvancePosElement::CAdvancePosElement;

protected:
    std::int32_t Target(const CRasterInputStore& store) const override;
};
