/*
 * Shortens a chunk of 16-bit words by coding runs of equal words as a control word and sending the
 * rest as counted literals. Encode walks the input once, holding at most one pending literal and
 * one pending run right behind it, and writes them in input order when a run long enough to code
 * ends. Progress is kept in the state passed in, which Encode resets for each chunk. GetResult is
 * read after Encode and picks the coded or the raw bytes.
 */
#include "zemvi_encap/CWordRunLengthCoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/debugout.h"

namespace {

std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The count is stored less one, so 1 word is stored as 0. A count of 0 would wrap to the full
// mask, which is why both flush methods return early on it.
void PutControl(WordRunLengthState& s, std::uint16_t kind, std::uint16_t words) {
    const auto control = static_cast<std::uint16_t>(kind | ((words - 1) & wordrle::kCountMask));
    s.output[s.outputCursor++] = static_cast<std::uint8_t>(control >> 8);
    s.output[s.outputCursor++] = static_cast<std::uint8_t>(control);
}

void PutWords(WordRunLengthState& s, std::size_t inputAt, std::size_t words) {
    std::memcpy(s.output.data() + s.outputCursor, s.input + inputAt, 2 * words);
    s.outputCursor += 2 * words;
}

enum class RunState { Start, OneWord, Literal, Repeat };

// The first word from byte `at` on (at least 2) that equals the word before
// it, or `length` when none does.  Dense data is mostly words unlike the one
// before them: they are passed over eight at a time where SSE2 is there.
std::size_t NextRepeat(const std::uint8_t* input, std::size_t at, std::size_t length) {
#if defined(__SSE2__)
    for (; at + 16 <= length; at += 16) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at - 2));
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(words, before)));
        // Each equal word sets two mask bits, so the lowest set bit is the byte offset of the
        // first match: bit 6 means the word at `at` + 6.
        if (equal != 0) return at + static_cast<std::size_t>(std::countr_zero(equal));
    }
#endif
    for (; at < length; at += 2) {
        if (input[at] == input[at - 2] && input[at + 1] == input[at - 1]) return at;
    }
    return length;
}

}  // namespace

void CWordRunLengthCoder::PrintBanner(std::string_view text) {
    // The 12 extra signs cover the six characters on each side of the text.
    const std::string rule(static_cast<std::uint16_t>(text.size() + 12), '#');
    std::string banner = rule + "\n##### ";
    banner += text;
    banner += " #####\n" + rule + "\n\n";
    win::OutputDebugStringA(banner.c_str());
}

std::uint16_t CWordRunLengthCoder::FlushLiteral(WordRunLengthState& s) const {
    const std::uint16_t n = s.literalCount;
    if (n == 0) return 0;
    PutControl(s, wordrle::kLiteralRun, n);
    PutWords(s, s.literalStart, n);
    // One control word and n data words, 2 bytes each: 3 words take 8 bytes.
    const auto written = static_cast<std::uint16_t>(2 * (n + 1));
    s.outputBytes = static_cast<std::uint16_t>(s.outputBytes + written);
    s.literalCount = 0;
    return written;
}

std::uint16_t CWordRunLengthCoder::FlushRepeat(WordRunLengthState& s, std::size_t repeatWordAt) const {
    const std::uint16_t n = s.repeatCount;
    if (n == 0) return 0;
    const std::uint16_t word = WordAt(s.input, repeatWordAt);
    std::uint16_t written = 2;
    // Runs of all-zero or all-one words need no data word, as the control's kind already tells the
    // value; other runs take 4 bytes.
    if (word == 0x0000) {
        PutControl(s, wordrle::kZeroRun, n);
    } else if (word == 0xFFFF) {
        PutControl(s, wordrle::kOnesRun, n);
    } else {
        PutControl(s, wordrle::kRepeatRun, n);
        PutWords(s, repeatWordAt, 1);
        written = 4;
    }
    s.outputBytes = static_cast<std::uint16_t>(s.outputBytes + written);
    s.repeatCount = 0;
    return written;
}

