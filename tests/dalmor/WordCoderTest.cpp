// The 16-bit word run-length coder and the dalmor job writer that sends its
// output.  Coded streams are checked against bytes written from the control
// word table, and every coded form is read back by a decoder written here
// from the wire format alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dalmor/CDalmorJobWriter.h"
#include "dalmor/DalmorProfile.h"
#include "kestrin/KestrinProfile.h"
#include "platform/debugout.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/CWordRunLengthCoder.h"
#include "zemvi_encap/WordRunLengthState.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a coded sweep-data block; nothing when the block is malformed.
std::optional<Bytes> Decode(std::span<const std::uint8_t> coded) {
    Bytes out;
    // Each pass consumes one control word and whatever follows it, and at never passes the end, so
    // the unsigned subtractions below cannot wrap.
    std::size_t at = 0;
    while (at < coded.size()) {
        if (coded.size() - at < 2) return std::nullopt;
        // Words travel high byte first. The top four bits pick the form and the low twelve hold
        // the count less one, so 0x4004 is a literal of 5 words and n is at least 1.
        const unsigned control = coded[at] << 8 | coded[at + 1];
        at += 2;
        const std::size_t n = (control & 0x0FFF) + 1;
        switch (control >> 12) {
            case 1: out.insert(out.end(), 2 * n, 0x00); break;
            case 2: out.insert(out.end(), 2 * n, 0xFF); break;
            case 3:
                // A repeat is followed by the one word to repeat, so both of its bytes must be
                // present before the loop reads them.
                if (coded.size() - at < 2) return std::nullopt;
                for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), {coded[at], coded[at + 1]});
                at += 2;
                break;
            case 4:
                // The length is tested before the iterators are formed, since an iterator past the
                // end of the span would already be undefined.
                if (coded.size() - at < 2 * n) return std::nullopt;
                out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(at),
                           coded.begin() + static_cast<std::ptrdiff_t>(at + 2 * n));
                at += 2 * n;
                break;
            // Only forms 1 to 4 exist on the wire; 0 and 5 to 15 make the whole block malformed.
            default: return std::nullopt;
        }
    }
    return out;
}

// Owned copies of one coding attempt, so they outlive the coder, its state and the input buffer.
// The coded bytes are kept even when the raw input was chosen, which lets tests check the stream
// in both cases.
struct Coded {
    Bytes coded;  // the coder's output buffer
    Bytes sent;   // what GetResult chose
    bool sentCoded = false;
};

// Takes one chunk through Init, Encode and GetResult, in that order. The size is narrowed to 16
// bits, so an input of 65536 bytes or more would wrap.
Coded CodeChunk(const Bytes& input) {
    // A buffer of exactly the input's size, so a read past it shows under ASan.
    auto exact = std::make_unique<std::uint8_t[]>(input.size() + (input.empty() ? 1 : 0));
    std::copy(input.begin(), input.end(), exact.get());
    CWordRunLengthCoder coder;
    WordRunLengthState state;
    EXPECT_EQ(state.Init(exact.get(), static_cast<std::uint16_t>(input.size())), 1);
    coder.Encode(state);
    // This is a view and not a copy. It may lie in the input or in the output buffer, so both must
    // live until its bytes are copied below.
    std::span<const std::uint8_t> sent;
    EXPECT_EQ(coder.GetResult(state, sent), 1);
    Coded result;
    result.coded.assign(state.output.begin(), state.output.begin() + state.outputBytes);
    result.sent.assign(sent.begin(), sent.end());
    // The addresses are compared, not the contents, because the question is which buffer GetResult
    // picked.
    result.sentCoded = sent.data() == state.output.data();
    return result;
}

// Writes each word high byte first, as the wire does, whatever the host's byte order: 0x1234
// becomes 12 34.
Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes bytes;
    for (std::uint16_t w : words) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
    return bytes;
}

// The count n is in words, so Repeat(0, 8) gives 16 bytes.
Bytes Repeat(std::uint16_t word, int n) {
    Bytes bytes;
    for (int i = 0; i < n; ++i) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
    return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Three different words that are neither all zeros nor all ones, so a run in a test case appears
// only where the same word is written or repeated side by side.
constexpr std::uint16_t A = 0x1234, B = 0xABCD, C = 0x5678;

}  // namespace

