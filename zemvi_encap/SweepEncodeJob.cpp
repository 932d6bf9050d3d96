/*
 * Turns masked raster words into a sweep's linked, interleaved blocks. EncodeSweepPlanes first has
 * the job's shape checked against its input and output sizes, then walks the input once, by column
 * group, plane and block, with the output pointer moving along. A block of several streams is
 * gathered, coded stream by stream into work buffers and interleaved; a block of one stream is
 * coded straight into the output. A block's link table is reserved first and filled in once the
 * plane's next block, or the end of the data, is known.
 */
#include "zemvi_encap/SweepEncodeJob.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zemvi_encap/SweepWordEncoder.h"

namespace {

// Written byte by byte, so links come out big-endian whatever the host's byte order.
void PutBE32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

std::size_t Ceil(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Words stream k of a block of `rows` words in `streams` streams takes.
std::size_t StreamWords(std::size_t rows, std::size_t streams, std::size_t k) {
    // The test keeps rows - k from wrapping when a block has fewer rows than streams. Ten rows in
    // 4 streams give 3, 3, 2 and 2 words.
    return k < rows ? Ceil(rows - k, streams) : 0;
}

// Stream k's w-th word goes to word w·streams + k of `out`; a stream that
// ends early is filled out to the longest.  Returns the end of what it wrote.
std::uint8_t* Interleave(const std::vector<std::vector<std::uint8_t>>& work, const std::vector<std::size_t>& words,
                         std::uint32_t streams, std::size_t shortest, std::size_t longest, std::uint8_t* out) {
    std::size_t w = 0;
    if (streams == 2) {
        const std::uint8_t* a = work[0].data();
        const std::uint8_t* b = work[1].data();
#if defined(__SSE2__)
        // Stops at the shorter stream, so both loads stay within coded words. The low unpack gives
        // a0 b0 a1 b1, the high one a2 b2 a3 b3.
        for (; w + 4 <= shortest; w += 4) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * w));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(first, second));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(first, second));
            out += 32;
        }
#endif
        for (; w < shortest; ++w, out += 8) {
            std::memcpy(out, a + 4 * w, 4);
            std::memcpy(out + 4, b + 4 * w, 4);
        }
    } else {
        for (; w < shortest; ++w) {
            for (std::uint32_t k = 0; k < streams; ++k, out += 4) std::memcpy(out, work[k].data() + 4 * w, 4);
        }
    }
    // From here on at least one stream has ended. Streams of 3 and 5 words give 10 words in all,
    // with fillers in stream 0's last two places.
    for (; w < longest; ++w) {
        for (std::uint32_t k = 0; k < streams; ++k, out += 4) {
            if (w < words[k]) {
                std::memcpy(out, work[k].data() + 4 * w, 4);
            } else {
                PutBE32(out, sweepcode::kFillerWord);
            }
        }
    }
    return out;
}

// The words of each stream of a block side by side, stream 0's first: stream
// k takes rows k, k + streams, ...  Two streams are split four words of each
// at a time where SSE2 is there.
void GatherStreams(const std::uint32_t* input, std::uint32_t rows, std::uint32_t streams, std::uint32_t* out) {
    if (streams == 2) {
        std::uint32_t* even = out;
        // The odd rows start right behind the even ones: with 10 rows, even rows fill out[0] to
        // out[4] and odd rows out[5] to out[9].
        std::uint32_t* odd = out + StreamWords(rows, 2, 0);
        std::uint32_t j = 0;
#if defined(__SSE2__)
        for (; j + 8 <= rows; j += 8) {
            // The float type is there for the two-source shuffle; the bits are only moved, never
            // calculated with.
            const __m128 first = _mm_loadu_ps(reinterpret_cast<const float*>(input + j));
            const __m128 second = _mm_loadu_ps(reinterpret_cast<const float*>(input + j + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(even + j / 2),
                             _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + j / 2),
                             _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))));
        }
#endif
        for (; j < rows; ++j) (j % 2 == 0 ? even : odd)[j / 2] = input[j];
        return;
    }
    for (std::uint32_t k = 0; k < streams; ++k) {
        for (std::uint32_t j = k; j < rows; j += streams) *out++ = input[j];
    }
}

// The coding loop does not test for the end of input or output, so these checks beforehand have to
// cover both.
bool Acceptable(const SweepEncodeJob& job) {
    if (job.planes < 0 || job.planes > SweepEncodeJob::kMaxPlanes) return false;
    std::size_t groupWords = 0;
    for (int i = 0; i < job.planes; ++i) {
        const std::size_t i_ = static_cast<std::size_t>(i);
        if (job.rows[i_] == 0) continue;
        if (job.streams[i_] == 0) return false;
        // The input words one column group consumes, rows times blocks summed over the planes with
        // data.
        groupWords += static_cast<std::size_t>(job.blocksPerGroup[i_]) * job.rows[i_];
    }
    if (groupWords * job.columnGroups > job.dataWords) return false;
    if (job.columnGroups != 0 && (job.input == nullptr || job.output == nullptr)) return false;
    return MaxCodedBytes(job) <= job.outputCapacity;
}

}  // namespace

