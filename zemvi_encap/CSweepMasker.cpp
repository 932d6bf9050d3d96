#include "zemvi_encap/CSweepMasker.h"

#include <algorithm>
#include <numeric>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

std::uint32_t LE32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint16_t LE16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

constexpr std::uint32_t kTwoMaskWord = 0x06040E00;

// Doubles each of the four bits of a nibble into a byte.
constexpr std::uint8_t DoubleNibble(std::uint8_t nibble) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 4; ++bit) {
        if ((nibble >> bit & 1) != 0) out = static_cast<std::uint8_t>(out | 3 << (2 * bit));
    }
    return out;
}

template <typename F>
constexpr std::array<std::uint8_t, 256> Table(F f) {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = f(static_cast<std::uint8_t>(b));
    return table;
}

constexpr auto kExpandHigh = Table([](std::uint8_t b) { return DoubleNibble(static_cast<std::uint8_t>(b >> 4)); });
constexpr auto kExpandLow = Table([](std::uint8_t b) { return DoubleNibble(static_cast<std::uint8_t>(b & 0x0F)); });
constexpr auto kPack2 = Table([](std::uint8_t b) {
    std::uint8_t out = 0;
    for (int dot = 0; dot < 4; ++dot) {
        if ((b >> (6 - 2 * dot) & 3) != 0) out = static_cast<std::uint8_t>(out | 0x80 >> dot);
    }
    return out;
});
constexpr auto kPack4 = Table([](std::uint8_t b) {
    return static_cast<std::uint8_t>(((b & 0xF0) != 0 ? 0x80 : 0) | ((b & 0x0F) != 0 ? 0x40 : 0));
});
constexpr auto kEvenBits = Table([](std::uint8_t b) {
    std::uint8_t out = 0;
    for (int i = 0; i < 4; ++i) {
        if ((b >> (7 - 2 * i) & 1) != 0) out = static_cast<std::uint8_t>(out | 0x80 >> i);
    }
    return out;
});

// A raster byte's two expanded bytes, high half first.
constexpr auto kExpandPairs = [] {
    std::array<std::array<std::uint8_t, 2>, 256> pairs{};
    for (std::size_t b = 0; b < 256; ++b) pairs[b] = {kExpandHigh[b], kExpandLow[b]};
    return pairs;
}();

// A raster byte's four bytes at four times its columns, every bit made
// four (a raster at a quarter of the data resolution).
constexpr auto kExpandQuads = [] {
    std::array<std::array<std::uint8_t, 4>, 256> quads{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint8_t high = kExpandHigh[b], low = kExpandLow[b];
        quads[b] = {kExpandHigh[high], kExpandLow[high], kExpandHigh[low], kExpandLow[low]};
    }
    return quads;
}();

// Each raster byte to two bytes, every bit doubled; the raster is read a
// word at a time so that writing the output does not make it read again.
void ExpandRow(const std::uint8_t* raster, std::uint8_t* out, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        std::array<std::uint8_t, 4> four;
        std::memcpy(four.data(), raster + i, 4);
        for (std::size_t q = 0; q < 4; ++q) std::memcpy(out + 2 * (i + q), kExpandPairs[four[q]].data(), 2);
    }
    for (; i < bytes; ++i) std::memcpy(out + 2 * i, kExpandPairs[raster[i]].data(), 2);
}

// Each raster byte to `expansion` (2 or 4) bytes, every bit repeated.
void ExpandRow(const std::uint8_t* raster, std::uint8_t* out, std::size_t bytes, std::uint32_t expansion) {
    if (expansion == 2) {
        ExpandRow(raster, out, bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) std::memcpy(out + 4 * i, kExpandQuads[raster[i]].data(), 4);
}

std::int32_t PositiveMod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return static_cast<std::int32_t>(r < 0 ? r + modulus : r);
}

// Bits set in `count` words.  Counted bit-parallel: without a population
// count instruction in the target, std::popcount is a library call per word.
std::uint32_t CountDots(const std::uint8_t* words, std::uint32_t count) {
    std::uint64_t dots = 0;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Each byte's count (at most 8) in that byte, then the sixteen summed.
    const __m128i ones = _mm_set1_epi8(0x55);
    const __m128i pairs = _mm_set1_epi8(0x33);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i sum = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * i));
        x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), ones));
        x = _mm_add_epi8(_mm_and_si128(x, pairs), _mm_and_si128(_mm_srli_epi16(x, 2), pairs));
        x = _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi16(x, 4)), nibble);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(x, _mm_setzero_si128()));
    }
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), sum);
    dots = halves[0] + halves[1];
#endif
    for (; i < count; ++i) {
        std::uint32_t x;
        std::memcpy(&x, words + 4 * i, 4);
        x -= x >> 1 & 0x55555555u;
        x = (x & 0x33333333u) + (x >> 2 & 0x33333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0Fu;
        dots += x * 0x01010101u >> 24;
    }
    return static_cast<std::uint32_t>(dots);
}

// out = in AND a pattern repeating every `period` bytes, from byte `phase`
// of it on, over `bytes` (whole words): stretch by stretch, each no longer
// than what is left of the pattern, eight bytes at a time.
void AndWithPattern(const std::uint8_t* in, const std::uint8_t* pattern, std::size_t period, std::size_t phase,
                    std::uint8_t* out, std::size_t bytes) {
    std::size_t b = 0;
    while (b < bytes) {
        const std::size_t n = std::min(bytes - b, period - phase);
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b + i));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + phase + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b + i), _mm_and_si128(r, m));
        }
