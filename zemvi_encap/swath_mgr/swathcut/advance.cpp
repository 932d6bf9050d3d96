/*
 * Applies one fixed amount either to the pass counter's modifier or to the store; the modifier
 * needs an unprinted page, the flag and a counter.
 */
#include "zemvi_encap/swath_mgr/swathcut/advance.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::unique_ptr<CSweep> CAdvanceElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    if (store.HasPrinted() == 0 && modifierFlag_ != 0 && modIndex_ != nullptr) {
        modIndex_->SetModifier(modIndex_->GetModifier() + amount_);
    } else {
        store.Advance(amount_);
    }
    return nullptr;
}
