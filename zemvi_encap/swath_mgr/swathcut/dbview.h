// Bounds-checked little-endian reads over database bytes.  Database images
// come from the module or from a file on disk, so no read may trust an offset:
// every read checks against the view's size and answers 0 (or an empty view)
// outside it.  Callers validate what they need first (Has) and then read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class DbView {
public:
    DbView() = default;
    explicit DbView(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

    // True when [offset, offset + length) lies inside the view.
    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    std::uint16_t U16(std::size_t offset) const {
        if (!Has(offset, 2)) return 0;
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::uint32_t U32(std::size_t offset) const {
        if (!Has(offset, 4)) return 0;
        return static_cast<std::uint32_t>(data_[offset]) | static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data_[offset + 2]) << 16 | static_cast<std::uint32_t>(data_[offset + 3]) << 24;
    }
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

    // The bytes from offset to the end (empty when offset lies outside).
    DbView From(std::size_t offset) const { return offset < size_ ? DbView(data_ + offset, size_ - offset) : DbView(); }
    // Exactly [offset, offset + length), or empty when that does not fit.
    DbView Sub(std::size_t offset, std::size_t length) const {
        return Has(offset, length) && length > 0 ? DbView(data_ + offset, length) : DbView();
    }

    // Records are laid out on 4-byte boundaries of memory.
    bool Aligned4() const { return (reinterpret_cast<std::uintptr_t>(data_) & 3u) == 0; }

    // Two views are the same place when they start at the same byte.
    friend bool SamePlace(const DbView& a, const DbView& b) { return a.data_ == b.data_ && a.size_ == b.size_; }

private:
    DbView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