#endif
        for (; i + 8 <= n; i += 8) {
            std::uint64_t r, m;
            std::memcpy(&r, in + b + i, 8);
            std::memcpy(&m, pattern + phase + i, 8);
            r &= m;
            std::memcpy(out + b + i, &r, 8);
        }
        for (; i < n; i += 4) {
            std::uint32_t r, m;
            std::memcpy(&r, in + b + i, 4);
            std::memcpy(&m, pattern + phase + i, 4);
            r &= m;
            std::memcpy(out + b + i, &r, 4);
        }
        b += n;
        phase += n;
        if (phase == period) phase = 0;
    }
}

// out = in AND a pattern of kStretch bytes (a multiple of 16) repeated from
// its first byte on, over `bytes` (whole words): the pattern is held in
// registers through whole stretches.
template <std::size_t kStretch>
void AndWithStretch(const std::uint8_t* in, const std::uint8_t* pattern, std::uint8_t* out, std::size_t bytes) {
    std::size_t b = 0;
#if defined(__SSE2__)
    __m128i m[kStretch / 16];
    for (std::size_t q = 0; q < kStretch / 16; ++q) m[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16 * q));
    for (; b + kStretch <= bytes; b += kStretch) {
        for (std::size_t q = 0; q < kStretch / 16; ++q) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b + 16 * q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b + 16 * q), _mm_and_si128(r, m[q]));
        }
    }
#else
    std::array<std::uint64_t, kStretch / 8> m;
    std::memcpy(m.data(), pattern, kStretch);
    for (; b + kStretch <= bytes; b += kStretch) {
        for (std::size_t q = 0; q < m.size(); ++q) {
            std::uint64_t r;
            std::memcpy(&r, in + b + 8 * q, 8);
            r &= m[q];
            std::memcpy(out + b + 8 * q, &r, 8);
        }
    }
#endif
    AndWithPattern(in + b, pattern, kStretch, 0, out + b, bytes - b);
}

#if defined(__SSE2__)
// Each byte's four two-bit dots to its own four bits, in the low byte of
// each 16-bit lane (the 16-bit shifts carry bits over a byte's edge only
// where the masks drop them).
__m128i FoldTwoBitDots(__m128i x) {
    const __m128i dotBits = _mm_set1_epi8(0x55);
    const __m128i pairBits = _mm_set1_epi8(0x33);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 1)), dotBits);  // a dot's bit: 6, 4, 2, 0
    x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 1)), pairBits);
    x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 2)), nibble);  // a byte's dots, low nibble
    // Each 16-bit lane to the byte its low byte's nibble leads.
    return _mm_and_si128(_mm_or_si128(_mm_slli_epi16(x, 4), _mm_srli_epi16(x, 8)), lowByte);
}
#endif

// The fused form of masking a row and packing its dots: `wide` bytes of the
// raster, ANDed with `pattern` (the mask from the row's first byte on,
// repeating every `period` bytes, a multiple of 64), then every `h` (2 or 4)
// bits of them made one bit set where any was, into `packed` bytes of `out`.
// Past `wide` the row counts as zero.  The masked row is never written out.
constexpr std::size_t kPackBlock = 64;  // raster bytes a step takes, at most

std::uint8_t PackedByte(const std::uint8_t* raster, const std::uint8_t* pattern, std::size_t period, std::size_t wide,
                        std::size_t h, std::size_t i) {
    unsigned byte = 0;
    for (std::size_t q = 0; q < h; ++q) {
        const std::size_t w = h * i + q;
        const std::uint8_t v = w < wide ? static_cast<std::uint8_t>(raster[w] & pattern[w % period]) : 0;
        byte |= h == 2 ? unsigned(kPack2[v]) >> (4 * q) : unsigned(kPack4[v]) >> (2 * q);
    }
    return static_cast<std::uint8_t>(byte);
}

void PackMaskedRow(const std::uint8_t* raster, const std::uint8_t* pattern, std::size_t period, std::size_t wide,
                   std::size_t h, std::uint8_t* out, std::size_t packed) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The pattern's byte for the step's first raster byte: steps are 32 or
    // 64 bytes, which the period is a multiple of.
    std::size_t phase = 0;
    auto load = [&](const std::uint8_t* from, std::size_t offset) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offset));
        return _mm_and_si128(r, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + phase + offset)));
    };
    auto step = [&](std::size_t bytes) {
        phase += bytes;
        if (phase >= period) phase -= period;
    };
    // Each byte's two dots to bits 1 and 0 (the 16-bit shifts bring in
    // bits only where the masks drop them), then four bytes to one.
    const __m128i lowBits = _mm_set1_epi8(0x11);
    const __m128i twoBits = _mm_set1_epi8(0x03);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i lowHalf = _mm_set1_epi32(0x0000FFFF);
    auto fold = [&](__m128i x) {
        x = _mm_or_si128(x, _mm_srli_epi16(x, 2));
        x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 1)), lowBits);
        x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 3)), twoBits);
        x = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, lowByte), 2), _mm_srli_epi16(x, 8));
        return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(x, lowHalf), 4), _mm_srli_epi32(x, 16));
    };
    // Sixteen packed bytes from the h * 16 raster bytes at `from`.
    auto pack = [&](const std::uint8_t* from) {
        if (h == 2) return _mm_packus_epi16(FoldTwoBitDots(load(from, 0)), FoldTwoBitDots(load(from, 16)));
        const __m128i first = _mm_packs_epi32(fold(load(from, 0)), fold(load(from, 16)));
        const __m128i second = _mm_packs_epi32(fold(load(from, 32)), fold(load(from, 48)));
        return _mm_packus_epi16(first, second);
    };
    const std::size_t stepBytes = 16 * h;
    for (; i + 16 <= packed && h * i + stepBytes <= wide; i += 16, step(stepBytes)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pack(raster + h * i));
    }
    // The row's last step, short of a whole one, from a copy of its last
    // bytes with zeros after them.
    for (; i < packed; i += 16, step(stepBytes)) {
        std::array<std::uint8_t, kPackBlock> rest{};
        std::array<std::uint8_t, 16> last;
        std::memcpy(rest.data(), raster + h * i, std::min(wide - h * i, stepBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last.data()), pack(rest.data()));
        std::memcpy(out + i, last.data(), std::min<std::size_t>(packed - i, 16));
    }
