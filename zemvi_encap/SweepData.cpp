/*
 * Hands out a filled buffer piece by piece: Reset clears both marks, SetUsed limits what is
 * readable, ReadChunk moves on.
 */
#include "zemvi_encap/SweepData.h"

#include <algorithm>

void SweepData::Prepare(std::uint32_t width) {
    wordsPerRow_ = (width + 31) / 32;
    Reset(0);
}

void SweepData::Reset(std::size_t bytes) {
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    used_ = 0;
    read_ = 0;
}

std::span<const std::uint8_t> SweepData::ReadChunk(std::size_t n) {
    const std::size_t left = used_ - read_;
    n = std::min(n, left);
    // A view into the buffer, so a Reset that grows the buffer invalidates it.
    std::span<const std::uint8_t> chunk(buffer_.data() + read_, n);
    read_ += n;
    return chunk;
}
