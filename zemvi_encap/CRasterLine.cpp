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

    std::uint32_t first = stored;
    std::uint32_t end = 0;
    for (std::uint32_t at = 0; at < stored; at += 4) {
        std::uint32_t word;
        std::memcpy(&word, data_ + at, 4);
        if (word == 0) continue;
        if (first == stored) first = at;
        end = at + 4;
    }
    dataStart_ = static_cast<std::uint16_t>(first);
    dataEnd_ = end;
}