#endif
    for (; i < packed; ++i) out[i] = PackedByte(raster, pattern, period, wide, h, i);
}

}  // namespace

namespace masktables {
std::uint8_t ExpandHigh(std::uint8_t b) { return kExpandHigh[b]; }
std::uint8_t ExpandLow(std::uint8_t b) { return kExpandLow[b]; }
std::uint8_t Pack2(std::uint8_t b) { return kPack2[b]; }
std::uint8_t Pack4(std::uint8_t b) { return kPack4[b]; }
std::uint8_t EvenBits(std::uint8_t b) { return kEvenBits[b]; }
}  // namespace masktables

MaskSetView MaskSetView::Of(const std::uint8_t* set) {
    MaskSetView view;
    if (set == nullptr) return view;
    view.rows = LE32(set);
    view.bytesPerRow = LE32(set + 4);
    if (view.rows == 0 || view.bytesPerRow < 4 || view.bytesPerRow % 4 != 0) {
        ZASSERT(false, 0, "mask set without whole-word rows");
        return MaskSetView{};
    }
    view.data = set + kHeaderBytes;
    return view;
}

struct CSweepMasker::Geometry {
    std::int32_t o = 0;  // left edge of the bands' data, bytes
    std::int32_t m = 0;  // right edge
    std::int32_t t = 0;  // right edge, aligned
    std::uint32_t d = 0;  // smallest data horizontal resolution
    std::uint32_t c = 0;  // band horizontal resolution of the first plane with data
    std::int32_t firstBandRow = 0;
    std::uint32_t groupWords = 0;  // l: words of all slots in one column group
    std::uint32_t groups = 0;      // G
    std::uint32_t extraGroups = 0;
    std::int32_t smallestW = 0;
    std::int32_t largestW = 0;
};

struct CSweepMasker::SlotPlace {
    int slot = 0;
    std::uint32_t rows = 0;
    std::uint32_t place = 0;  // words from the group's start
    std::int32_t leftPad = 0;
    std::int32_t rightPad = 0;
};

// What every nozzle row of one slot in a sweep shares.
struct CSweepMasker::SlotRows {
    std::uint32_t yb = 0;          // raster vertical resolution
    std::uint32_t subRows = 1;     // raster rows per band row
    std::uint32_t h = 1;           // bits per dot
    std::uint32_t expansion = 1;   // data columns per raster column: 1, 2 or 4
    int levels = 1;                // bit planes per row
    std::size_t wideBytes = 0;     // a masked row before packing
    std::size_t packedBytes = 0;   // a masked row at one bit per dot, whole words
    std::size_t bufferBytes = 0;   // room one row needs while it is made
    MaskSetView mask;
    std::uint32_t sets = 1;
    bool convert = false;          // the pen fires finer than the data
    std::size_t maskAt = 0;        // the mask byte the first data byte meets
    bool twoMask = false;
};

void CSweepMasker::ExpandMaskRow(const std::uint8_t* row, std::uint8_t* out, std::size_t bytes) {
    const std::size_t half = bytes / 2;
    for (std::size_t i = 0; i < half; ++i) {
        const std::uint8_t even = kEvenBits[row[2 * i]];
        out[i] = out[i + half] = static_cast<std::uint8_t>(even | even >> 4);
    }
    if (bytes % 2 != 0) out[bytes - 1] = 0;
}

void CSweepMasker::PackTwoBitDots(std::uint8_t* row, std::size_t packed) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Thirty-two bytes to sixteen at a time; all 32 are read before the 16
    // go out over them.
    for (; i + 16 <= packed; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                         _mm_packus_epi16(FoldTwoBitDots(first), FoldTwoBitDots(second)));
    }
#endif
    for (; i < packed; ++i) row[i] = static_cast<std::uint8_t>(kPack2[row[2 * i]] | kPack2[row[2 * i + 1]] >> 4);
}

