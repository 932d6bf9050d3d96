// Built sweeps waiting to be sent: the job writer sends each sweep's data one
// sweep late, so at most two entries are in use; a scratch entry is where a
// sweep is assembled before it is coded into the write entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zemvi_encap/SweepData.h"

class CSweepRing {
public:
    static constexpr int kCapacity = 3;

    void Prepare(std::uint32_t width);

    SweepData& WriteEntry() { return entries_[static_cast<std::size_t>(write_)]; }
    SweepData& Scratch() { return scratch_; }
    // The write entry joins the ready ones; a full ring takes no more (its
    // write entry is built again over).
    void CommitWrite();
    // The oldest ready entry, or null.
    SweepData* TakeNext();
    int Count() const { return count_; }

private:
    std::array<SweepData, kCapacity> entries_;
    SweepData scratch_;
    int count_ = 0;
    int write_ = 0;
    int read_ = 0;
};
