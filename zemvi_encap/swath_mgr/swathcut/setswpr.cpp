/*
 * Passes both stored values to the cutter in one call and produces no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/setswpr.h"

#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

std::unique_ptr<CSweep> CSetSweepPairElement::Execute(CMachineCutter& cutter, CRasterInputStore&, int& status) {
    status = GetStatus();
    cutter.SetSweepPair(first_, second_);
    return nullptr;
}