void CSweepMasker::BuildPlanes(const CRasterBandList& bands, SweepData& scratch, SweepRecord& record,
                               SlotArray<std::uint32_t>& rows) {
    rows.fill(0);
    scratch.Reset(0);
    patternOf_ = nullptr;  // mask rows are known to stay put for one sweep only
    record.headerSize = 0;
    record.penDataMask = 0;
    const bool counting = record.inkFluxWindow != 0;
    record.dotCountOff = counting ? 0 : 1;
    if (bands.Count() == 0) return;
    const RasterFormat& format = bands.GetAt(0)->Format();

    Geometry g;
    g.firstBandRow = INT32_MAX;
    g.d = UINT32_MAX;
    std::vector<std::uint8_t>& header = header_;
    header.clear();
    SlotArray<const std::uint8_t*> blockOf{};
    for (int i = 0; i < slots_; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const std::uint32_t npi = record.nozzlesPerInch[s];
        if (record.penPresent[s] == 0 || !format.HasPlane(i) || !bands.PlaneHasData(i)) continue;
        if (npi == 0 || record.dataHorizontalResolution[s] == 0 || record.dataVerticalResolution[s] == 0 ||
            record.lastNozzle[s] < record.firstNozzle[s] || format.GetPlaneXResolution(i) == 0) {
            ZASSERT(false, 0, "pen without nozzle pitch or data resolution");
            continue;
        }
        record.penDataMask |= 1u << i;
        rows[s] = ((record.lastNozzle[s] - record.firstNozzle[s] + 1u) * record.dataVerticalResolution[s] + npi / 2) /
                  npi;
        if (g.firstBandRow == INT32_MAX) g.c = format.GetPlaneXResolution(i);
        g.firstBandRow = std::min(g.firstBandRow, record.firstBandRow[s]);
        g.d = std::min<std::uint32_t>(g.d, record.dataHorizontalResolution[s]);
        if (record.maskBlockPresent[s] == 0 || record.maskBlock[s] == nullptr) continue;
        // Slots that share a block share its one copy in the header.
        bool shared = false;
        for (int v = 0; v < i && !shared; ++v) {
            if (rows[static_cast<std::size_t>(v)] != 0 && blockOf[static_cast<std::size_t>(v)] == record.maskBlock[s]) {
                record.maskBlockOffset[s] = record.maskBlockOffset[static_cast<std::size_t>(v)];
                shared = true;
            }
        }
        blockOf[s] = record.maskBlock[s];
        if (shared) continue;
        record.maskBlockOffset[s] = static_cast<std::uint16_t>(header.size());
        const auto length = static_cast<std::size_t>(std::max(record.maskBlockLength[s], 0));
        header.insert(header.end(), record.maskBlock[s], record.maskBlock[s] + length);
    }
    // Blocks are whole words long; a block that is not keeps the data behind
    // the header on a word boundary all the same.
    header.resize((header.size() + 3) / 4 * 4, 0);
    record.headerSize = static_cast<std::int32_t>(header.size());

    // Columns: the bands' data edges, aligned to whole column groups when the
    // data resolution is below the bands'.
    g.o = bands.GetDataStart();
    g.m = bands.GetDataEnd();
    g.t = g.m;
    if (record.penDataMask != 0 && g.d < g.c) {
        const std::int32_t u = static_cast<std::int32_t>(g.c / g.d) * 4;
        g.o -= g.o % u;
        g.t = (g.m + u - 1) / u * u;
    }
    if (record.penDataMask == 0 || g.t <= g.o) {
        // Nothing to print: no plane data at all.
        record.penDataMask = 0;
        rows.fill(0);
        scratch.Reset(header.size());
        std::copy(header.begin(), header.end(), scratch.Data());
        scratch.SetUsed(header.size());
        return;
    }

    // Horizontal offsets in dots of d, the pads they need, and the words of
    // one column group.
    g.smallestW = INT32_MAX;
    g.largestW = INT32_MIN;
    SlotArray<std::int32_t> w{};
    for (int i = 0; i < slots_; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (rows[s] == 0) continue;
        const std::uint32_t k = record.dataHorizontalResolution[s] / g.d;
        w[s] = static_cast<std::int32_t>(record.horizontalOffset[s] / k);
        g.smallestW = std::min(g.smallestW, w[s]);
        g.largestW = std::max(g.largestW, w[s]);
        g.groupWords += rows[s] * k;
    }
    g.extraGroups = static_cast<std::uint32_t>(g.largestW - g.smallestW) / 32;
    g.groups = g.extraGroups + g.d * static_cast<std::uint32_t>((g.t - g.o + 3) / 4) / g.c;

    // Each slot writes every word of its own columns, so the data needs no
    // clearing first.
    const std::size_t dataBytes = static_cast<std::size_t>(g.groupWords) * g.groups * 4;
    scratch.Reset(header.size() + dataBytes);
    std::copy(header.begin(), header.end(), scratch.Data());
    scratch.SetUsed(header.size() + dataBytes);

    std::uint32_t place = 0;
    for (int i = 0; i < slots_; ++i) {
        const auto s = static_cast<std::size_t>(i);
        dots_[s].assign(counting && rows[s] != 0 ? g.groups : 0, 0);
        if (rows[s] == 0) continue;
        SlotPlace slot{i, rows[s], place, g.largestW - w[s], w[s] - g.smallestW};
        MaskPlaneRows(bands, record, g, slot, PlanRows(bands, record, g, i), scratch.Data() + header.size(), record);
        place += rows[s] * (record.dataHorizontalResolution[s] / g.d);
    }

    // Ink flux: the window base in column groups.
    const std::uint32_t perDot = g.d != 0 ? record.nativeHorizontalResolution / g.d : 0;
    if (counting && record.speedTableCount != 0 && perDot != 0) {
        std::vector<SpeedLimitEntry> table;
        for (std::size_t e = 0; e < record.speedTableCount; ++e) {
            if ((e + 1) * SpeedLimitEntry::kBytes > record.speedTable.size()) {
                ZASSERT(false, 0, "media speed table shorter than its count");
                break;
            }
            const std::uint8_t* at = record.speedTable.data() + e * SpeedLimitEntry::kBytes;
            table.push_back({LE32(at), LE16(at + 4), LE16(at + 6)});
        }
        const auto windowBase = static_cast<std::uint32_t>(record.inkFluxWindow) / perDot / 32;
        record.carriageSpeed = LimitSpeed(record.carriageSpeed, table, record.penDataMask, windowBase, dots_);
    }
    for (auto& counts : dots_) counts.clear();
}