void CWordRunLengthCoder::Encode(WordRunLengthState& s) const {
    s.outputBytes = 0;
    s.literalCount = 0;
    s.repeatCount = 0;
    s.outputCursor = 0;
    s.coded = false;
    const std::size_t length = s.inputLength;
    if (length % 2 != 0) PrintBanner("Data length is odd.");
    // A last half word cannot be coded without reading past the chunk, and a
    // longer chunk could outgrow the buffer: such chunks go out raw.
    if (length % 2 != 0 || length > WordRunLengthState::kMaxInputBytes || s.input == nullptr) return;
    s.coded = true;
    if (length == 0) return;

    RunState state = RunState::Start;
    std::uint16_t previous = 0;
    std::size_t repeatWordAt = 0;
    for (std::size_t at = 0; at < length; at += 2) {
        // Start is left out because the search looks one word back, and `at` is still 0 there.
        if (state == RunState::OneWord || state == RunState::Literal) {
            // Words unlike the one before them join the literal run.
            const std::size_t same = NextRepeat(s.input, at, length);
            if (same != at) {
                s.literalCount = static_cast<std::uint16_t>(s.literalCount + (same - at) / 2);
                previous = WordAt(s.input, same - 2);
                state = RunState::Literal;
                at = same;
                if (at == length) break;
            }
        }
        const std::uint16_t w = WordAt(s.input, at);
        switch (state) {
            case RunState::Start:
                s.literalStart = at;
                s.literalCount = 1;
                previous = w;
                state = RunState::OneWord;
                break;
            case RunState::OneWord:
            case RunState::Literal:
                if (w == previous) {
                    // The previous word leaves the literal and starts the run.
                    s.literalCount = state == RunState::Literal ? static_cast<std::uint16_t>(s.literalCount - 1) : 0;
                    s.repeatCount = 2;
                    repeatWordAt = at;
                    state = RunState::Repeat;
                } else {
                    ++s.literalCount;
                    previous = w;
                    state = RunState::Literal;
                }
                break;
            case RunState::Repeat:
                if (w == previous) {
                    ++s.repeatCount;
                    break;
                }
                // With words A B B B C, the literal holds 1 word and the run 3 when C arrives. A
                // threshold of 2 codes A, then B three times, and opens a new literal at C; a
                // threshold of 3 gives one literal of 1 + 3 + 1 = 5 words.
                if (s.repeatCount > s.repeatThreshold) {
                    // The literal goes first because its words come before the run in the input.
                    FlushLiteral(s);
                    FlushRepeat(s, repeatWordAt);
                    s.literalStart = at;
                    s.literalCount = 1;
                } else {
                    // A short run stays inside the literal, with w after it.
                    if (s.literalCount == 0) s.literalStart = at - 2 * static_cast<std::size_t>(s.repeatCount);
                    s.literalCount = static_cast<std::uint16_t>(s.literalCount + s.repeatCount + 1);
                    s.repeatCount = 0;
                }
                previous = w;
                state = RunState::Literal;
                break;
        }
    }
    FlushLiteral(s);
    // A run that reaches the end is coded whatever its length, since the threshold is tested only
    // when a different word follows.
    if (state == RunState::Repeat) FlushRepeat(s, repeatWordAt);
}

int CWordRunLengthCoder::GetResult(const WordRunLengthState& s, std::span<const std::uint8_t>& out) const {
    const std::uint32_t in = s.inputLength;
    // The coded form must be under nine tenths of the input: for 100 bytes, 89 is taken and 90 is
    // not. The span only views the state's output or the input, so that memory must outlive it.
    if (s.coded && in != 0 && std::uint32_t{s.outputBytes} * 10 < in * 9) {
        out = {s.output.data(), s.outputBytes};
    } else {
        out = {s.input, in};
    }
    return 1;
}
