// One sweep's data as it goes out: the mask parameter blocks, then the coded
// planes.  The buffer grows to what the largest sweep so far needed and is
// kept for the next; nothing is allocated before a sweep needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class SweepData {
public:
    // For sweeps of `width` dots: empties the entry.
    void Prepare(std::uint32_t width);
    // Empties the entry and makes room for `bytes`.
    void Reset(std::size_t bytes);

    std::uint8_t* Data() { return buffer_.data(); }
    const std::uint8_t* Data() const { return buffer_.data(); }
    std::size_t Capacity() const { return buffer_.size(); }
    std::size_t Used() const { return used_; }
    void SetUsed(std::size_t bytes) { used_ = bytes <= buffer_.size() ? bytes : buffer_.size(); }
    std::uint32_t WordsPerRow() const { return wordsPerRow_; }

    // The next at most n bytes from the read position; empty when all was read.
    std::span<const std::uint8_t> ReadChunk(std::size_t n);

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::size_t read_ = 0;
    std::uint32_t wordsPerRow_ = 0;
};