std::uint8_t CSweepMasker::LimitSpeed(std::uint8_t speed, std::span<const SpeedLimitEntry> table,
                                      std::uint32_t planeMask, std::uint32_t windowBase,
                                      const SlotArray<std::vector<std::uint32_t>>& dots) {
    for (const SpeedLimitEntry& entry : table) {
        for (int j = 0; j < kSweepSlots; ++j) {
            const auto& counts = dots[static_cast<std::size_t>(j)];
            if ((entry.slotMask & planeMask & 1u << j) == 0 || counts.empty()) continue;
            std::size_t window = static_cast<std::uint16_t>(entry.windowFactor * windowBase);
            window = std::min(window, counts.size());
            if (window == 0) continue;
            std::uint64_t sum = 0;
            for (std::size_t x = 0; x < window; ++x) sum += counts[x];
            std::uint64_t busiest = sum;
            for (std::size_t x = window; x < counts.size(); ++x) {
                sum += counts[x];
                sum -= counts[x - window];
                busiest = std::max(busiest, sum);
            }
            const double k = j == 0 ? 0.000155 : 0.000048;
            const double flux = k * speed * static_cast<double>(busiest);
            if (flux > entry.limit) {
                const auto lowered = static_cast<std::uint32_t>(speed * static_cast<double>(entry.limit) / flux);
                if (lowered < speed) speed = static_cast<std::uint8_t>(lowered);
            }
        }
    }
    return speed;
}

CSweepMasker::SlotRows CSweepMasker::PlanRows(const CRasterBandList& bands, const SweepRecord& record,
                                              const Geometry& g, int plane) const {
    const auto s = static_cast<std::size_t>(plane);
    const RasterFormat& format = bands.GetAt(0)->Format();
    SlotRows p;
    const std::uint32_t xb = format.GetPlaneXResolution(plane);
    const std::uint32_t minY = std::max<std::uint32_t>(format.GetMinYResolution(), 1);
    const std::uint32_t hdr = record.dataHorizontalResolution[s];
    p.yb = format.GetPlaneYResolution(plane);
    p.subRows = std::max<std::uint32_t>(p.yb / minY, 1);
    p.h = record.bitsPerDot[s] == 2 || record.bitsPerDot[s] == 4 ? record.bitsPerDot[s] : 1;
    p.expansion = hdr * p.h / xb;
    p.levels = format.GetPlane(plane).linesPerRow > 1 ? 2 : 1;
    const std::size_t rawBytes = static_cast<std::size_t>(g.t - g.o);
    p.wideBytes = rawBytes * (p.expansion == 2 || p.expansion == 4 ? p.expansion : 1);
    p.packedBytes = (p.wideBytes / p.h + 3) / 4 * 4;
    p.bufferBytes = std::max(p.wideBytes, p.packedBytes);
    p.mask = MaskSetView::Of(record.maskSet[s]);
    p.sets = p.levels == 2 ? 3 : 1;
    if (p.mask.Usable()) {
        p.convert = hdr * p.h < record.penHorizontalResolution[s];
        const std::uint32_t maskWords = p.mask.bytesPerRow / 4;
        p.maskAt = 4 * ((record.maskColumnOffset[s] / 32u + static_cast<std::uint32_t>(g.o) / 4) % maskWords);
    }
    p.twoMask = twoMaskPath_ && record.twoMask[s] != 0 &&
                static_cast<std::uint32_t>(record.maskParameter[s]) == kTwoMaskWord;
    return p;
}

