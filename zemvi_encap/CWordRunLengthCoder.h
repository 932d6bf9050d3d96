// The 16-bit word run-length coding of sweep data.  Each item of the coded
// stream is a big-endian control word, kind in the top four bits and the
// word count minus 1 below, then the words it carries:
//   0x1000 | n-1   n words of 0x0000
//   0x2000 | n-1   n words of 0xFFFF
//   0x3000 | n-1   n copies of the one word that follows
//   0x4000 | n-1   the n literal words that follow
// Inside the data only runs of six or more equal words become repeats; a run
// still pending at the end always does.  The coder keeps no state of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zemvi_encap/WordRunLengthState.h"

namespace wordrle {
inline constexpr std::uint16_t kZeroRun = 0x1000;
inline constexpr std::uint16_t kOnesRun = 0x2000;
inline constexpr std::uint16_t kRepeatRun = 0x3000;
inline constexpr std::uint16_t kLiteralRun = 0x4000;
inline constexpr std::uint16_t kCountMask = 0x0FFF;
}  // namespace wordrle

class CWordRunLengthCoder {
public:
    CWordRunLengthCoder() = default;
    virtual ~CWordRunLengthCoder() = default;

    // Codes the state's whole chunk into its output buffer.  A chunk of odd
    // length, or longer than the state's buffer is made for, is not coded.
    void Encode(WordRunLengthState& state) const;

    // What to send: the coded form when it is below 90% of the chunk, else
    // the chunk itself.  Always 1.  The view lives until the state is used
    // again or the chunk's buffer is reused.
    int GetResult(const WordRunLengthState& state, std::span<const std::uint8_t>& out) const;

    // Write the pending literal or repeat run as one item; answer the bytes
    // written (0 when nothing was pending).
    std::uint16_t FlushLiteral(WordRunLengthState& state) const;
    std::uint16_t FlushRepeat(WordRunLengthState& state, std::size_t repeatWordAt) const;

    // The coder's notice for a developer, framed in '#' lines.  It goes to the
    // debug output: a library does not write to the host's standard output.
    static void PrintBanner(std::string_view text);
};
