// Builds each sweep's data: masks the bands into the ring's scratch entry,
// codes it into the ring's write entry, and keeps the finished sweeps until
// the job writer sends them, one sweep behind.
#pragma once

#include <cstdint>

#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/CSweepMasker.h"
#include "zemvi_encap/CSweepRing.h"
#include "zemvi_encap/SweepRecord.h"

class CSwathBuilder {
public:
    // slots: the module's pen slots (18, or 7); twoMaskPath: as the masker's.
    explicit CSwathBuilder(int slots = kSweepSlots, bool twoMaskPath = true)
        : masker_(slots, twoMaskPath), slots_(slots) {}

    void Prepare(std::uint32_t width, std::uint32_t rows);
    // Fills the next ring entry with the sweep's coded data and completes the
    // record's data fields; returns the coded bytes.  The coded form is sent
    // whatever its size: the entry is made large enough for the worst case.
    std::int32_t BuildSweep(SweepRecord& record, const CRasterBandList& bands);
    // The oldest built sweep, or null.
    SweepData* TakeReadySweep() { return ring_.TakeNext(); }

    const CSweepRing& Ring() const { return ring_; }

private:
    CSweepRing ring_;
    CSweepMasker masker_;
    int slots_;
};
