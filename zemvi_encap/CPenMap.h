// Per-pen values handed to the job writer at job start; the writer and the
// swath manager read the second value and whether anything was set.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/RasterFormat.h"

struct PenMapEntry {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

class CPenMap {
public:
    explicit CPenMap(int entries = kMaxPlaneSlots) : entries_(entries) {}
    virtual ~CPenMap() = default;

    // Out-of-range indices are ignored.
    void SetEntry(int i, std::int16_t first, std::int16_t second);
    PenMapEntry GetEntry(int i) const;
    bool Changed() const { return changed_; }
    int Entries() const { return entries_; }

private:
    int entries_;
    std::array<PenMapEntry, kMaxPlaneSlots> map_{};
    bool changed_ = false;
};
