#include "zemvi_encap/SweepWordEncoder.h"

#include <cstring>

namespace {

void PutControl(SweepWordEncoder& state, std::uint32_t word) {
    std::uint8_t* out = state.output;
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
    state.output += 4;
}

void PutData(SweepWordEncoder& state, std::uint32_t word) {
    std::memcpy(state.output, &word, 4);
    state.output += 4;
}

void Count(SweepWordEncoder& state, std::int64_t bytes) {
    state.used += bytes;
    state.streamBytes += bytes;
}

}  // namespace

void FlushLiteralRun(SweepWordEncoder& state) {
    const std::uint32_t n = state.literalCount;
    if (n == 0) return;
    const std::int64_t bytes = 4 * static_cast<std::int64_t>(n) + 4;
    if (state.used + bytes > state.capacity) state.overflow = true;
    PutControl(state, sweepcode::kLiteralRun + n);
    const std::uint32_t* word = state.literalStart;
    if (state.stride == 1) {
        std::memcpy(state.output, word, 4 * static_cast<std::size_t>(n));
        state.output += 4 * static_cast<std::size_t>(n);
    } else {
        for (std::uint32_t i = 0; i < n; ++i, word += state.stride) PutData(state, *word);
    }
    Count(state, bytes);
    state.literalCount = 0;
}

void FlushRepeatRun(SweepWordEncoder& state, std::uint32_t word) {
    const std::uint32_t n = state.repeatCount;
    if (n == 0) return;
    if (state.used + 8 > state.capacity) state.overflow = true;
    if (word == 0) {
        PutControl(state, sweepcode::kZeroRun + n);
        Count(state, 4);
    } else if (word == 0xFFFFFFFF) {
        PutControl(state, sweepcode::kOnesRun + n);
        Count(state, 4);
    } else {
        PutControl(state, sweepcode::kWordRun + n);
        PutData(state, word);
        Count(state, 8);
    }
    state.repeatCount = 0;
}

namespace {

// Words [0, 8) of `words` each differ from the word after them: true when
// none of the eight can open a run.  Branch-free, so it costs the same
// whatever the data.
bool EightSingles(const std::uint32_t* words) {
    unsigned equal = 0;
    for (int q = 0; q < 8; ++q) equal |= words[q] == words[q + 1] ? 1u : 0u;
    return equal == 0;
}

}  // namespace

// Maximal runs of equal words, found by looking ahead: a run of four or more
// becomes a repeat, and so does a run of two or three that ends the data;
// everything else joins the pending literal run.
const std::uint32_t* EncodeWords(const std::uint32_t* input, std::int64_t span, SweepWordEncoder& state) {
    const std::int64_t stride = state.stride;
    if (span < 1 || stride < 1) return input;
    const std::int64_t count = (span - 1) / stride + 1;
    state.touched = true;
    auto word = [&](std::int64_t i) { return input[i * stride]; };
    std::int64_t literalFrom = 0;
    auto flushLiteral = [&](std::int64_t to) {
        state.literalStart = input + literalFrom * stride;
        state.literalCount = static_cast<std::uint32_t>(to - literalFrom);
        FlushLiteralRun(state);
    };
    for (std::int64_t i = 0; i < count;) {
        std::int64_t end = i + 1;
        if (stride == 1) {  // the common case, scanned without the multiply
            // Dense data is mostly words unlike their neighbours: skip them
            // eight at a time while a ninth follows.
            while (i + 8 < count && EightSingles(input + i)) i += 8;
            end = i + 1;
            while (end < count && input[end] == input[i]) ++end;
        } else {
            const std::uint32_t value = word(i);
            while (end < count && word(end) == value) ++end;
        }
        const std::int64_t run = end - i;
        if (run >= sweepcode::kShortestRepeat || (run >= 2 && end == count)) {
            flushLiteral(i);
            state.repeatCount = static_cast<std::uint32_t>(run);
            FlushRepeatRun(state, word(i));
            literalFrom = end;
        }
        i = end;
    }
    flushLiteral(count);
    return input + (count - 1) * stride + 1;
}