// Checks the stream and the choice separately: a stream can be right and still lose to the raw
// chunk. One word shows it, since 2 bytes of input become 4 coded bytes.
TEST(WordRunLengthCoder, CodesEachCaseAsTheControlWordTableGives) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes coded;
        bool sentCoded;
    };
    // A run between other words needs 6 words to become a repeat, but at the end 2 are enough. The
    // 90% limit is strict: with 40 bytes of input, the 15-word literal and repeat take 36 bytes,
    // exactly 90%, and go raw, while the 14-word literal and repeat take 34 bytes and are sent.
    const Case cases[] = {
        {"empty chunk", {}, {}, false},
        {"one word", Words({A}), Words({0x4000, A}), false},
        {"eight zero words", Repeat(0, 8), Words({0x1007}), true},
        {"run of 3 folds into the literal", Words({A, B, B, B, C}), Words({0x4004, A, B, B, B, C}), false},
        {"run of 5 between others stays literal", Cat({Words({A}), Repeat(B, 5), Words({C})}),
         Words({0x4006, A, B, B, B, B, B, C}), false},
        {"run of 6 between others is a repeat", Cat({Words({A}), Repeat(B, 6), Words({C})}),
         Words({0x4000, A, 0x3005, B, 0x4000, C}), true},
        {"run of 2 at the end: generic", Words({A, B, B}), Words({0x4000, A, 0x3001, B}), false},
        {"run of 2 at the end: zeros", Words({A, 0, 0}), Words({0x4000, A, 0x1001}), false},
        {"run of 2 at the end: ones", Words({A, 0xFFFF, 0xFFFF}), Words({0x4000, A, 0x2001}), false},
        {"run of 2 at the end: 00FF", Words({A, 0x00FF, 0x00FF}), Words({0x4000, A, 0x3001, 0x00FF}), false},
        {"run of 2 at the end: FF00", Words({A, 0xFF00, 0xFF00}), Words({0x4000, A, 0x3001, 0xFF00}), false},
        {"starts with a long run: no empty literal", Cat({Repeat(0xFFFF, 6), Words({A})}),
         Words({0x2005, 0x4000, A}), true},
        {"starts with a short run", Words({B, B, B, C}), Words({0x4003, B, B, B, C}), false},
        {"whole chunk one run", Repeat(C, 1024), Words({0x33FF, C}), true},
        {"runs of 6 back to back", Cat({Repeat(0, 6), Repeat(0xFFFF, 6), Repeat(A, 6)}),
         Words({0x1005, 0x2005, 0x3005, A}), true},
        {"literal, short run, literal", Words({A, C, B, B, A, C}), Words({0x4005, A, C, B, B, A, C}), false},
        {"coded at exactly 90% goes raw", Cat({Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), Repeat(B, 5)}),
         Words({0x400E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x3004, B}), false},
        {"coded just under 90% is sent", Cat({Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), Repeat(B, 6)}),
         Words({0x400D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x3005, B}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Coded r = CodeChunk(c.input);
        EXPECT_EQ(r.coded, c.coded);
        EXPECT_EQ(r.sentCoded, c.sentCoded);
        EXPECT_EQ(r.sent, c.sentCoded ? c.coded : c.input);
    }
}

// Round trip over generated chunks: runs of every length up to 8 at the start,
// in the middle and at the end, mostly-zero data, random data, all lengths.
TEST(WordRunLengthCoder, EveryCodedFormDecodesToItsChunk) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failing chunk
    // comes back on the next run.
    std::mt19937 random(20261217);
    auto check = [](const Bytes& input) {
        const Coded r = CodeChunk(input);
        const std::optional<Bytes> decoded = Decode(r.coded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, input);
        // The worst case is a single literal over the whole chunk, which costs one control word,
        // or 2 bytes.
        EXPECT_LE(r.coded.size(), input.size() + 2);
        // The 90% rule in whole numbers: 36 coded bytes for 40 of input give 360 < 360, which is
        // false, so the chunk stays raw.
        const bool smaller = !input.empty() && r.coded.size() * 10 < input.size() * 9;
        EXPECT_EQ(r.sentCoded, smaller);
        EXPECT_EQ(r.sent, smaller ? r.coded : input);
    };
    // 0x00FF and 0xFF00 would be taken for zeros or ones by a coder that looked at only one byte
    // of the word.
    const std::uint16_t runWords[] = {0x0000, 0xFFFF, 0x00FF, 0xFF00, 0x1234};
    for (std::uint16_t word : runWords) {
        // Lengths 1 to 8 cover both sides of the step from 5 to 6 words, where a run in the middle
        // turns into a repeat.
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(testing::Message() << std::hex << word << std::dec << " x" << n);
            // 0x1234 is also A, so for that word the run at the start is one longer than n.
            check(Cat({Repeat(word, n), Words({A, B})}));
            check(Cat({Words({A, B}), Repeat(word, n), Words({C})}));
            check(Cat({Words({A, B}), Repeat(word, n)}));
            check(Repeat(word, n));
        }
    }
    // The step of 2 keeps the lengths even, and the last pass is a full chunk.
    for (std::size_t length = 0; length <= WordRunLengthState::kMaxInputBytes; length += 2) {
        SCOPED_TRACE(length);
        Bytes mostlyZero(length);
        Bytes noisy(length);
        for (std::size_t i = 0; i < length; ++i) {
            // About one byte in 16 is replaced, which leaves zero runs of many lengths between
            // short literals.
            if (random() % 16 == 0) mostlyZero[i] = static_cast<std::uint8_t>(random());
            noisy[i] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 4);
        }
        check(mostlyZero);
        check(noisy);
        // A failed ASSERT inside the lambda leaves only the lambda, so the loop has to stop itself
        // here.
        if (HasFatalFailure()) return;
    }
}

