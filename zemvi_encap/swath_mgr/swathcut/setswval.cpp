/*
 * Hands the stored value to the cutter, reports the element's status, returns no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/setswval.h"

#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

std::unique_ptr<CSweep> CSetSweepValueElement::Execute(CMachineCutter& cutter, CRasterInputStore&, int& status) {
    status = GetStatus();
    cutter.SetSweepValue(value_);
    return nullptr;
}
