/*
 * Turns one plane of coded sweep data back into 32-bit words by following a chain of linked
 * blocks. DecodePlane walks the chain, while DecodeBlock checks one block's link table, runs a
 * StreamDecoder over each of its streams and reports where the next block starts. The streams
 * share the block's bytes, each stepping over the others' words, and their output is dealt in turn
 * into the block's rows. The first error ends the walk and is returned in the result with the
 * block's number.
 */
#include "printer/PlaneStreams.h"

#include <algorithm>

#include "printer/WireReader.h"

namespace printer {
namespace {

constexpr std::uint32_t kFiller = 0x77777777;

// One stream of a block: its words sit `streams` words apart.
class StreamDecoder {
public:
    StreamDecoder(std::span<const std::uint8_t> block, std::uint32_t k, std::uint32_t streams)
        : block_(block), k_(k), streams_(streams) {}

    // Decodes until `share` words were produced, into out (4 bytes a word).
    bool Decode(std::uint32_t share, std::uint8_t* out, std::uint32_t outStride, std::string& error) {
        std::uint32_t produced = 0;
        while (produced < share) {
            std::uint32_t control = 0;
            if (!Next(control, error)) return false;
            // The top four bits select the kind of run and the other 28 its length: 0x30000005
            // repeats the one word after it five times.
            const std::uint32_t kind = control & 0xF0000000;
            const std::uint32_t n = control & 0x0FFFFFFF;
            // A longer run than the share has left would write past the block's rows. The
            // subtraction cannot wrap, because the loop only runs while produced is below share.
            if (n == 0 || n > share - produced) {
                error = "run of " + std::to_string(n) + " words where " + std::to_string(share - produced) + " remain";
                return false;
            }
            for (std::uint32_t i = 0; i < n; ++i, ++produced) {
                std::uint8_t* word = out + static_cast<std::size_t>(produced) * outStride * 4;
                switch (kind) {
                    case 0x40000000:
                        if (!NextRaw(word, error)) return false;
                        break;
                    case 0x10000000: std::fill_n(word, 4, 0x00); break;
                    case 0x20000000: std::fill_n(word, 4, 0xFF); break;
                    case 0x30000000:
                        // The word to repeat is sent once, so only the first pass of the run reads
                        // from the stream.
                        if (i == 0 && !NextRaw(repeat_, error)) return false;
                        std::copy_n(repeat_, 4, word);
                        break;
                    default: error = "unknown control word " + std::to_string(control); return false;
                }
            }
        }
        return true;
    }

    std::uint32_t WordsRead() const { return read_; }

private:
    // Word 2 of stream 1 among 3 streams lies at (2 * 3 + 1) * 4 = byte 28 of the block.
    std::size_t Position() const { return (static_cast<std::size_t>(read_) * streams_ + k_) * 4; }

    bool NextRaw(std::uint8_t* into, std::string& error) {
        if (Position() + 4 > block_.size()) {
            error = "stream " + std::to_string(k_) + " runs past its block";
            return false;
        }
        std::copy_n(block_.data() + Position(), 4, into);
        ++read_;
        return true;
    }

    bool Next(std::uint32_t& value, std::string& error) {
        std::uint8_t bytes[4];
        if (!NextRaw(bytes, error)) return false;
        value = static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        return true;
    }

    std::span<const std::uint8_t> block_;
    std::uint32_t k_;
    std::uint32_t streams_;
    std::uint32_t read_ = 0;
    std::uint8_t repeat_[4] = {};
};

bool Fail(PlaneDecode& result, std::string error) {
    result.ok = false;
    result.error = std::move(error);
    return false;
}

// One block at `table`; sets next to where its links point.
bool DecodeBlock(std::span<const std::uint8_t> data, std::size_t table, const BlockShape& shape, std::uint8_t* out,
                 std::size_t& next, PlaneDecode& result) {
    WireReader links(data, table);
    const std::uint32_t distance = links.BE32();
    // The table holds one link word per stream, and all must give the same distance, counted from
    // the start of the table.
    for (std::uint32_t k = 1; k < shape.streams; ++k) {
        if (links.BE32() != distance) return Fail(result, "link words of one table differ");
    }
    if (links.Failed()) return Fail(result, "link table past the data");
    next = table + distance;
    const std::size_t body = table + 4 * static_cast<std::size_t>(shape.streams);
    // A link may not point back into its own table, so every block moves the walk forward and the
    // size below cannot wrap.
    if (next < body || next > data.size()) return Fail(result, "link points outside the data");
    std::span<const std::uint8_t> block = data.subspan(body, next - body);

    std::uint32_t longest = 0;
    std::vector<std::uint32_t> read(shape.streams);
    for (std::uint32_t k = 0; k < shape.streams; ++k) {
        // Rows are dealt to the streams in turn: 7 rows over 2 streams give shares of 4 and 3. A
        // stream numbered past the last row gets nothing, and without that test rows - k would
        // wrap.
        const std::uint32_t share = k < shape.rows ? (shape.rows - k + shape.streams - 1) / shape.streams : 0;
        StreamDecoder stream(block, k, shape.streams);
        if (!stream.Decode(share, out + 4 * static_cast<std::size_t>(k), shape.streams, result.error)) return false;
        read[k] = stream.WordsRead();
        longest = std::max(longest, read[k]);
    }
    // The block ends with the last interleaved round; what the streams leave
    // of the rounds is filler.
    const std::size_t end = body + 4 * static_cast<std::size_t>(longest) * shape.streams;
    // The last round must be complete even when its final streams have no words left for it. This
    // also keeps the filler reads below inside the block.
    if (end > next) return Fail(result, "block runs into the plane's next block");
    result.extents.emplace_back(table, end);
    for (std::uint32_t k = 0; k < shape.streams; ++k) {
        for (std::uint32_t w = read[k]; w < longest; ++w) {
            WireReader filler(block, (static_cast<std::size_t>(w) * shape.streams + k) * 4);
            if (filler.BE32() != kFiller) return Fail(result, "a stream's unused place is not filler");
        }
    }
    return true;
}

}  // namespace

// The result's ok flag is set only after the last block. With zero groups the decode succeeds with
// no bytes, and end equals offset.
PlaneDecode DecodePlane(std::span<const std::uint8_t> data, std::size_t offset, const BlockShape& shape,
                        std::uint32_t groups) {
    PlaneDecode result;
    if (shape.rows == 0 || shape.streams == 0 || shape.blocksPerGroup == 0) {
        Fail(result, "plane shape without rows, streams or blocks");
        return result;
    }
    const std::size_t blocks = static_cast<std::size_t>(groups) * shape.blocksPerGroup;
    result.bytes.assign(blocks * shape.rows * 4, 0);
    std::size_t table = offset;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::size_t next = 0;
        if (!DecodeBlock(data, table, shape, result.bytes.data() + b * shape.rows * 4, next, result)) {
            result.error = "block " + std::to_string(b) + ": " + result.error;
            return result;
        }
        table = next;
    }
    result.end = table;
    result.ok = true;
    return result;
}

}  // namespace printer