// Rows go out column by column (a column group's words of one row lie
// `rows` words apart), so a block of rows is masked first and each of its
// columns then goes out as one run of consecutive words.
void CSweepMasker::MaskPlaneRows(const CRasterBandList& bands, const SweepRecord& record, const Geometry& g,
                                 const SlotPlace& place, const SlotRows& plan, std::uint8_t* scratch,
                                 SweepRecord& out) {
    const auto s = static_cast<std::size_t>(place.slot);
    const RasterFormat& format = bands.GetAt(0)->Format();
    const std::uint32_t xb = format.GetPlaneXResolution(place.slot);
    const std::uint32_t hdr = record.dataHorizontalResolution[s];
    const std::uint32_t k = hdr / g.d;
    const std::uint32_t rowGroups = g.groups - g.extraGroups;

    out.dataStartColumn[s] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(hdr) * g.o * 8 / xb - static_cast<std::int64_t>(hdr) * place.leftPad / g.d);
    out.dataEndColumn[s] = static_cast<std::int32_t>(static_cast<std::int64_t>(hdr) * g.t * 8 / xb - 1 +
                                                     static_cast<std::int64_t>(hdr) * place.rightPad / g.d);

    const std::uint32_t leftGroups = static_cast<std::uint32_t>(place.leftPad) / 32;
    const std::uint32_t rightGroups = static_cast<std::uint32_t>(place.rightPad) / 32;
    const std::uint32_t rowWords = rowGroups * k;
    const std::uint32_t packedWords = std::min<std::uint32_t>(static_cast<std::uint32_t>(plan.packedBytes / 4), rowWords);

    // Where each word of a row goes, in words from the slot's first row:
    // left to right in order behind the left pad, right to left from the
    // last word on behind the right pad.
    columnAt_.resize(packedWords);
    // Unless the words of a row reach every column (no pads beside offset
    // planes, no words past a short row), the others are zeroed.
    const std::size_t slotColumns = static_cast<std::size_t>(g.groups) * k;
    columnWritten_.assign(packedWords < slotColumns ? slotColumns : 0, 0);
    for (std::uint32_t word = 0; word < packedWords; ++word) {
        const std::uint32_t at = record.direction == 0 ? word : rowWords - 1 - word;
        const std::uint32_t group = (record.direction == 0 ? leftGroups : rightGroups) + at / k;
        columnAt_[word] = place.place + static_cast<std::size_t>(group) * g.groupWords +
                          static_cast<std::size_t>(at % k) * place.rows;
        const std::size_t column = static_cast<std::size_t>(group) * k + at % k;
        if (column < columnWritten_.size()) columnWritten_[column] = 1;
    }
    for (std::size_t column = 0; column < columnWritten_.size(); ++column) {
        if (columnWritten_[column] != 0) continue;
        std::memset(scratch + 4 * (place.place + column / k * g.groupWords + column % k * place.rows), 0,
                    4 * static_cast<std::size_t>(place.rows));
    }

    const std::size_t rowStride = (plan.bufferBytes + 3) / 4 * 4;
    block_.resize(rowStride * kBlockRows);
    std::vector<std::uint32_t>& dots = dots_[s];
    for (std::uint32_t j0 = 0; j0 < place.rows; j0 += kBlockRows) {
        const std::uint32_t n = std::min(kBlockRows, place.rows - j0);
        bool anyData = false;
        for (std::uint32_t b = 0; b < n; ++b) {
            anyData = MaskRow(bands, record, g, plan, place.slot, j0 + b, block_.data() + b * rowStride) || anyData;
        }
        if (!anyData) {
            for (std::uint32_t word = 0; word < packedWords; ++word)
                std::memset(scratch + 4 * (columnAt_[word] + j0), 0, 4 * static_cast<std::size_t>(n));
            continue;
        }
        std::uint32_t word = 0;
#if defined(__SSE2__)
        // Four words of four rows at a time, turned from rows to columns.
        for (; word + 4 <= packedWords; word += 4) {
            std::uint8_t* columns[4];
            for (std::uint32_t w = 0; w < 4; ++w) columns[w] = scratch + 4 * (columnAt_[word + w] + j0);
            const std::uint8_t* from = block_.data() + 4 * word;
            std::uint32_t b = 0;
            for (; b + 4 <= n; b += 4) {
                __m128i rowsOf[4];
                for (std::uint32_t i = 0; i < 4; ++i)
                    rowsOf[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (b + i) * rowStride));
                const __m128i low01 = _mm_unpacklo_epi32(rowsOf[0], rowsOf[1]);
                const __m128i low23 = _mm_unpacklo_epi32(rowsOf[2], rowsOf[3]);
                const __m128i high01 = _mm_unpackhi_epi32(rowsOf[0], rowsOf[1]);
                const __m128i high23 = _mm_unpackhi_epi32(rowsOf[2], rowsOf[3]);
                const __m128i words[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                                          _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
                for (std::uint32_t w = 0; w < 4; ++w)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(columns[w] + 4 * b), words[w]);
            }
            for (; b < n; ++b) {
                for (std::uint32_t w = 0; w < 4; ++w) std::memcpy(columns[w] + 4 * b, from + 4 * w + b * rowStride, 4);
            }
            if (!dots.empty()) {
                for (std::uint32_t w = 0; w < 4; ++w) dots[leftGroups + (word + w) / k] += CountDots(columns[w], n);
            }
        }
#endif
        for (; word < packedWords; ++word) {
            std::uint8_t* column = scratch + 4 * (columnAt_[word] + j0);
            const std::uint8_t* from = block_.data() + 4 * word;
            for (std::uint32_t b = 0; b < n; ++b) std::memcpy(column + 4 * b, from + b * rowStride, 4);
            if (!dots.empty()) dots[leftGroups + word / k] += CountDots(column, n);
        }
    }
}

// out = in AND the mask row, from mask byte `phase` on and starting over at
// the row's end.  Whole words go in long stretches: a short mask row is
// repeated into a stretch of whole rows first.  `in` may be `out`.
void CSweepMasker::AndMaskRow(const std::uint8_t* in, const std::uint8_t* mask, std::size_t maskBytes,
                              std::size_t phase, std::uint8_t* out, std::size_t bytes) {
    const std::size_t words = bytes / 4 * 4;
    if (maskBytes >= kStretchBytes) {
        AndWithPattern(in, mask, maskBytes, phase, out, words);
    } else {
        // The mask row from `phase` on, then what is laid so far copied
        // after itself.
        const std::size_t period = (kStretchBytes + maskBytes - 1) / maskBytes * maskBytes;
        std::memcpy(stretch_.data(), mask + phase, maskBytes - phase);
        std::memcpy(stretch_.data() + (maskBytes - phase), mask, phase);
        for (std::size_t at = maskBytes; at < period;) {
            const std::size_t take = std::min(at, period - at);
            std::memcpy(stretch_.data() + at, stretch_.data(), take);
            at += take;
        }
        if (period == kStretchBytes) {
            AndWithStretch<kStretchBytes>(in, stretch_.data(), out, words);
        } else {
            AndWithPattern(in, stretch_.data(), period, 0, out, words);
        }
    }
    phase = (phase + words) % maskBytes;
    for (std::size_t i = words; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] & mask[phase]);
        if (++phase == maskBytes) phase = 0;
    }
}

