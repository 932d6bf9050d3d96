/*
 * Moves the store on by the base plus the current pass's table value, yielding no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/advmod.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::unique_ptr<CSweep> CAdvanceModElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    store.Advance(base_ + GetCurrentValue());
    return nullptr;
}
