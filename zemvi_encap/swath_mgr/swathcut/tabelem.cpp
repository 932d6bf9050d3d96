/*
 * Indexes the table with the counter, read afresh on each call; misses give 0.
 */
#include "zemvi_encap/swath_mgr/swathcut/tabelem.h"

std::int32_t CTableTransitionElement::GetCurrentValue() const {
    if (table_.empty() || modIndex_ == nullptr) return 0;
    const std::uint32_t index = modIndex_->Get();
    return index < table_.size() ? table_[index] : 0;
}