// Records on `line` which of its dots from byte `at` on the masked row
// `wide` (`bytes` raster bytes, each `expansion` times as wide) fires: a
// widened dot fires where any of its copies does.
void CSweepMasker::NoteFired(const CRasterLine& line, std::uint32_t at, const std::uint8_t* wide, std::size_t bytes,
                             std::uint32_t expansion) {
    if (expansion == 1) {
        line.NoteFired(at, wide, static_cast<std::uint32_t>(bytes));
        return;
    }
    firedRow_.resize(bytes);
    for (std::size_t b = 0; b < bytes; ++b) {
        std::uint8_t fired = 0;
        if (expansion == 2) {
            const std::uint8_t high = wide[2 * b], low = wide[2 * b + 1];
            fired = static_cast<std::uint8_t>(kEvenBits[static_cast<std::uint8_t>(high | high << 1)] |
                                              kEvenBits[static_cast<std::uint8_t>(low | low << 1)] >> 4);
        } else {
            for (std::size_t q = 0; q < 4; ++q) {
                const std::uint8_t w = wide[4 * b + q];
                if ((w & 0xF0) != 0) fired = static_cast<std::uint8_t>(fired | 0x80 >> (2 * q));
                if ((w & 0x0F) != 0) fired = static_cast<std::uint8_t>(fired | 0x40 >> (2 * q));
            }
        }
        firedRow_[b] = fired;
    }
    line.NoteFired(at, firedRow_.data(), static_cast<std::uint32_t>(bytes));
}

