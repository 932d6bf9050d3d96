/*
 * The target row is P1 passed through the store's SubtractTopMargin. The shared window search
 * turns it into the smallest fitting advance, and the paper moves by 0 when there is none.
 */
#include "zemvi_encap/swath_mgr/swathcut/advpos.h"

#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::int32_t CAdvancePosElement::Target(const CRasterInputStore& store) const { return store.SubtractTopMargin(p_[0]); }

std::unique_ptr<CSweep> CAdvancePosElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    store.Advance(AdvanceWindowSearch(store, Target(store), p_[1], p_[2], p_[3]).value_or(0));
    return nullptr;
}
