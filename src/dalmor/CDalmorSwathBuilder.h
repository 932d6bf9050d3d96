// This module's sweep data: every slot's raster rows masked as 16-bit words
// with its shingle-mask rows, laid out column by column in the order the head
// crosses the page (within a column the rows of slot 0, then slot 1, ...),
// into the next entry of a ring the job writer reads one sweep behind.
//
// The sweep record's mask fields as this module fills them: maskSet the mask
// bytes (three sets of maskRows rows of maskColumns bytes for two-level data,
// one set otherwise), maskBlockLength their size, subSweepRows the rows per
// set, maskColumns the bytes per mask row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/CSweepRing.h"
#include "zemvi_encap/SweepRecord.h"

class CDalmorSwathBuilder {
public:
    // The most one ring entry holds; a sweep that needs more is refused.
    static constexpr std::size_t kEntryBytes = 2'430'000;
    static constexpr int kSlots = 7;

    // Per raster byte: bits 7, 5, 3, 1 (even) or 6, 4, 2, 0 (odd) gathered
    // into bits 7-4; each bit doubled into a 16-bit value.
    static const std::array<std::uint8_t, 256>& EvenBits();
    static const std::array<std::uint8_t, 256>& OddBits();
    static const std::array<std::uint16_t, 256>& Doubled();
    // out[i] and out[i + n/2], for i below n/2: the even bits of row[2i] with
    // its high nibble copied into the low one.
    static void ExpandMaskRow(const std::uint8_t* row, std::uint8_t* out, std::size_t n);

    void Prepare() { ring_.Prepare(0); }
    // Masks the sweep into the ring's next entry and commits it; returns its
    // bytes, which also go to the record's raw bytes.  0 for a sweep without
    // data or one that is refused (Refused() tells them apart): geometry the
    // arithmetic cannot take, slots of different resolution ratios, mask rows
    // outside the mask, or more than an entry holds.
    std::uint32_t BuildSweep(SweepRecord& record, const CRasterBandList& bands);
    bool Refused() const { return refused_; }
    SweepData* TakeReadySweep() { return ring_.TakeNext(); }

private:
    CSweepRing ring_;
    bool refused_ = false;
};
