// Run-length coding of 32-bit words, the form the printer reads sweep data
// in.  Control words go out big-endian; the data words they carry keep their
// memory order, so the printer gets the masked raster's bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sweepcode {
inline constexpr std::uint32_t kLiteralRun = 0x40000000;
inline constexpr std::uint32_t kZeroRun = 0x10000000;
inline constexpr std::uint32_t kOnesRun = 0x20000000;
inline constexpr std::uint32_t kWordRun = 0x30000000;
inline constexpr std::uint32_t kFillerWord = 0x77777777;
// Runs of this many equal words or more become repeat commands.
inline constexpr std::uint32_t kShortestRepeat = 4;

// The most bytes one stream of `words` input words can code to.  Each literal
// run costs one control word; every literal run but the first follows a
// repeat of four or more words, which with that control word still costs no
// more than its words did, and a closing repeat of two or three costs no more
// than its words either.
constexpr std::size_t MaxStreamBytes(std::size_t words) { return words == 0 ? 0 : 4 * words + 4; }
}  // namespace sweepcode

// The coder state of one stream.
struct SweepWordEncoder {
    std::uint8_t* output = nullptr;  // where the next byte goes
    const std::uint32_t* literalStart = nullptr;
    std::uint32_t literalCount = 0;
    std::uint32_t repeatCount = 0;
    std::int64_t capacity = 0;  // bytes counted against the overflow limit
    std::int64_t used = 0;
    std::int64_t streamBytes = 0;  // bytes written for this stream
    std::int32_t stride = 1;       // words between consecutive input words
    bool touched = false;
    bool overflow = false;
};

// Writes the pending literal run, if any: its control word, then its words.
void FlushLiteralRun(SweepWordEncoder& state);
// Writes the pending repeat run of `word`, if any.
void FlushRepeatRun(SweepWordEncoder& state, std::uint32_t word);
// Codes input[0], input[stride], ... while the span, less the stride after
// each word, stays above 0, and flushes what is pending (a stride below 1
// takes nothing).  Returns the position after the last word taken (the
// input when nothing was taken).
const std::uint32_t* EncodeWords(const std::uint32_t* input, std::int64_t span, SweepWordEncoder& state);
