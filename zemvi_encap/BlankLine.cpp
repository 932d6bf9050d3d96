/*
 * Looks for a non-zero byte in eight-byte words, then singly in the tail: 19 bytes take two words
 * and three bytes.
 */
#include "zemvi_encap/BlankLine.h"

#include <cstddef>
#include <cstring>

int IsBlankLine(const std::uint8_t* bytes, std::int32_t length) {
    if (length <= 0 || bytes == nullptr) return 1;
    const auto size = static_cast<std::size_t>(length);
    std::size_t at = 0;
    for (; size - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // Copying avoids an unaligned read.
        std::memcpy(&word, bytes + at, sizeof word);
        if (word != 0) return 0;
    }
    for (; at < size; ++at) {
        if (bytes[at] != 0) return 0;
    }
    return 1;
}
