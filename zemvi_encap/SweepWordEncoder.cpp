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

const std::uint32_t* EncodeWords(const std::uint32_t* input, std::int64_t span, SweepWordEncoder& state) {
    if (span < 1) return input;
    enum { kStart, kOneLiteral, kLiteralRun, kRepeatRun } mode = kStart;
    const std::int32_t stride = state.stride;
    const std::uint32_t* at = input;
    const std::uint32_t* last = input;
    std::uint32_t previous = 0;
    std::uint32_t repeatWord = 0;
    state.touched = true;
    for (; span > 0; span -= stride, last = at, at += stride) {
        const std::uint32_t word = *at;
        const bool same = mode != kStart && word == previous;
        previous = word;
        switch (mode) {
            case kStart:
                state.literalStart = at;
                state.literalCount = 1;
                mode = kOneLiteral;
                break;
            case kOneLiteral:
            case kLiteralRun:
                if (same) {
                    // The previous word opens the run.
                    --state.literalCount;
                    state.repeatCount = 2;
                    repeatWord = word;
                    mode = kRepeatRun;
                } else {
                    ++state.literalCount;
                    mode = kLiteralRun;
                }
                break;
            case kRepeatRun:
                if (same) {
                    ++state.repeatCount;
                } else if (state.repeatCount >= sweepcode::kShortestRepeat) {
                    FlushLiteralRun(state);
                    FlushRepeatRun(state, repeatWord);
                    state.literalStart = at;
                    state.literalCount = 1;
                    mode = kLiteralRun;
                } else {
                    // Two or three equal words cost less as literals.
                    if (state.literalCount == 0) state.literalStart = at - stride * state.repeatCount;
                    state.literalCount += state.repeatCount + 1;
                    state.repeatCount = 0;
                    mode = kLiteralRun;
                }
                break;
        }
    }
    FlushLiteralRun(state);
    if (mode == kRepeatRun) FlushRepeatRun(state, repeatWord);
    return last + 1;
}
