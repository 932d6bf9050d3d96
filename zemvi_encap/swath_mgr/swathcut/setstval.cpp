/*
 * Hands the stored value to the raster store and produces no sweep itself.
 */
#include "zemvi_encap/swath_mgr/swathcut/setstval.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::unique_ptr<CSweep> CSetStoreValueElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    store.SetStoreValue(value_);
    return nullptr;
}