// Chunks the coder cannot take whole go out raw: an odd length (its last
// byte would need a read past the chunk), and more than a chunk's bytes.  The
// odd-length notice goes to the debug output, never to standard output.
TEST(WordRunLengthCoder, OddAndOversizedChunksGoOutRawWithTheNoticeInTheDebugOutput) {
    // Take also empties the debug output, so what is compared later comes from this test alone.
    win::DebugOutput::Take();
    testing::internal::CaptureStdout();
    // 41 bytes. The 40 zero bytes would shrink well, so only the odd length can keep this chunk
    // raw.
    const Bytes odd = Cat({Repeat(0, 20), Bytes{7}});
    const Coded r = CodeChunk(odd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(r.sentCoded);
    EXPECT_EQ(r.sent, odd);
    // 31 signs match the width of the message line between the two rules.
    const std::string rule(31, '#');
    EXPECT_EQ(win::DebugOutput::Take(),
              (std::vector<std::string>{rule + "\n##### Data length is odd. #####\n" + rule + "\n\n"}));

    // One word over the limit and all zeros, so the size alone decides. The length is even, hence
    // no notice is expected.
    const Bytes large = Repeat(0, WordRunLengthState::kMaxInputBytes / 2 + 1);
    const Coded big = CodeChunk(large);
    EXPECT_FALSE(big.sentCoded);
    EXPECT_EQ(big.sent, large);
    EXPECT_TRUE(win::DebugOutput::Take().empty());
}

namespace {

// A packet's dataLength counts the bytes sent and rawLength the bytes before coding; the tests
// take a chunk as coded when the first is smaller.
struct SentChunk {
    std::uint16_t dataLength;
    std::uint16_t rawLength;  // bytes 10-11 of the header
    Bytes data;
};

// Sends `data` as one sweep's data through a module's real job writer and
// returns the sweep-data packets of the stream.
std::vector<SentChunk> SendThroughWriter(const ModuleProfile& profile, std::uint32_t compressionLevel,
                                         const Bytes& data) {
    RecordingStream stream;
    // The stream and the pen map are declared before the writer, so they are destroyed after it.
    CPenMap penMap(profile.planeSlots);
    auto writer = profile.makeJobWriter(profile, profile.jobWriterModel, profile.jobWriterMode);
    auto* jobWriter = dynamic_cast<CZemviJobWriter*>(writer.get());
    // ASSERT_NE cannot be used in a function that returns a value, hence the EXPECT followed by a
    // plain return.
    EXPECT_NE(jobWriter, nullptr);
    if (jobWriter == nullptr) return {};
    jobWriter->StartJob(&stream, 1, &penMap, compressionLevel, 0, nullptr, nullptr, 0, nullptr);
    jobWriter->SendSweepData(data);
    jobWriter->EndJob();
    const ZemviParseResult parsed = ParseZemviStream(stream.Bytes());
    EXPECT_TRUE(parsed.ok) << parsed.error;
    std::vector<SentChunk> chunks;
    for (const ZemviPacket& p : parsed.packets) {
        // The job's other packets share the stream; only type 0 with command 4 carries sweep data.
        if (p.type != 0 || p.command != 4) continue;
        EXPECT_EQ(p.payload.size(), 5u);
        // EXPECT does not stop the test, so a short payload is skipped before its bytes are
        // indexed.
        if (p.payload.size() < 5) continue;
        EXPECT_EQ(p.payload[2], 0xFF);
        EXPECT_EQ(p.payload[4], 0xFF);
        chunks.push_back({p.dataLength, static_cast<std::uint16_t>(p.payload[0] << 8 | p.payload[1]), p.data});
    }
    return chunks;
}

// A sweep's data: mostly white, some dithered text, a solid fill.
Bytes SweepLikeData(std::size_t size) {
    // The vector starts as zeros, which stand for white.
    Bytes data(size);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < size; ++i) {
        // Dividing by 2 picks whole words: one word in 7 is noise and the 6 between are zero, just
        // long enough for a repeat. The pattern fills the first 200 bytes of every 1500, and the
        // solid fill takes the last 200.
        if (i % 1500 < 200) data[i] = (i / 2) % 7 == 0 ? static_cast<std::uint8_t>(random()) : 0;
        if (i % 1500 >= 1300) data[i] = 0xFF;
    }
    return data;
}

}  // namespace

