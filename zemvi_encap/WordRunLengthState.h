// One job's working record for the 16-bit word run-length coder: the chunk
// being coded, the pending literal and repeat runs, and room for the coded
// form.  Positions are byte indices into the chunk and the output buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct WordRunLengthState {
    // Sweep data reaches the coder in chunks of at most this many bytes; the
    // output buffer holds the worst case of such a chunk (all literal, plus a
    // final control word and repeat word).
    static constexpr std::uint16_t kMaxInputBytes = 2048;
    static constexpr std::size_t kOutputBytes = 4130;
    static constexpr std::uint16_t kRepeatThreshold = 5;

    // Takes the chunk to code.  Always 1.
    int Init(const std::uint8_t* data, std::uint16_t length);

    std::size_t outputCursor = 0;    // next free byte of the output
    std::size_t literalStart = 0;    // first input byte of the pending literal run
    std::uint16_t outputBytes = 0;
    std::uint16_t literalCount = 0;  // words
    std::uint16_t repeatCount = 0;   // words
    std::array<std::uint8_t, kOutputBytes> output{};
    const std::uint8_t* input = nullptr;
    std::uint16_t repeatThreshold = kRepeatThreshold;
    std::uint16_t inputLength = 0;   // bytes
    // False when the chunk was not coded (odd or oversized): it goes out raw.
    bool coded = false;
};
