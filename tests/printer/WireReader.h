// Reads big-endian fields from printer input without ever leaving it: a read
// past the end yields 0 and marks the reader failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace printer {

// Failure is sticky: after one read or skip asks for more than is left, later reads give 0 too, so
// a caller may read a run of fields and check Failed() once. The bytes are not owned and must
// outlive the reader.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    std::uint32_t U8() { return Take(1); }
    std::uint32_t BE16() { return Take(2); }
    std::uint32_t BE32() { return Take(4); }
    std::int32_t SignedBE32() { return static_cast<std::int32_t>(Take(4)); }
    void Skip(std::size_t count) {
        if (count > Left()) failed_ = true;
        at_ = failed_ ? bytes_.size() : at_ + count;
    }

    std::size_t At() const { return at_; }
    // The starting offset may lie past the end, and comparing first keeps the subtraction from
    // wrapping.
    std::size_t Left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }
    bool Failed() const { return failed_; }

private:
    std::uint32_t Take(std::size_t count) {
        if (failed_ || count > Left()) {
            failed_ = true;
            return 0;
        }
        std::uint32_t value = 0;
        // Bytes 0x12 0x34 give 0x12 << 8 | 0x34 = 0x1234.
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes_[at_ + i];
        at_ += count;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    bool failed_ = false;
};

}  // namespace printer
