// The word run-length coder and the plane layout, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zemvi_encap/SweepEncodeJob.h"
#include "zemvi_encap/SweepWordEncoder.h"

namespace {

// The four bytes of A, and those of B, all differ, so a data word written in the wrong byte order
// shows up. F, like 0, has a run kind of its own that carries no data word. X also serves below as
// a word outside the test alphabets.
constexpr std::uint32_t A = 0x11223344;
constexpr std::uint32_t B = 0xA1B2C3D4;
constexpr std::uint32_t X = 0x00000100;
constexpr std::uint32_t F = 0xFFFFFFFF;

// What the coder should write, one 32-bit item at a time: control words
// big-endian, data words in memory order.
struct Item {
    bool control;
    std::uint32_t value;
};
Item C(std::uint32_t v) { return {true, v}; }
Item D(std::uint32_t v) { return {false, v}; }

// On a little-endian machine C(0x30000004) becomes 30 00 00 04, while D(A) becomes 44 33 22 11.
std::vector<std::uint8_t> Expected(const std::vector<Item>& items) {
    std::vector<std::uint8_t> bytes;
    for (const Item& item : items) {
        std::uint8_t word[4];
        if (item.control) {
            word[0] = static_cast<std::uint8_t>(item.value >> 24);
            word[1] = static_cast<std::uint8_t>(item.value >> 16);
            word[2] = static_cast<std::uint8_t>(item.value >> 8);
            word[3] = static_cast<std::uint8_t>(item.value);
        } else {
            std::memcpy(word, &item.value, 4);
        }
        bytes.insert(bytes.end(), word, word + 4);
    }
    return bytes;
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint32_t>& words, int stride = 1) {
    // The 64 spare bytes keep a coder that slightly exceeds the bound inside the buffer, so that a
    // test reports it instead of memory being corrupted.
    std::vector<std::uint8_t> out(sweepcode::MaxStreamBytes(words.size()) + 64, 0xEE);
    SweepWordEncoder state;
    state.output = out.data();
    // The stated capacity is far above what these inputs need, which keeps the overflow flag out
    // of the tests that use this helper.
    state.capacity = 1 << 20;
    state.stride = stride;
    // The count covers all input words, including those a stride skips, not just the words taken.
    EncodeWords(words.data(), static_cast<std::int64_t>(words.size()), state);
    out.resize(static_cast<std::size_t>(state.streamBytes));
    // The output pointer moves along with the byte count; callers that continue a stream rely on
    // the two agreeing.
    EXPECT_EQ(state.output - out.data(), state.streamBytes);
    return out;
}

struct CoderCase {
    std::string name;
    std::vector<std::uint32_t> input;
    std::vector<Item> output;
};

}  // namespace

TEST(SweepWordEncoder, GoldenRuns) {
    // The top hex digit of a control word is the kind (1 zeros, 2 ones, 3 another repeated word, 4
    // literal) and the rest is the word count. A repeat needs four equal words, or two at the end
    // of the input; shorter ones join the literal around them. So A A A B is one literal of four,
    // while B A A ends in a repeat of two.
    const std::vector<CoderCase> cases = {
        {"four equal then one", {A, A, A, A, B}, {C(0x30000004), D(A), C(0x40000001), D(B)}},
        {"three equal stay literal", {A, A, A, B}, {C(0x40000004), D(A), D(A), D(A), D(B)}},
        {"two equal at the end repeat", {B, A, A}, {C(0x40000001), D(B), C(0x30000002), D(A)}},
        {"zeros", {0, 0, 0, 0, 0}, {C(0x10000005)}},
        {"ones", {F, F, F, F, F}, {C(0x20000005)}},
        {"single word", {X}, {C(0x40000001), D(X)}},
        {"two equal alone", {A, A}, {C(0x30000002), D(A)}},
        {"literal, run, literal", {B, X, 0, 0, 0, 0, A, B},
         {C(0x40000002), D(B), D(X), C(0x10000004), C(0x40000002), D(A), D(B)}},
        {"two equal inside stay literal", {A, B, B, A}, {C(0x40000004), D(A), D(B), D(B), D(A)}},
        {"run after run", {A, A, A, A, F, F, F, F}, {C(0x30000004), D(A), C(0x20000004)}},
        {"three equal at the end repeat", {X, 0, 0, 0}, {C(0x40000001), D(X), C(0x10000003)}},
        {"run inside a run of pairs", {A, A, B, B, B, B, B, A},
         {C(0x40000002), D(A), D(A), C(0x30000005), D(B), C(0x40000001), D(A)}},
    };
    for (const CoderCase& c : cases) {
        EXPECT_EQ(Encode(c.input), Expected(c.output)) << c.name;
    }
}

