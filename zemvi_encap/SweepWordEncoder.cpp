#include "zemvi_encap/SweepWordEncoder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if !defined(__SSE2__)
// Words [0, 8) of `words` each differ from the word after them: true when
// none of the eight can open a run.  Branch-free, so it costs the same
// whatever the data.
bool EightSingles(const std::uint32_t* words) {
    unsigned equal = 0;
    for (int q = 0; q < 8; ++q) equal |= words[q] == words[q + 1] ? 1u : 0u;
    return equal == 0;
}
#endif

// The first word from `from` on that equals the word after it (where a run
// can open), or `count` when there is none.  Dense data is mostly words
// unlike their neighbours: they are passed over eight at a time.
std::int64_t NextPair(const std::uint32_t* input, std::int64_t from, std::int64_t count) {
    std::int64_t q = from;
#if defined(__SSE2__)
    auto load = [&](std::int64_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at)); };
    auto equalMask = [](__m128i a, __m128i b) {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))));
    };
    for (; q + 8 < count; q += 8) {
        const unsigned equal = equalMask(load(q), load(q + 1)) | equalMask(load(q + 4), load(q + 5)) << 4;
        if (equal != 0) return q + std::countr_zero(equal);
    }
#else
    while (q + 8 < count && EightSingles(input + q)) q += 8;
#endif
    for (; q + 1 < count; ++q) {
        if (input[q] == input[q + 1]) return q;
    }
    return count;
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
            // A word unlike the next one joins the literal run.
            i = NextPair(input, i, count);
            if (i == count) break;
            end = i + 2;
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
