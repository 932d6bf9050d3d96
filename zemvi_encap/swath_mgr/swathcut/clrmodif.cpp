/*
 * Clears the modifier in the pass counter it was given, and returns no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/clrmodif.h"

std::unique_ptr<CSweep> CClearModifierElement::Execute(CMachineCutter&, CRasterInputStore&, int& status) {
    status = GetStatus();
    modIndex_->ClearModifier();
    return nullptr;
}
