/*
 * Loads the stored index into the shared counter and yields no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/setmodix.h"

std::unique_ptr<CSweep> CSetModIndexElement::Execute(CMachineCutter&, CRasterInputStore&, int& status) {
    status = GetStatus();
    modIndex_->SetIndex(static_cast<std::uint32_t>(index_));
    return nullptr;
}