// Masks, packs and leaves row j of the slot in `out` (packedBytes, whole
// words, in bufferBytes of room); false when the row is blank.
bool CSweepMasker::MaskRow(const CRasterBandList& bands, const SweepRecord& record, const Geometry& g,
                           const SlotRows& p, int plane, std::uint32_t j, std::uint8_t* out) {
    const auto s = static_cast<std::size_t>(plane);
    if (p.expansion != 1 && p.expansion != 2 && p.expansion != 4) {
        ZASSERT(false, 0, "data resolution is not the raster's, twice or four times it");
        std::fill_n(out, p.packedBytes, 0);
        return false;
    }

    // The raster row this nozzle row prints; rows outside the bands are blank.
    const std::uint32_t vdr = record.dataVerticalResolution[s];
    const std::uint32_t rasterRow = j * p.yb / vdr;
    const std::int64_t listRow = static_cast<std::int64_t>(rasterRow / p.subRows) - g.firstBandRow + record.firstBandRow[s];
    const CRasterLine* lines[2] = {};
    if (listRow >= 0 && listRow < static_cast<std::int64_t>(bands.Count())) {
        const CRasterBand* band = bands.GetAt(static_cast<std::size_t>(listRow));
        for (int level = 0; level < p.levels; ++level) {
            lines[level] = band->GetLine(plane, level, static_cast<int>(rasterRow % p.subRows));
        }
    }
    if (lines[0] == nullptr) {
        std::fill_n(out, p.packedBytes, 0);
        return false;
    }
    // Two-level data prints where either bit plane has ink.
    std::int64_t end = lines[0]->DataEnd();
    if (lines[1] != nullptr) end = std::max<std::int64_t>(end, lines[1]->DataEnd());
    end = std::min<std::int64_t>(end, g.m);
    end = std::min<std::int64_t>(end, lines[0]->Capacity());
    end = std::max<std::int64_t>(end, g.o);
    const std::size_t dataBytes = static_cast<std::size_t>(end - g.o);

    // The mask row for this nozzle row, converted when the pen fires finer
    // than the data.
    std::array<const std::uint8_t*, 3> maskRow{};
    const std::uint32_t maskBytes = p.mask.Usable() ? p.mask.bytesPerRow : 0;
    if (maskBytes != 0) {
        const std::int64_t nozzle = static_cast<std::int64_t>(j) * record.nozzlesPerInch[s] / vdr;
        const auto r = static_cast<std::uint32_t>(
            PositiveMod(nozzle - record.maskFirstRow[s] - 1 + record.firstNozzle[s], p.mask.rows));
        if (p.convert) maskRows_.resize(static_cast<std::size_t>(maskBytes) * p.sets);
        for (std::uint32_t set = 0; set < p.sets; ++set) {
            maskRow[set] = p.mask.Row(set, r);
            if (p.convert) {
                std::uint8_t* converted = maskRows_.data() + static_cast<std::size_t>(set) * maskBytes;
                ExpandMaskRow(maskRow[set], converted, maskBytes);
                maskRow[set] = converted;
            }
        }
    }

    const std::uint8_t* r = lines[0]->Data() + g.o;
    const std::uint8_t* second = lines[1] != nullptr ? lines[1]->Data() + g.o : nullptr;
    // Dots of several raster bits from one bit plane at the raster's own
    // columns: masked and packed in one pass, against the mask repeated
    // over whole steps of the pass.
    const std::size_t period = maskBytes == 0 ? kPackBlock : std::lcm(std::size_t{maskBytes}, kPackBlock);
    if (p.levels == 1 && p.expansion == 1 && (p.h == 2 || p.h == 4) && period <= kPatternBytes) {
        // The mask row from the row's first byte on, then repeated; rows of
        // a sweep take turns with few mask rows, so the last one is kept.
        const std::uint8_t* source = maskBytes == 0 ? nullptr : maskRow[0];
        if (p.convert || source != patternOf_ || p.maskAt != patternAt_ || maskBytes != patternBytes_ ||
            pattern_.size() != period + kPackBlock) {
            pattern_.resize(period + kPackBlock);
            if (source == nullptr) {
                std::fill(pattern_.begin(), pattern_.end(), std::uint8_t{0xFF});
            } else {
                std::memcpy(pattern_.data(), source + p.maskAt, maskBytes - p.maskAt);
                std::memcpy(pattern_.data() + (maskBytes - p.maskAt), source, p.maskAt);
                for (std::size_t at = maskBytes; at < pattern_.size(); at += maskBytes) {
                    std::memcpy(pattern_.data() + at, pattern_.data(),
                                std::min<std::size_t>(maskBytes, pattern_.size() - at));
                }
            }
            patternOf_ = p.convert ? nullptr : source;
            patternAt_ = p.maskAt;
            patternBytes_ = maskBytes;
        }
        const std::size_t packed = std::min<std::size_t>(p.wideBytes / p.h, (dataBytes + p.h - 1) / p.h);
        PackMaskedRow(r, pattern_.data(), period, dataBytes, p.h, out, packed);
        lines[0]->NoteUnjudged();
        std::fill(out + packed, out + p.bufferBytes, 0);
        return dataBytes != 0;
    }
    if (p.levels == 1) {
        // One bit plane, the common case: the raster (each bit repeated when
        // expanded) ANDed with the mask row.
        const std::uint8_t* in = r;
        if (p.expansion != 1) {
            ExpandRow(r, out, dataBytes, p.expansion);
            in = out;
        }
        const std::size_t bytes = dataBytes * p.expansion;
        if (maskBytes != 0) {
            AndMaskRow(in, maskRow[0], maskBytes, p.maskAt, out, bytes);
        } else if (in != out) {
            std::memcpy(out, in, bytes);
        }
    } else {
        std::size_t m = p.maskAt;
        auto next = [&]() {
            const std::size_t at = m;
            if (++m == maskBytes) m = 0;
            return at;
        };
        auto maskByte = [&](std::uint32_t set, std::size_t at) -> std::uint8_t {
            return maskBytes != 0 ? maskRow[set][at] : 0xFF;
        };
        auto masked = [&](std::uint8_t rb, std::uint8_t sb, std::size_t at) -> std::uint8_t {
            const std::uint8_t pm = maskByte(0, at), jm = maskByte(1, at), km = maskByte(2, at);
            if (p.twoMask) return static_cast<std::uint8_t>((((~sb) & km) | (sb & jm)) & rb);
            return static_cast<std::uint8_t>((rb & ((sb & km) | pm)) | (sb & jm));
        };
        for (std::size_t b = 0; b < dataBytes; ++b) {
            const std::uint8_t sb = second != nullptr ? second[b] : 0;
            if (p.expansion == 1) {
                out[b] = masked(r[b], sb, next());
            } else if (p.expansion == 2) {
                const std::size_t first = next();
                out[2 * b] = masked(kExpandHigh[r[b]], kExpandHigh[sb], first);
                out[2 * b + 1] = masked(kExpandLow[r[b]], kExpandLow[sb], next());
            } else {
                for (std::size_t q = 0; q < 4; ++q) {
                    out[4 * b + q] = masked(kExpandQuads[r[b]][q], kExpandQuads[sb][q], next());
                }
            }
        }
    }
    const std::size_t wideData = dataBytes * p.expansion;
    if (p.h == 1 && p.levels == 1) {
        NoteFired(*lines[0], static_cast<std::uint32_t>(g.o), out, dataBytes, p.expansion);
    } else {
        for (const CRasterLine* line : lines) {
            if (line != nullptr) line->NoteUnjudged();
        }
    }
    if (p.h == 1) {
        std::fill(out + wideData, out + p.bufferBytes, 0);
        return dataBytes != 0;
    }

    // One bit per dot.  Only the dots of the data need packing: past them
    // the row is zero (a blank row's, all of it).
    const std::size_t packed = std::min<std::size_t>(p.wideBytes / p.h, (wideData + p.h - 1) / p.h);
    if (packed * p.h > wideData) std::fill(out + wideData, out + packed * p.h, 0);
    if (p.h == 2) {
        PackTwoBitDots(out, packed);
    } else {
        for (std::size_t i = 0; i < packed; ++i) {
            out[i] = static_cast<std::uint8_t>(kPack4[out[4 * i]] | kPack4[out[4 * i + 1]] >> 2 |
                                               kPack4[out[4 * i + 2]] >> 4 | kPack4[out[4 * i + 3]] >> 6);
        }
    }
    std::fill(out + packed, out + p.bufferBytes, 0);
    return dataBytes != 0;
}
