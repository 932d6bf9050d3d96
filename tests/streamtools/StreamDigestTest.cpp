// The host tool's streams, byte for byte: a set of pages (grey, colour and
// bitmap images, plain and raw, 8- and 16-bit, widths that are no multiple of
// eight or sixteen) through each module at several qualities, each stream's
// SHA-256 set against the digests kept beside this test.  The job id and the
// date differ from run to run and are zeroed first.  Work on the intake or
// the render path that must keep every byte is checked here; a change that
// means to change the bytes records new digests with
//   ZEMVI_RECORD_DIGESTS=1 test_tools --gtest_filter='StreamDigest.*'

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/ZemviPackets.h"

namespace {

// ---- SHA-256 ----------------------------------------------------------------

std::string Sha256(const std::vector<std::uint8_t>& message) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // The padding is appended to a copy, so the caller's message stays as it was.
    std::vector<std::uint8_t> data = message;
    // The length is taken before padding, since the final block must state the message's own
    // length in bits.
    const std::uint64_t bits = std::uint64_t(message.size()) * 8;
    // One set bit marks the end of the message, then zeros run up to 56 bytes of a block, leaving
    // 8 for the length. "abc" takes 3 + 1 + 52 + 8 = 64 bytes, one block; a 56-byte message has no
    // room left for the length and grows to 128.
    data.push_back(0x80);
    while (data.size() % 64 != 56) data.push_back(0);
    // Big-endian, as the words are read back below.
    for (int i = 7; i >= 0; --i) data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    // The padding makes the size a multiple of 64 and at least 64, so each block is whole and an
    // empty message still gets one round.
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &data[block + 4 * std::size_t(i)];
            w[i] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
        }
        // Each later word draws on words 2, 7, 15 and 16 places back, so the first sixteen must be
        // loaded before this loop.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Named hh because h is already the running state.
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten, and e needs the old d. t1 and t2 are worked out first, from the
            // values of the round before.
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        // The block's result is added to the state rather than replacing it; unsigned sums wrap
        // modulo 2^32, as the algorithm requires.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string hex;
    // Eight hex digits and the terminating zero. %08x keeps leading zeros, so the text is 64
    // characters whatever the words hold.
    char digit[9];
    for (std::uint32_t word : h) {
        std::snprintf(digit, sizeof digit, "%08x", word);
        hex += digit;
    }
    return hex;
}

// Checks the hash by itself, so that a digest mismatch further down can be put down to the streams
// and not to the hashing.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(Sha256({abc.begin(), abc.end()}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ---- pages ------------------------------------------------------------------

// Smooth tones with a little grain, as a photograph has: every dither level
// and every row phase turns up.
std::uint8_t PhotoSample(int x, int y, int channel) {
    // Unsigned arithmetic, so the products may wrap. The shift keeps the top five bits: grain of 0
    // to 31.
    const std::uint32_t noise = (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u ^
                                 std::uint32_t(channel) * 97u) >> 27;
    // A triangle wave: 0 to 255 rises, 256 to 511 falls, so 300 gives 211. Both 255 and 256 give
    // 255, and 511 gives 0, which leaves no jump at the fold or at the wrap. Channels 0 to 2 keep
    // both factors positive, and so the remainder too.
    const int tone = (x * (3 + channel) + y * (5 - channel) + int(noise)) % 512;
    return static_cast<std::uint8_t>(tone < 256 ? tone : 511 - tone);
}

std::string RawImage(const char* magic, int width, int height, int channels, int maxval) {
    std::ostringstream out;
    out << magic << "\n" << width << " " << height << "\n" << maxval << "\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Scales 0..255 to 0..maxval: 128 becomes 32896 at a maxval of 65535, and the
                // product still fits an int.
                const int sample = PhotoSample(x, y, c) * maxval / 255;
                // Above 255 a raw netpbm sample takes two bytes, high byte first.
                if (maxval > 255) out.put(static_cast<char>(sample >> 8));
                out.put(static_cast<char>(sample));
            }
    return out.str();
}

std::string PlainImage(const char* magic, int width, int height, int channels, int maxval) {
    std::ostringstream out;
    // The # line puts a header comment in the reader's way.
    out << magic << "\n# plain\n" << width << " " << height << "\n";
    // A maxval of 1 stands for a bitmap here, and P1 has no maxval line. In a bitmap 1 is black,
    // so the samples below 128 become 1.
    if (maxval > 1) out << maxval << "\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                out << (maxval == 1 ? (PhotoSample(x, y, c) < 128 ? 1 : 0) : PhotoSample(x, y, c) * maxval / 255)
                    << ' ';
        out << '\n';
    }
    return out.str();
}

// Text-like bars and grain; the bits past the width in each row's last byte
// are set, and must not print.
std::string Bitmap(int width, int height) {
    std::ostringstream out;
    out << "P4\n" << width << " " << height << "\n";
    // Rows are padded to whole bytes: 997 pixels take 125 bytes, with 3 bits to spare.
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < rowBytes; ++b) {
            // Rows go in bands of twelve, and every third band, the first included, is blank. In
            // the others the top eight rows carry bars six bytes wide with gaps of three.
            std::uint8_t byte = (y / 12) % 3 == 0 ? 0 : (y % 12 < 8 && b % 9 < 6) ? 0xFF : 0;
            byte ^= static_cast<std::uint8_t>(PhotoSample(b, y, 0) < 40 ? PhotoSample(y, b, 1) : 0);
            // Done after the grain, which could otherwise clear these bits again. At a width of
            // 997 five bits are used, so 0xFF >> 5 sets the low three.
            if (b == rowBytes - 1 && width % 8 != 0) byte |= static_cast<std::uint8_t>(0xFF >> (width % 8));
            out.put(static_cast<char>(byte));
        }
    return out.str();
}

