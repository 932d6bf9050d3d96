#include "zemvi_encap/SweepEncodeJob.h"

#include <algorithm>
#include <vector>

#include "zemvi_encap/SweepWordEncoder.h"

namespace {

void PutBE32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

std::size_t Ceil(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Words stream k of a block of `rows` words in `streams` streams takes.
std::size_t StreamWords(std::size_t rows, std::size_t streams, std::size_t k) {
    return k < rows ? Ceil(rows - k, streams) : 0;
}

bool Acceptable(const SweepEncodeJob& job) {
    if (job.planes < 0 || job.planes > SweepEncodeJob::kMaxPlanes) return false;
    std::size_t groupWords = 0;
    for (int i = 0; i < job.planes; ++i) {
        const std::size_t i_ = static_cast<std::size_t>(i);
        if (job.rows[i_] == 0) continue;
        if (job.streams[i_] == 0) return false;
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
        const std::size_t longest = sweepcode::MaxStreamBytes(StreamWords(rows, streams, 0)) / 4;
        perGroup += job.blocksPerGroup[i_] * 4 * streams * (1 + longest);
    }
    return perGroup * job.columnGroups;
}

bool EncodeSweepPlanes(SweepEncodeJob& job) {
    job.planeOffset.fill(-1);
    job.total = 0;
    job.fits = false;
    job.encoded = false;
    if (!Acceptable(job)) return false;

    const std::size_t planes = static_cast<std::size_t>(job.planes);
    std::array<std::uint8_t*, SweepEncodeJob::kMaxPlanes> linkTable{};
    std::size_t longestStream = 0;
    for (std::size_t i = 0; i < planes; ++i) {
        if (job.rows[i] != 0) longestStream = std::max(longestStream, StreamWords(job.rows[i], job.streams[i], 0));
    }
    // One work buffer per stream, reused by every block.
    std::vector<std::vector<std::uint8_t>> work;
    std::vector<std::size_t> workWords;

    SweepWordEncoder state;
    state.capacity =
        (static_cast<std::int64_t>(job.dataWords) + static_cast<std::int64_t>(job.planes) * job.columnGroups) * 8;
    std::uint8_t* out = job.output;
    const std::uint32_t* input = job.input;

    for (std::uint32_t g = 0; g < job.columnGroups; ++g) {
        for (std::size_t i = 0; i < planes; ++i) {
            const std::uint32_t rows = job.rows[i];
            if (rows == 0) continue;
            const std::uint32_t streams = job.streams[i];
            for (std::uint32_t b = 0; b < job.blocksPerGroup[i]; ++b) {
                if (linkTable[i] == nullptr) {
                    job.planeOffset[i] = static_cast<std::int32_t>(out - job.output);
                } else {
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
                std::size_t longest = 0;
                for (std::uint32_t k = 0; k < streams; ++k) {
                    std::vector<std::uint8_t>& buffer = work[k];
                    buffer.resize(sweepcode::MaxStreamBytes(longestStream));
                    state.output = buffer.data();
                    state.stride = static_cast<std::int32_t>(streams);
                    state.streamBytes = 0;
                    EncodeWords(input + k, static_cast<std::int64_t>(rows) - k, state);
                    workWords[k] = static_cast<std::size_t>(state.streamBytes) / 4;
                    longest = std::max(longest, workWords[k]);
                }
                for (std::size_t w = 0; w < longest; ++w) {
                    for (std::uint32_t k = 0; k < streams; ++k) {
                        if (w < workWords[k]) {
                            std::copy_n(work[k].data() + 4 * w, 4, out);
                        } else {
                            PutBE32(out, sweepcode::kFillerWord);
                            state.used += 4;
                        }
                        out += 4;
                    }
                }
                input += rows;
            }
        }
    }
    for (std::size_t i = 0; i < planes; ++i) {
        if (linkTable[i] == nullptr) continue;
        const auto distance = static_cast<std::uint32_t>(out - linkTable[i]);
        for (std::uint32_t k = 0; k < job.streams[i]; ++k) PutBE32(linkTable[i] + 4 * k, distance);
    }
    job.total = static_cast<std::size_t>(out - job.output);
    job.fits = job.total <= 4 * static_cast<std::size_t>(job.dataWords);
    job.encoded = true;
    return state.overflow || state.used > state.capacity;
}