TEST(WordRunLengthCoder, DalmorWriterCodesChunksThatShrinkAndSaysSoInTheHeader) {
    const Bytes data = SweepLikeData(7000);
    // A chunk that stays raw in the middle: noise does not shrink.
    Bytes withNoise = data;
    std::mt19937 random(11);
    // Setting the low bit keeps every byte nonzero, so this range, exactly the second chunk, has
    // no zero runs to code.
    for (std::size_t i = 2048; i < 4096; ++i) withNoise[i] = static_cast<std::uint8_t>(random() | 1);

    // The cast gives both pointers the same type, which the braced list needs to deduce its
    // element type.
    for (const Bytes* input : {&data, static_cast<const Bytes*>(&withNoise)}) {
        const std::vector<SentChunk> chunks = SendThroughWriter(DalmorProfile(), 1, *input);
        ASSERT_EQ(chunks.size(), 4u);
        Bytes joined;
        int coded = 0;
        for (const SentChunk& c : chunks) {
            EXPECT_EQ(c.data.size(), c.dataLength);
            // A shorter data length is the only sign that a chunk is coded, so the reader must
            // compare the two lengths before decoding.
            if (c.dataLength < c.rawLength) {
                ++coded;
                const std::optional<Bytes> decoded = Decode(c.data);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_EQ(decoded->size(), c.rawLength);
                joined.insert(joined.end(), decoded->begin(), decoded->end());
            } else {
                EXPECT_EQ(c.dataLength, c.rawLength);
                joined.insert(joined.end(), c.data.begin(), c.data.end());
            }
        }
        EXPECT_EQ(joined, *input);
        EXPECT_EQ(coded, input == &data ? 4 : 3);
        // The last chunk holds the remaining 856 bytes.
        EXPECT_EQ(chunks[3].rawLength, 7000 - 3 * 2048);
    }
}

// A last chunk of odd length cannot be coded whole: it goes out raw, and the
// module writes nothing to standard output.
TEST(WordRunLengthCoder, DalmorWriterSendsAnOddLastChunkRaw) {
    // Every byte is zero, so both chunks would shrink; the second is raw only because 301 is odd.
    const Bytes data(2048 + 301, 0);
    win::DebugOutput::Take();
    testing::internal::CaptureStdout();
    const std::vector<SentChunk> chunks = SendThroughWriter(DalmorProfile(), 1, data);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].data, (Bytes{0x13, 0xFF}));  // 1024 zero words
    EXPECT_EQ(chunks[0].rawLength, 2048);
    EXPECT_EQ(chunks[1].dataLength, 301);
    EXPECT_EQ(chunks[1].rawLength, 301);
    EXPECT_EQ(chunks[1].data, Bytes(301, 0));
    EXPECT_EQ(win::DebugOutput::Take().size(), 1u);
}

// Level 0x0100 is nonzero and still leaves coding off, so a plain nonzero test of the level would
// fail here. Kestrin stays raw even at level 1.
TEST(WordRunLengthCoder, WritersWithoutTheCoderSendRawChunks) {
    // The generator is seeded the same way on each call, so the first 2048 bytes equal the chunk
    // that the dalmor writer does code at level 1.
    const Bytes data = SweepLikeData(3000);
    const std::pair<const ModuleProfile*, std::uint32_t> cases[] = {
        {&DalmorProfile(), 0}, {&DalmorProfile(), 0x0100}, {&KestrinProfile(), 1}};
    for (const auto& [profile, level] : cases) {
        SCOPED_TRACE(testing::Message() << profile->moduleName << " level " << level);
        const std::vector<SentChunk> chunks = SendThroughWriter(*profile, level, data);
        ASSERT_EQ(chunks.size(), 2u);
        Bytes joined;
        for (const SentChunk& c : chunks) {
            EXPECT_EQ(c.dataLength, c.rawLength);
            joined.insert(joined.end(), c.data.begin(), c.data.end());
        }
        EXPECT_EQ(joined, data);
    }
}
