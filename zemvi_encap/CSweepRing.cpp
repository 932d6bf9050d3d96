/*
 * Passes sweeps first in, first out through a circle of entries by moving indices, copying none.
 */
#include "zemvi_encap/CSweepRing.h"

void CSweepRing::Prepare(std::uint32_t width) {
    for (SweepData& entry : entries_) entry.Prepare(width);
    scratch_.Prepare(width);
    count_ = write_ = read_ = 0;
}

void CSweepRing::CommitWrite() {
    if (count_ >= kCapacity) return;
    ++count_;
    write_ = (write_ + 1) % kCapacity;
}

SweepData* CSweepRing::TakeNext() {
    if (count_ <= 0) return nullptr;
    --count_;
    // Its slot counts as free at once, so later writes may reuse it.
    SweepData* entry = &entries_[static_cast<std::size_t>(read_)];
    read_ = (read_ + 1) % kCapacity;
    return entry;
}
