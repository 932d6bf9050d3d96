// One line of a raster band: bytes in the band's buffer and the extent of its
// non-zero 32-bit words.
#pragma once

#include <cstdint>

class CRasterLine {
public:
    enum Mode { kCopy = 0, kEmpty = 1 };

    CRasterLine(std::uint8_t* data, std::uint32_t capacity) : capacity_(capacity), data_(data) {}

    // Copies length bytes (cut to the capacity) and zero-pads to a whole word;
    // in empty mode copies nothing and marks the line empty.
    void Store(const std::uint8_t* bytes, std::uint32_t length, Mode mode);

    std::uint32_t Capacity() const { return capacity_; }
    const std::uint8_t* Data() const { return data_; }
    std::uint16_t DataStart() const { return dataStart_; }
    std::uint32_t DataEnd() const { return dataEnd_; }
    std::uint32_t StoredLength() const { return storedLength_; }
    bool HasData() const { return dataStart_ < dataEnd_; }

private:
    std::uint32_t capacity_;
    std::uint8_t* data_;
    std::uint16_t dataStart_ = 0;
    std::uint32_t dataEnd_ = 0;
    std::uint32_t storedLength_ = 0;
};
