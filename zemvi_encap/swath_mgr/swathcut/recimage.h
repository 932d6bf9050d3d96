// A record copied out of a print-mode database, kept as its little-endian
// byte image: the job writer picks its bytes by offset, and a copy made over
// the defaults replaces exactly the bytes the database holds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

template <std::size_t N>
class RecordImage {
public:
    static constexpr std::size_t kSize = N;

    std::uint8_t U8(std::size_t offset) const { return View().U8(offset); }
    std::uint16_t U16(std::size_t offset) const { return View().U16(offset); }
    std::uint32_t U32(std::size_t offset) const { return View().U32(offset); }

    void Set8(std::size_t offset, std::uint8_t value) {
        if (offset < N) bytes_[offset] = value;
    }
    void Set16(std::size_t offset, std::uint16_t value) {
        Set8(offset, static_cast<std::uint8_t>(value));
        Set8(offset + 1, static_cast<std::uint8_t>(value >> 8));
    }
    void Set32(std::size_t offset, std::uint32_t value) {
        Set16(offset, static_cast<std::uint16_t>(value));
        Set16(offset + 2, static_cast<std::uint16_t>(value >> 16));
    }

    // Replaces the first `count` bytes (at most N) with the record's; false,
    // and nothing changed, when the record is shorter.
    bool CopyFrom(const DbView& record, std::size_t count) {
        count = std::min(count, N);
        if (!record.Has(0, count)) return false;
        std::copy_n(record.Data(), count, bytes_.begin());
        return true;
    }

    const std::array<std::uint8_t, N>& Bytes() const { return bytes_; }
    std::array<std::uint8_t, N>& Bytes() { return bytes_; }

private:
    DbView View() const { return DbView(std::span<const std::uint8_t>(bytes_)); }

    std::array<std::uint8_t, N> bytes_{};
};