TEST(SweepWordEncoder, StrideTakesEveryNthWordAndReturnsPastTheLast) {
    // Stride 2 takes the words at 0, 2, 4, 6 and 8, which are A A A A B; a 9 in the output would
    // mean that a skipped word was read.
    const std::vector<std::uint32_t> words = {A, 9, A, 9, A, 9, A, 9, B};
    EXPECT_EQ(Encode(words, 2), Expected({C(0x30000004), D(A), C(0x40000001), D(B)}));

    SweepWordEncoder state;
    std::vector<std::uint8_t> out(64);
    state.output = out.data();
    state.capacity = 64;
    state.stride = 3;
    EXPECT_EQ(EncodeWords(words.data() + 1, 7, state), words.data() + 8);  // takes words 1, 4, 7
    // The words taken are 9, A and 9, a literal of three: one control word and three data words
    // make 16 bytes.
    EXPECT_EQ(state.streamBytes, 16);
    EXPECT_TRUE(state.touched);

    // This state has no output buffer at all, so a count of zero has to return before anything is
    // written.
    SweepWordEncoder idle;
    EXPECT_EQ(EncodeWords(words.data(), 0, idle), words.data());
    EXPECT_FALSE(idle.touched);
    EXPECT_EQ(idle.streamBytes, 0);
}

TEST(SweepWordEncoder, OverflowIsFlaggedAndCodingGoesOn) {
    SweepWordEncoder state;
    // The real buffer is larger than the stated capacity of 8, because coding runs on past that
    // limit. The three words make one literal of 16 bytes, and streamBytes has to report all of
    // them.
    std::vector<std::uint8_t> out(64);
    state.output = out.data();
    state.capacity = 8;
    const std::vector<std::uint32_t> words = {A, B, X};
    EncodeWords(words.data(), 3, state);
    EXPECT_TRUE(state.overflow);
    EXPECT_EQ(state.streamBytes, 16);
}

// No stream codes to more than the bound the buffers are sized by, and the
// bound is reached: every sequence of up to 9 words over three words.
TEST(SweepWordEncoder, NoSequenceCodesPastTheWorstCaseBound) {
    // One word for each repeat kind: zeros, a plain word and ones.
    const std::uint32_t alphabet[3] = {0, A, F};
    std::size_t largestOverhead = 0;
    for (std::size_t length = 1; length <= 9; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= 3;
        for (std::size_t n = 0; n < combinations; ++n) {
            std::vector<std::uint32_t> words;
            // The case number is read as base-3 digits, lowest first, so n from 0 to 3^length - 1
            // gives each sequence once. With length 2, n = 5 has the digits 2 and 1 and gives F,
            // A.
            for (std::size_t i = 0, v = n; i < length; ++i, v /= 3) words.push_back(alphabet[v % 3]);
            const std::size_t bytes = Encode(words).size();
            ASSERT_LE(bytes, sweepcode::MaxStreamBytes(length)) << "length " << length << " case " << n;
            // The sizes are unsigned, so the difference is taken only when the code is longer than
            // the input; nine zeros code to 4 bytes for 36 and would wrap.
            if (bytes > 4 * length) largestOverhead = std::max(largestOverhead, bytes - 4 * length);
        }
    }
    // The worst case is one extra control word: a lone A takes 8 bytes for 4. A run that splits a
    // literal saves at least 8 bytes, more than the 4 the next literal's control word costs, so
    // the overhead does not add up.
    EXPECT_EQ(largestOverhead, sweepcode::MaxStreamBytes(1) - 4);
}

