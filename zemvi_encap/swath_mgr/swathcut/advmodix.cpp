/*
 * Steps the pass counter, leaving the raster store untouched and yielding no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/advmodix.h"

std::unique_ptr<CSweep> CAdvanceModIndexElement::Execute(CMachineCutter&, CRasterInputStore&, int& status) {
    status = GetStatus();
    modIndex_->Advance(static_cast<std::uint32_t>(step_));
    return nullptr;
}