// A file that cannot be opened comes back as an empty vector.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream with the fields that differ between runs zeroed: the job id of
// the job start and end, and the job's date and time.
std::vector<std::uint8_t> Masked(std::vector<std::uint8_t> stream) {
    const ZemviParseResult parsed = ParseZemviStream(stream);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    for (const ZemviPacket& packet : parsed.packets) {
        if (packet.type != zemvi::kTypeCommand || packet.payload.empty()) continue;
        std::size_t zeroed = 0;
        // Job start and job end share this command, so the operation byte is not looked at: both
        // carry the four-byte id right after it.
        if (packet.command == zemvi::command::kJob) zeroed = 4;
        if (packet.command == zemvi::command::kSetting && packet.payload[0] == zemvi::operation::kDateTime) zeroed = 8;
        // Starts at 1 to keep the operation byte. The bound on the payload's size stops a short
        // payload from having the bytes after it zeroed.
        for (std::size_t i = 1; i <= zeroed && i < packet.payload.size(); ++i)
            stream[packet.offset + kZemviFixedHeader + i] = 0;
    }
    return stream;
}

// The arguments leave out the tool's path and the output, which the test adds itself.
struct RenderRun {
    std::string name;  // of the digest
    std::vector<std::string> args;
};

// Every module at its own resolution, grey, colour and bitmap pages at draft,
// normal and best quality; the photo-pen module's colour also on photo media.
std::vector<RenderRun> Runs(const TempDir& dir) {
    // The runs hold paths to these files, so the directory must outlive them. The map's sorted
    // order also fixes the order in which digests are recorded.
    const std::map<std::string, std::string> pages = {
        {"grey", dir.Write("grey.pgm", RawImage("P5", 1001, 300, 1, 255))},
        {"grey16", dir.Write("grey16.pgm", RawImage("P5", 333, 90, 1, 65535))},
        {"greyplain", dir.Write("greyplain.pgm", PlainImage("P2", 203, 40, 1, 1000))},
        {"colour", dir.Write("colour.ppm", RawImage("P6", 1003, 260, 3, 255))},
        {"colourplain", dir.Write("colourplain.ppm", PlainImage("P3", 101, 30, 3, 255))},
        {"bitmap", dir.Write("bitmap.pbm", Bitmap(997, 300))},
        {"bitmapplain", dir.Write("bitmapplain.pbm", PlainImage("P1", 77, 30, 1, 1))}};
    std::vector<RenderRun> runs;
    for (const char* module : {"orvel", "kestrin", "dalmor"}) {
        for (const char* quality : {"0", "1", "3"}) {
            for (const auto& [page, path] : pages) {
                runs.push_back({std::string(module) + " q" + quality + " " + page,
                                {"--module", module, "--quality", quality, path}});
            }
        }
    }
    for (const char* media : {"3", "5"}) {
        for (const char* page : {"colour", "colourplain", "grey"}) {
            runs.push_back({std::string("dalmor media") + media + " " + page,
                            {"--module", "dalmor", "--media", media, pages.at(page)}});
        }
    }
    // No --module is passed, so the tool's own choice applies; a colour image and a bitmap share
    // one job.
    runs.push_back({"orvel two pages", {pages.at("colour"), pages.at("bitmap")}});
    runs.push_back({"dalmor sample", {"--module", "dalmor", "--media", "3", "--sample"}});
    return runs;
}

std::map<std::string, std::string> KeptDigests() {
    std::map<std::string, std::string> kept;
    std::ifstream in(ZEMVI_DIGEST_FILE);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first space only, because run names contain spaces themselves: "orvel q0
        // grey" stays whole after its digest. A line without a space is passed over.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) kept[line.substr(space + 1)] = line.substr(0, space);
    }
    return kept;
}

TEST(StreamDigest, EveryStreamAsKept) {
    TempDir dir;
    // Being set is enough: even an empty value or 0 turns recording on.
    const bool record = std::getenv("ZEMVI_RECORD_DIGESTS") != nullptr;
    const std::map<std::string, std::string> kept = record ? std::map<std::string, std::string>{} : KeptDigests();
    std::ostringstream recorded;
    for (const RenderRun& run : Runs(dir)) {
        ToolCall call{.args = {ZEMVI_RENDER_TOOL}};
        call.args.insert(call.args.end(), run.args.begin(), run.args.end());
        call.args.insert(call.args.end(), {"-o", dir.Path("out.zemvi")});
        const ToolRun result = RunTool(call);
        // Every run writes the same output file, so this must hold before it is read, or the
        // stream of the run before would be hashed. It also ends the test before the digests are
        // rewritten.
        ASSERT_EQ(result.status, 0) << run.name << ": " << result.err;
        const std::string digest = Sha256(Masked(ReadFile(dir.Path("out.zemvi"))));
        recorded << digest << " " << run.name << "\n";
        if (!record) {
            const auto found = kept.find(run.name);
            ASSERT_NE(found, kept.end()) << "no digest kept for " << run.name;
            // Not fatal, so one test run lists every stream that changed.
            EXPECT_EQ(digest, found->second) << run.name;
        }
    }
    // Opening the file empties it, so that waits until all runs have succeeded.
    if (record) std::ofstream(ZEMVI_DIGEST_FILE) << recorded.str();
}

}  // namespace