namespace {

// One coded item: its kind (top four bits), its word count and its words.
struct CodedItem {
    // The kind bits stay in their place at the top of the word, so they compare directly with the
    // sweepcode constants.
    std::uint32_t kind;
    std::uint32_t count;
    std::vector<std::uint32_t> words;  // what it stands for
};

// Reads a coded stream back into items; false when it does not parse.
bool ReadItems(const std::vector<std::uint8_t>& bytes, std::vector<CodedItem>& items) {
    std::size_t at = 0;
    auto next = [&](bool control, std::uint32_t& value) {
        // Fewer than four bytes left means a truncated stream; a tail of one to three bytes
        // therefore fails to parse instead of being dropped.
        if (at + 4 > bytes.size()) return false;
        if (control) {
            value = static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                    static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        } else {
            std::memcpy(&value, bytes.data() + at, 4);
        }
        at += 4;
        return true;
    };
    while (at < bytes.size()) {
        std::uint32_t control = 0;
        if (!next(true, control)) return false;
        CodedItem item{control & 0xF0000000, control & 0x0FFFFFFF, {}};
        std::uint32_t word = 0;
        switch (item.kind) {
            case sweepcode::kLiteralRun:
                for (std::uint32_t i = 0; i < item.count; ++i) {
                    if (!next(false, word)) return false;
                    item.words.push_back(word);
                }
                break;
            case sweepcode::kWordRun:
                if (!next(false, word)) return false;
                item.words.assign(item.count, word);
                break;
            case sweepcode::kZeroRun: item.words.assign(item.count, 0); break;
            case sweepcode::kOnesRun: item.words.assign(item.count, 0xFFFFFFFF); break;
            // Any other kind fails, so a stray filler or a data word mistaken for a control word
            // is likely to end the parse here.
            default: return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

// The one coding every sequence has: items that give the words back, each
// repeat a whole run of equal words, four or more long (two or more at the
// end), and literals that hold no such run and never follow one another.
// Every sequence of up to 8 words over three words, at strides 1 and 3.
TEST(SweepWordEncoder, EverySequenceCodesToItsOneForm) {
    const std::uint32_t alphabet[3] = {0, A, F};
    for (int stride : {1, 3}) {
        for (std::size_t length = 1; length <= 8; ++length) {
            std::size_t combinations = 1;
            for (std::size_t i = 0; i < length; ++i) combinations *= 3;
            for (std::size_t n = 0; n < combinations; ++n) {
                std::vector<std::uint32_t> words;
                for (std::size_t i = 0, v = n; i < length; ++i, v /= 3) words.push_back(alphabet[v % 3]);
                // Between the words taken, words that must be skipped.
                std::vector<std::uint32_t> strided;
                for (std::uint32_t w : words) {
                    strided.push_back(w);
                    for (int k = 1; k < stride; ++k) strided.push_back(X);
                }
                // The padding after the last word is cut, so that the input ends on a word that is
                // taken. At stride 3 the words 0, A become 0 X X A.
                strided.resize(strided.size() - static_cast<std::size_t>(stride - 1));
                std::vector<CodedItem> items;
                ASSERT_TRUE(ReadItems(Encode(strided, stride), items)) << "stride " << stride << " case " << n;

                std::vector<std::uint32_t> back;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const CodedItem& item = items[i];
                    const bool last = i + 1 == items.size();
                    // X stands in for a missing neighbour at either end. It is not in the
                    // alphabet, so the comparisons below hold there by themselves.
                    const std::uint32_t before = back.empty() ? X : back.back();
                    back.insert(back.end(), item.words.begin(), item.words.end());
                    // back already includes this item, so its size is the index of the first word
                    // after the item.
                    const std::uint32_t after = back.size() < words.size() ? words[back.size()] : X;
                    if (item.kind != sweepcode::kLiteralRun) {
                        EXPECT_GE(item.count, last ? 2u : 4u) << "case " << n << " item " << i;
                        // Unequal neighbours on both sides prove that the repeat covers the whole
                        // run and that no equal word was left to the item before or after it.
                        EXPECT_NE(before, item.words[0]) << "case " << n << " item " << i;
                        EXPECT_NE(after, item.words[0]) << "case " << n << " item " << i;
                        continue;
                    }
                    // Two literals in a row could have been one with a single control word.
                    EXPECT_TRUE(i == 0 || items[i - 1].kind != sweepcode::kLiteralRun) << "case " << n;
                    // Adding 3 on the left avoids the unsigned wrap that size() - 3 would give for
                    // literals shorter than three words.
                    for (std::size_t w = 0; w + 3 < item.words.size(); ++w) {
                        const bool run = item.words[w] == item.words[w + 1] && item.words[w] == item.words[w + 2] &&
                                         item.words[w] == item.words[w + 3];
                        EXPECT_FALSE(run) << "case " << n << " item " << i;
                    }
                    // A pair at the end of the input has to be a repeat, so the last literal may
                    // not end in two equal words.
                    if (last && item.count >= 2) {
                        EXPECT_NE(item.words[item.count - 1], item.words[item.count - 2]) << "case " << n;
                    }
                }
                // The items together have to give back exactly the words taken, which also shows
                // that no X from between them was coded.
                EXPECT_EQ(back, words) << "stride " << stride << " case " << n;
            }
        }
    }
}

namespace {

// The coder as a plain four-state machine, one word at a time: what the
// look-ahead coder must write for any input.
std::vector<std::uint8_t> EncodeByStates(const std::vector<std::uint32_t>& words) {
    std::vector<Item> items;
    // State 0 has read nothing, states 1 and 2 hold an open literal, and state 3 counts a repeat
    // that may follow a literal still held back. The literal is kept as a start and a count into
    // words, so its words have to stay contiguous.
    std::size_t literalStart = 0, literalCount = 0, repeatCount = 0;
    std::uint32_t repeatWord = 0;
    auto flushLiteral = [&] {
        // Without this return, input that opens with a run would get a control word for an empty
        // literal.
        if (literalCount == 0) return;
        items.push_back(C(sweepcode::kLiteralRun + static_cast<std::uint32_t>(literalCount)));
        for (std::size_t i = 0; i < literalCount; ++i) items.push_back(D(words[literalStart + i]));
        literalCount = 0;
    };
    auto flushRepeat = [&] {
        const auto n = static_cast<std::uint32_t>(repeatCount);
        if (repeatWord == 0) {
            items.push_back(C(sweepcode::kZeroRun + n));
        } else if (repeatWord == 0xFFFFFFFF) {
            items.push_back(C(sweepcode::kOnesRun + n));
        } else {
            items.push_back(C(sweepcode::kWordRun + n));
            items.push_back(D(repeatWord));
        }
        repeatCount = 0;
    };
    int state = 0;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::uint32_t w = words[at];
        const bool equal = at > 0 && w == words[at - 1];
        if (state == 0) {
            literalStart = at;
            literalCount = 1;
            state = 1;
        } else if (state == 1 || state == 2) {
            if (equal) {
                // The previous word was counted as a literal before its twin came; it moves to the
                // repeat, which therefore starts at 2.
                literalCount = state == 2 ? literalCount - 1 : 0;
                repeatCount = 2;
                repeatWord = w;
                state = 3;
            } else {
                ++literalCount;
                state = 2;
            }
        } else if (equal) {
            ++repeatCount;
        } else {
            if (repeatCount >= 4) {
                // The literal comes before the run in the input, so it has to be written first.
                // The word that broke the run opens the next literal.
                flushLiteral();
                flushRepeat();
                literalStart = at;
                literalCount = 1;
            } else {
                // A run of two or three goes back into the literal together with the word that
                // ended it. For A A B no literal is held, so at index 2 the start becomes 0 and
                // the count 0 + 2 + 1 = 3. If a literal is held, the run follows it directly and
                // the start stays.
                if (literalCount == 0) literalStart = at - repeatCount;
                literalCount += repeatCount + 1;
                repeatCount = 0;
            }
            state = 2;
        }
    }
    flushLiteral();
    // At the end of the input the repeat is written whatever its length, which is at least 2 in
    // state 3. This is where the lower threshold for the last run comes from.
    if (state == 3) flushRepeat();
    return Expected(items);
}

}  // namespace

// Longer sequences, where dense stretches are passed over several words at a
// time: runs of 1 to 6 equal words at every place among distinct words,
// strides 1 and 2, against the plain state machine.
TEST(SweepWordEncoder, LongSequencesCodeAsTheStateMachine) {
    // The fixed seed gives the same sequences on each run, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(99);
    const std::uint32_t runWords[3] = {0, A, F};
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint32_t> words;
        const std::size_t length = 1 + random() % 70;
        while (words.size() < length) {
            if (random() % 3 != 0) {
                words.push_back(0x01000000u + static_cast<std::uint32_t>(random() % 0xFFFFFF));  // never a run word
                continue;
            }
            const std::uint32_t w = runWords[random() % 3];
            // Lengths of 1 to 6 fall on both sides of the threshold of four. The last run may
            // carry the sequence past length, and two runs of the same word may meet and form a
            // longer one.
            for (std::uint32_t n = 1 + random() % 6; n > 0; --n) words.push_back(w);
        }
        const std::vector<std::uint8_t> expected = EncodeByStates(words);
        ASSERT_EQ(Encode(words), expected) << "round " << round;
        std::vector<std::uint32_t> strided;
        // An X after each word, less the last one, gives a stride-2 input with the same taken
        // words, so the same expected bytes apply.
        for (std::uint32_t w : words) strided.insert(strided.end(), {w, X});
        strided.pop_back();
        ASSERT_EQ(Encode(strided, 2), expected) << "round " << round << ", stride 2";
    }
}

namespace {

SweepEncodeJob TwoPlaneJob(const std::vector<std::uint32_t>& input, std::vector<std::uint8_t>& out) {
    SweepEncodeJob job;
    // The job keeps bare pointers to input and out, so both have to outlive it and keep their
    // storage.
    job.input = input.data();
    job.dataWords = static_cast<std::uint32_t>(input.size());
    job.columnGroups = 2;
    // A column group takes 2 words for plane 1 and 3 for plane 3, so two groups use up the 10
    // input words exactly.
    job.rows[1] = 2;
    job.streams[1] = 1;
    job.blocksPerGroup[1] = 1;
    job.rows[3] = 3;
    job.streams[3] = 2;
    job.blocksPerGroup[3] = 1;
    // MaxCodedBytes reads the job, so the planes have to be described before the buffer is sized.
    // The capacity is then exactly the worst case, with no byte to spare.
    out.assign(MaxCodedBytes(job), 0xEE);
    job.output = out.data();
    job.outputCapacity = out.size();
    return job;
}

}  // namespace

// Two planes over two column groups: each block opens with its plane's link
// table, the streams of a block are interleaved word by word with fillers,
// and the last tables point at the end of the data.
TEST(SweepEncodeJob, GoldenLayout) {
    const std::vector<std::uint32_t> input = {A, B, 0, X, 0,  // group 0: plane 1, plane 3
                                              A, A, F, F, F};
    std::vector<std::uint8_t> out;
    SweepEncodeJob job = TwoPlaneJob(input, out);
    EXPECT_FALSE(EncodeSweepPlanes(job));  // 76 bytes, far below (10 + 18·2)·8
    const std::uint32_t filler = sweepcode::kFillerWord;
    // The blocks start at bytes 0, 16, 40 and 52. A link added to its block's start gives the
    // plane's next block: 0 + 40 = 40 and 16 + 36 = 52. In the last group it gives the end: 40 +
    // 36 = 76 and 52 + 24 = 76. Plane 3 deals its words to two streams in turn: 0, X, 0 becomes a
    // zero run of 2 and a literal X, and a filler stands where the shorter first stream has run
    // out.
    const std::vector<std::uint8_t> expected = Expected({
        C(40), C(0x40000002), D(A), D(B),                            // plane 1, group 0
        C(36), C(36), C(0x10000002), C(0x40000001), C(filler), D(X),  // plane 3, group 0
        C(36), C(0x30000002), D(A),                                  // plane 1, group 1
        C(24), C(24), C(0x20000002), C(0x40000001), C(filler), D(F),  // plane 3, group 1
    });
    ASSERT_TRUE(job.encoded);
    EXPECT_EQ(job.total, expected.size());
    out.resize(job.total);
    EXPECT_EQ(out, expected);
    std::array<std::int32_t, SweepEncodeJob::kMaxPlanes> offsets;
    // A plane without data keeps the offset -1; the others hold the start of their first block.
    offsets.fill(-1);
    offsets[1] = 0;
    offsets[3] = 16;
    EXPECT_EQ(job.planeOffset, offsets);
    EXPECT_FALSE(job.fits);  // 76 bytes against 40 raw
}

TEST(SweepEncodeJob, RefusedJobsWriteNothing) {
    const std::vector<std::uint32_t> input = {A, B, 0, X, 0, A, A, F, F, F};
    struct Case {
        std::string name;
        void (*spoil)(SweepEncodeJob&);
    };
    // Each case spoils one thing in a job that is otherwise accepted. The blocks need 2 · (2 + 3)
    // = 10 words, so 9 is one too few.
    const std::vector<Case> cases = {
        {"output one byte short of the worst case", [](SweepEncodeJob& job) { --job.outputCapacity; }},
        {"blocks need more words than the input has", [](SweepEncodeJob& job) { job.dataWords = 9; }},
        {"a plane with rows and no streams", [](SweepEncodeJob& job) { job.streams[3] = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        SweepEncodeJob job = TwoPlaneJob(input, out);
        c.spoil(job);
        // The return value reports overflow, not refusal, so the outcome is read from encoded.
        EncodeSweepPlanes(job);
        EXPECT_FALSE(job.encoded) << c.name;
        EXPECT_EQ(job.total, 0u) << c.name;
        EXPECT_EQ(job.planeOffset[1], -1) << c.name;
        // The buffer was filled with 0xEE, so a full count shows that not one byte was changed to
        // another value.
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), static_cast<std::ptrdiff_t>(out.size())) << c.name;
    }
}

// The limit is (W + planes·G)·8 bytes; past it the flag is raised and the
// data is still coded whole.
TEST(SweepEncodeJob, OverflowIsReportedAndCodingFinishes) {
    const std::vector<std::uint32_t> input = {A};
    SweepEncodeJob job;
    job.input = input.data();
    job.dataWords = 1;
    job.columnGroups = 1;
    // The plane count enters the limit: here it is (1 + 1 · 1) · 8 = 16 bytes, which the 96 coded
    // bytes exceed. With 18 planes it would be 152 and the flag would stay down.
    job.planes = 1;
    job.rows[0] = 1;
    job.streams[0] = 8;
    job.blocksPerGroup[0] = 1;
    std::vector<std::uint8_t> out(MaxCodedBytes(job));
    job.output = out.data();
    job.outputCapacity = out.size();
    EXPECT_TRUE(EncodeSweepPlanes(job));
    EXPECT_TRUE(job.encoded);
    // One word over eight streams gives work to the first stream only. Its control word and data
    // word take two rounds, and the other seven streams are padded in both: 32 bytes of links and
    // 64 of rounds.
    EXPECT_EQ(job.total, 4u * 8 + 4u * 8 * 2);  // links, then two rounds of eight streams
}
