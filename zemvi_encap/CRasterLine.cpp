#include "zemvi_encap/CRasterLine.h"

#include <cstring>

void CRasterLine::Store(const std::uint8_t* bytes, std::uint32_t length, Mode mode) {
    if (length > capacity_) length = capacity_;
    std::uint32_t stored = (length + 3) & ~3u;
    if (stored > capacity_) stored = capacity_ & ~3u;
    if (length > stored) length = stored;
    storedLength_ = stored;
    if (mode == kEmpty || bytes == nullptr) {
        dataStart_ = static_cast<std::uint16_t>(stored);
        dataEnd_ = 0;
        return;
    }
    std::memcpy(data_, bytes, length);
    std::memset(data_ + length, 0, stored - length);

    // The extent of the non-zero words, found from both ends: a dense row is
    // not read again in between.
    auto zero = [&](std::uint32_t at) {
        std::uint32_t word;
        std::memcpy(&word, data_ + at, 4);
        return word == 0;
    };
    std::uint32_t first = 0;
    while (first < stored && zero(first)) first += 4;
    std::uint32_t end = stored;
    while (end > first && zero(end - 4)) end -= 4;
    if (first == stored) end = 0;
    dataStart_ = static_cast<std::uint16_t>(first);
    dataEnd_ = end;
}
