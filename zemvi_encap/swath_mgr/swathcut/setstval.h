// Sets the raster store's value that chooses mask divisions.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CSetStoreValueElement : public CTransitionElement {
public:
    explicit CSetStoreValueElement(std::int32_t value) : value_(value) {}
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;

private:
    std::int32_t value_;
};