std::size_t MaxCodedBytes(const SweepEncodeJob& job) {
    std::size_t perGroup = 0;
    for (int i = 0; i < std::min(job.planes, SweepEncodeJob::kMaxPlanes); ++i) {
        const std::size_t i_ = static_cast<std::size_t>(i);
        const std::size_t rows = job.rows[i_];
        const std::size_t streams = job.streams[i_];
        if (rows == 0 || streams == 0) continue;
        // Stream 0 is never shorter than the others, and the others are padded to the longest
        // coded one, so its worst case serves for all.
        const std::size_t longest = sweepcode::MaxStreamBytes(StreamWords(rows, streams, 0)) / 4;
        // The 1 is the stream's link word. Ten rows in 4 streams: stream 0 has 3 words, at most 4
        // coded, so a block takes up to 4 * 4 * (1 + 4) = 80 bytes.
        perGroup += job.blocksPerGroup[i_] * 4 * streams * (1 + longest);
    }
    return perGroup * job.columnGroups;
}

bool EncodeSweepPlanes(SweepEncodeJob& job) {
    job.planeOffset.fill(-1);
    job.total = 0;
    job.fits = false;
    job.encoded = false;
    // The return value is also false for a job coded without overflow; `encoded` tells the two
    // apart.
    if (!Acceptable(job)) return false;

    const std::size_t planes = static_cast<std::size_t>(job.planes);
    // Each plane's latest link table, null until its first block.
    std::array<std::uint8_t*, SweepEncodeJob::kMaxPlanes> linkTable{};
    std::size_t longestStream = 0;
    for (std::size_t i = 0; i < planes; ++i) {
        if (job.rows[i] != 0) longestStream = std::max(longestStream, StreamWords(job.rows[i], job.streams[i], 0));
    }
    // One work buffer per stream, reused by every block.
    std::vector<std::vector<std::uint8_t>> work;
    std::vector<std::size_t> workWords;
    std::vector<std::uint32_t> gathered;

    // One state serves the whole job: `used` and `overflow` build up over all streams, while
    // output and streamBytes are set anew for each.
    SweepWordEncoder state;
    state.capacity =
        (static_cast<std::int64_t>(job.dataWords) + static_cast<std::int64_t>(job.planes) * job.columnGroups) * 8;
    std::uint8_t* out = job.output;
    const std::uint32_t* input = job.input;

    // The input pointer simply advances by each block's rows, so the masked data must lie in
    // exactly this loop order.
    for (std::uint32_t g = 0; g < job.columnGroups; ++g) {
        for (std::size_t i = 0; i < planes; ++i) {
            const std::uint32_t rows = job.rows[i];
            if (rows == 0) continue;
            const std::uint32_t streams = job.streams[i];
            for (std::uint32_t b = 0; b < job.blocksPerGroup[i]; ++b) {
                if (linkTable[i] == nullptr) {
                    job.planeOffset[i] = static_cast<std::int32_t>(out - job.output);
                } else {
                    // Measured from the start of the previous table, across blocks of other planes
                    // in between; every link of that table gets the same value.
                    const auto distance = static_cast<std::uint32_t>(out - linkTable[i]);
                    for (std::uint32_t k = 0; k < streams; ++k) PutBE32(linkTable[i] + 4 * k, distance);
                }
                linkTable[i] = out;
                out += 4 * static_cast<std::size_t>(streams);
                state.used += 4 * static_cast<std::int64_t>(streams);

                if (streams == 1) {
                    // One stream needs no interleaving: it is coded in place.
                    state.output = out;
                    state.stride = 1;
                    state.streamBytes = 0;
                    EncodeWords(input, rows, state);
                    out += state.streamBytes;
                    input += rows;
                    continue;
                }
                if (work.size() < streams) {
                    work.resize(streams);
                    workWords.resize(streams);
                }
                // Each stream's words side by side first, so that each is
                // coded at stride 1, the coder's fast path.
                gathered.resize(rows);
                GatherStreams(input, rows, streams, gathered.data());
                const std::uint32_t* next = gathered.data();
                std::size_t longest = 0;
                std::size_t shortest = SIZE_MAX;
                for (std::uint32_t k = 0; k < streams; ++k) {
                    const std::uint32_t* stream = next;
                    next += StreamWords(rows, streams, k);
                    std::vector<std::uint8_t>& buffer = work[k];
                    // Sized before data() is taken, and for the job's longest stream, since
                    // EncodeWords writes without checking for room.
                    buffer.resize(sweepcode::MaxStreamBytes(longestStream));
                    state.output = buffer.data();
                    state.stride = 1;
                    state.streamBytes = 0;
                    // A stream without rows has span 0: nothing is coded, its word count is 0 and
                    // Interleave gives it fillers only.
                    EncodeWords(stream, next - stream, state);
                    workWords[k] = static_cast<std::size_t>(state.streamBytes) / 4;
                    longest = std::max(longest, workWords[k]);
                    shortest = std::min(shortest, workWords[k]);
                }
                out = Interleave(work, workWords, streams, shortest, longest, out);
                for (std::uint32_t k = 0; k < streams; ++k) {
                    state.used += 4 * static_cast<std::int64_t>(longest - workWords[k]);  // fillers
                }
                input += rows;
            }
        }
    }
    // A plane's last block has no successor, so its links lead to the end of the coded data.
    for (std::size_t i = 0; i < planes; ++i) {
        if (linkTable[i] == nullptr) continue;
        const auto distance = static_cast<std::uint32_t>(out - linkTable[i]);
        for (std::uint32_t k = 0; k < job.streams[i]; ++k) PutBE32(linkTable[i] + 4 * k, distance);
    }
    job.total = static_cast<std::size_t>(out - job.output);
    // The total includes links, control words and fillers, so data with few runs can exceed its
    // raw size; it is still fully coded then.
    job.fits = job.total <= 4 * static_cast<std::size_t>(job.dataWords);
    job.encoded = true;
    // Links and fillers are added to `used` without setting the flag, so the final sum is compared
    // too.
    return state.overflow || state.used > state.capacity;
}
