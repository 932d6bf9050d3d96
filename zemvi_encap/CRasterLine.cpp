/*
 * Fills one line of a band and judges what was fired of it. Store sets the bytes and their extent
 * and throws away the fired record; NoteFired then gathers fired bits over a growing byte range,
 * and FiredWhole compares the two. A firedTo_ of 0 means that nothing has been noted since the
 * last Store.
 */
#include "zemvi_encap/CRasterLine.h"

#include <algorithm>
#include <cstring>

void CRasterLine::Store(const std::uint8_t* bytes, std::uint32_t length, Mode mode) {
    if (length > capacity_) length = capacity_;
    // Length 5 in a capacity of 12 is stored as 8: five bytes copied, three zeroed.
    std::uint32_t stored = (length + 3) & ~3u;
    if (stored > capacity_) stored = capacity_ & ~3u;
    if (length > stored) length = stored;
    storedLength_ = stored;
    fired_.clear();
    firedFrom_ = firedTo_ = 0;
    unjudged_ = false;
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
    // An all-zero line gets its stored length as start and 0 as end, so HasData is false.
    if (first == stored) end = 0;
    dataStart_ = static_cast<std::uint16_t>(first);
    dataEnd_ = end;
}

void CRasterLine::NoteFired(std::uint32_t at, const std::uint8_t* bits, std::uint32_t bytes) const {
    if (at >= capacity_) return;
    bytes = std::min(bytes, capacity_ - at);
    if (bytes == 0) return;
    if (firedTo_ == 0) {
        fired_.assign(bytes, 0);
        firedFrom_ = at;
        firedTo_ = at + bytes;
    } else if (at < firedFrom_ || at + bytes > firedTo_) {
        const std::uint32_t from = std::min(firedFrom_, at);
        const std::uint32_t to = std::max(firedTo_, at + bytes);
        std::vector<std::uint8_t> wider(to - from, 0);
        // A record of bytes 8 to 16 joined by bytes 4 to 8 becomes 12 bytes long, with the old
        // ones moved up by 4.
        std::copy(fired_.begin(), fired_.end(), wider.begin() + (firedFrom_ - from));
        fired_.swap(wider);
        firedFrom_ = from;
        firedTo_ = to;
    }
    std::uint8_t* into = fired_.data() + (at - firedFrom_);
    for (std::uint32_t i = 0; i < bytes; ++i) into[i] = static_cast<std::uint8_t>(into[i] | bits[i]);
}

bool CRasterLine::FiredWhole() const {
    if (unjudged_ || firedTo_ == 0) return true;
    const std::uint32_t to = std::min(firedTo_, dataEnd_);
    for (std::uint32_t i = std::max<std::uint32_t>(firedFrom_, dataStart_); i < to; ++i) {
        // Data 0xF0 with 0xC0 fired leaves 0x30, so the line fails.
        if ((data_[i] & ~fired_[i - firedFrom_]) != 0) return false;
    }
    return true;
}
