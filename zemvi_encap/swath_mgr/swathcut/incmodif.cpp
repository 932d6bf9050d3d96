/*
 * Adds the element's fixed amount to the shared modifier, which must already be set, and returns
 * no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/incmodif.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

std::unique_ptr<CSweep> CIncModifierElement::Execute(CMachineCutter&, CRasterInputStore&, int& status) {
    status = GetStatus();
    ZASSERT(modIndex_->IsModifierSet(), 0, "Modifier not set yet");
    modIndex_->SetModifier(modIndex_->GetModifier() + amount_);
    return nullptr;
}
