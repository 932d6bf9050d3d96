#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

namespace {

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) { return unit == 0 ? value : (value + unit - 1) / unit * unit; }

std::size_t PixelCount(MaskShape mask) { return std::size_t{mask.rows} * mask.columns; }

void StoreLittleEndian(std::uint8_t* at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Eight pixels a word at a time, pixel k in byte k; a test on all eight
// answers in each byte's top bit.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kLowBits = 0x7F * kEveryByte;
constexpr std::uint64_t kTopBits = 0x80 * kEveryByte;

std::uint64_t EightPixels(const std::uint8_t* pixels) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, pixels, sizeof word);
    } else {
        for (unsigned k = 0; k < 8; ++k) word |= std::uint64_t{pixels[k]} << (8 * k);
    }
    return word;
}

std::uint64_t NonZero(std::uint64_t word) { return (((word & kLowBits) + kLowBits) | word) & kTopBits; }

// Pixels of at most `top` (below 128): adding 127 - top to the low bits
// reaches the top bit only above it, and a pixel with the top bit is above it.
std::uint64_t AtMost(std::uint64_t word, unsigned top) {
    return ~(((word & kLowBits) + (127 - top) * kEveryByte) | word) & kTopBits;
}

// The top bits gathered into a byte, pixel 0 in bit 7: each lands on its own
// bit of the product's top byte, and no two products share a bit.
unsigned TopBitsByte(std::uint64_t bits) { return static_cast<unsigned>((bits >> 7) * 0x8040201008040201 >> 56); }

// A packed unit, most significant field first: a byte of the byte packer,
// whose values are kept to their bits, or a little-endian word of the word
// packer, whose values are taken whole (a value wider than its field spills
// into the fields before it, as the module's packer has it).
template <unsigned kBits, bool kWord>
struct PackUnit {
    static constexpr std::uint32_t kFieldBits = kBits;
    static constexpr std::uint32_t kBytes = kWord ? 4 : 1;
    static constexpr std::uint32_t kValues = 8 * kBytes / kBits;

    static std::uint32_t Field(std::uint8_t value) { return kWord ? value : value & ((1u << kBits) - 1); }

    static void Store(std::uint32_t unit, std::uint8_t* out) {
        if constexpr (kWord) {
            StoreLittleEndian(out, unit);
        } else {
            *out = static_cast<std::uint8_t>(unit);
        }
    }

    // The unit of the values at `at` of kValues sources, written out whole.
    static std::uint32_t Gather(const std::uint8_t* const* from, std::size_t at) {
        return Fields(from, at, std::make_index_sequence<kValues>{});
    }

    template <std::size_t... m>
    static std::uint32_t Fields(const std::uint8_t* const* from, std::size_t at, std::index_sequence<m...>) {
        return ((Field(from[m][at]) << (8 * kBytes - kBits * (m + 1))) | ...);
    }

    // The bytes of eight columns from `at` on, column k in byte k: every
    // source's eight values kept to their bits and shifted into place at once.
    static std::uint64_t GatherEight(const std::uint8_t* const* from, std::size_t at) requires(!kWord) {
        constexpr std::uint64_t kField = ((1u << kBits) - 1) * kEveryByte;
        std::uint64_t bytes = 0;
        for (std::uint32_t m = 0; m < kValues; ++m) bytes |= (EightPixels(from[m] + at) & kField) << (8 - kBits * (m + 1));
        return bytes;
    }
};

// Where a column's pixels fill whole units, each unit is packed straight from
// its rows, and both halves take it at once: the mirrored half holds the same
// column units in the reverse column order.
template <class Unit>
void PackWholeColumns(const std::uint8_t* data, const PackedMaskLayout& layout, std::uint32_t subSweep,
                      std::uint32_t subSweeps, std::uint8_t* forward, std::uint8_t* mirrored) {
    const std::uint32_t columns = layout.columns;
    const std::size_t columnBytes = layout.rows / subSweeps / Unit::kValues * Unit::kBytes;
    for (std::size_t j = 0; j < columnBytes; j += Unit::kBytes) {
        const std::uint8_t* rows[Unit::kValues];
        for (std::uint32_t m = 0; m < Unit::kValues; ++m) {
            rows[m] = data + (subSweep + (j / Unit::kBytes * Unit::kValues + m) * subSweeps) * std::size_t{columns};
        }
        std::uint8_t* to = forward + j;
        std::uint8_t* back = mirrored + (columns - 1) * columnBytes + j;
        std::uint32_t c = 0;
        if constexpr (Unit::kBytes == 1) {
            for (; c + 8 <= columns; c += 8) {
                const std::uint64_t bytes = Unit::GatherEight(rows, c);
                for (unsigned k = 0; k < 8; ++k, to += columnBytes, back -= columnBytes) {
                    *to = *back = static_cast<std::uint8_t>(bytes >> (8 * k));
                }
            }
        }
        for (; c < columns; ++c, to += columnBytes, back -= columnBytes) {
            const std::uint32_t unit = Unit::Gather(rows, c);
            Unit::Store(unit, to);
            Unit::Store(unit, back);
        }
    }
}

// Otherwise the pixels of one sub-sweep are first gathered in the order a
// half takes them: column by column (forward or mirrored), the sub-sweep's
// rows within each column.  A block of columns at a time, so that the reads
// along the rows and the writes down the columns both stay in cache.
void GatherSubSweep(const std::uint8_t* data, const PackedMaskLayout& layout, std::uint32_t subSweep,
                    std::uint32_t subSweeps, bool mirrored, std::uint8_t* out) {
    constexpr std::uint32_t kBlock = 32;
    const std::uint32_t columns = layout.columns, count = layout.rows / subSweeps;
    const auto signedCount = static_cast<std::ptrdiff_t>(count);
    const std::ptrdiff_t step = mirrored ? -signedCount : signedCount;
    for (std::uint32_t c0 = 0; c0 < columns; c0 += kBlock) {
        const std::uint32_t c1 = std::min(columns, c0 + kBlock);
        std::uint8_t* const start = out + std::size_t{mirrored ? columns - 1 - c0 : c0} * count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* row = data + std::size_t{subSweep + i * subSweeps} * columns;
            std::uint8_t* to = start + i;
            for (std::uint32_t c = c0; c < c1; ++c, to += step) *to = row[c];
        }
    }
}

// Packs a gathered stream; the padding after it is not written.
template <class Unit>
void PackStream(const std::uint8_t* values, std::size_t count, std::uint8_t* out) {
    const std::uint8_t* from[Unit::kValues];
    for (std::size_t m = 0; m < Unit::kValues; ++m) from[m] = values + m;
    const std::size_t whole = count / Unit::kValues;
    for (std::size_t i = 0; i < whole; ++i) Unit::Store(Unit::Gather(from, i * Unit::kValues), out + i * Unit::kBytes);
    const std::size_t rest = count - whole * Unit::kValues;
    if (rest != 0) {
        std::uint32_t unit = 0;
        for (std::size_t j = 0; j < rest; ++j) unit = (unit << Unit::kFieldBits) | Unit::Field(values[whole * Unit::kValues + j]);
        Unit::Store(unit << (8 * Unit::kBytes - rest * Unit::kFieldBits), out + whole * Unit::kBytes);
    }
}

// One sub-sweep's block in both halves; `stream` is needed (and only then
// allocated) when the sub-sweep's columns end inside a unit.
template <class Unit>
void PackSubSweep(const std::uint8_t* data, const PackedMaskLayout& layout, std::uint32_t subSweep,
                  std::uint32_t subSweeps, std::uint8_t* stream, std::uint8_t* forward, std::uint8_t* mirrored) {
    if (stream == nullptr) {
        PackWholeColumns<Unit>(data, layout, subSweep, subSweeps, forward, mirrored);
        return;
    }
    const std::size_t count = std::size_t{layout.rows / subSweeps} * layout.columns;
    GatherSubSweep(data, layout, subSweep, subSweeps, false, stream);
    PackStream<Unit>(stream, count, forward);
    GatherSubSweep(data, layout, subSweep, subSweeps, true, stream);
    PackStream<Unit>(stream, count, mirrored);
}

// Both halves of every sub-sweep, in bytes or in words.
template <bool kWord>
bool PackLayout(const std::uint8_t* data, const PackedMaskLayout& layout, std::uint32_t subSweeps,
                std::uint8_t* buffer) {
    const unsigned bits = layout.bitsPerPixel;
    std::unique_ptr<std::uint8_t[]> stream;
    if (layout.rows / subSweeps % ((kWord ? 32u : 8u) / bits) != 0) {
        stream = TryAllocate<std::uint8_t>(std::size_t{layout.rows} * layout.columns / subSweeps);
        if (stream == nullptr) {
            ZASSERT(false, 0, "new failed");
            return false;
        }
    }
    for (std::uint32_t s = 0; s < subSweeps; ++s) {
        std::uint8_t* forward = buffer + std::size_t{s} * layout.blockSize;
        std::uint8_t* mirrored = forward + layout.totalSize / 2;
        switch (bits) {
            case 1: PackSubSweep<PackUnit<1, kWord>>(data, layout, s, subSweeps, stream.get(), forward, mirrored); break;
            case 2: PackSubSweep<PackUnit<2, kWord>>(data, layout, s, subSweeps, stream.get(), forward, mirrored); break;
            default: PackSubSweep<PackUnit<4, kWord>>(data, layout, s, subSweeps, stream.get(), forward, mirrored); break;
        }
    }
    return true;
}

// The reverse of packing whole columns: each byte of a column goes straight
// to its rows.
template <unsigned kBits>
void UnpackWholeColumns(const std::uint8_t* in, const PackedMaskLayout& layout, std::uint32_t subSweep,
                        std::uint32_t subSweeps, std::uint8_t* data) {
    constexpr std::uint32_t kPerByte = 8 / kBits;
    const std::uint32_t columns = layout.columns;
    const std::size_t columnBytes = layout.rows / subSweeps / kPerByte;
    for (std::size_t j = 0; j < columnBytes; ++j) {
        for (std::uint32_t m = 0; m < kPerByte; ++m) {
            std::uint8_t* row = data + (subSweep + (j * kPerByte + m) * subSweeps) * std::size_t{columns};
            const unsigned shift = 8 - kBits * (m + 1);
            const std::uint8_t* from = in + j;
            for (std::uint32_t c = 0; c < columns; ++c, from += columnBytes) {
                row[c] = static_cast<std::uint8_t>((*from >> shift) & ((1u << kBits) - 1));
            }
        }
    }
}

}  // namespace

std::optional<PackedMaskLayout> GetPackedMaskLayout(MaskShape mask, PackFormat format) {
    if (format.type < 1 || format.type > 16) {
        ZASSERT(false, 0, "invalid number of levels");
        return std::nullopt;
    }
    if (format.subSweeps == 0 || mask.rows % format.subSweeps != 0) {
        ZASSERT(false, 0, "mask rows must be a multiple of the sub-sweeps");
        return std::nullopt;
    }
    PackedMaskLayout layout;
    layout.rows = mask.rows;
    layout.columns = mask.columns;
    layout.bitsPerPixel = PenMaskRecord::BitsPerLevel(format.type);
    const std::uint64_t bits = std::uint64_t{mask.rows / format.subSweeps} * mask.columns * layout.bitsPerPixel;
    const std::uint64_t block = RoundUp(RoundUp((bits + 7) / 8, 4), format.align);
    if (block > kMaxPackedBlock) {
        ZASSERT(false, 0, "packed mask block too large");
        return std::nullopt;
    }
    layout.blockSize = static_cast<std::uint32_t>(block);
    layout.totalSize = 2u * format.subSweeps * layout.blockSize;
    return layout;
}

std::size_t GetPackedMaskSize(MaskShape mask, PackFormat format) {
    const auto layout = GetPackedMaskLayout(mask, format);
    return layout ? layout->totalSize : 0;
}

std::size_t AllocPackedMask(MaskShape mask, PackFormat format, std::unique_ptr<std::uint8_t[]>& buffer) {
    buffer.reset();
    const std::size_t size = GetPackedMaskSize(mask, format);
    if (size == 0) return 0;
    // Zero-filled: the word packer leaves alignment padding untouched, and it
    // goes to the printer.
    buffer = TryAllocateZeroed<std::uint8_t>(size);
    ZASSERT(buffer != nullptr, 0, "new failed");
    return buffer != nullptr ? size : 0;
}

std::size_t PackMaskInto(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                         std::span<std::uint8_t> buffer) {
    const auto layout = GetPackedMaskLayout(mask, format);
    if (!layout || layout->totalSize == 0 || buffer.size() < layout->totalSize || data.size() < PixelCount(mask)) {
        return 0;
    }
    std::fill_n(buffer.begin(), layout->totalSize, std::uint8_t{0});
    if (!PackLayout<false>(data.data(), *layout, format.subSweeps, buffer.data())) return 0;
    MirrorMaskRows(buffer.first(layout->totalSize), layout->blockSize, format.align);
    return layout->totalSize;
}

std::size_t PackMaskPlanes(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                           std::unique_ptr<std::uint8_t[]>& buffer) {
    const std::size_t size = AllocPackedMask(mask, format, buffer);
    if (size == 0) return 0;
    if (PackMaskInto(data, mask, format, {buffer.get(), size}) == 0) {
        buffer.reset();
        return 0;
    }
    return size;
}

std::size_t PackMask(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                     std::unique_ptr<std::uint8_t[]>& buffer) {
    return PackMaskPlanes(data, mask, format, buffer);
}

std::size_t PackMaskWords(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                          std::span<std::uint8_t> buffer) {
    const auto layout = GetPackedMaskLayout(mask, format);
    if (!layout || layout->totalSize == 0) return 0;
    if (buffer.size() < layout->totalSize) {
        ZASSERT(false, 0, "bytes not allocated");
        return 0;
    }
    if (data.size() < PixelCount(mask)) return 0;
    if (!PackLayout<true>(data.data(), *layout, format.subSweeps, buffer.data())) return 0;
    MirrorMaskRows(buffer.first(layout->totalSize), layout->blockSize, format.align);
    return layout->totalSize;
}

bool MirrorMaskRows(std::span<std::uint8_t> buffer, std::uint32_t blockSize, std::uint16_t align) {
    if (align == 0) return true;
    if (blockSize == 0 || blockSize % align != 0) {
        ZASSERT(false, 0, "Bad mask size");
        return false;
    }
    const std::size_t blocks = buffer.size() / blockSize / 2;
    const std::size_t groups = blockSize / align;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t* block = buffer.data() + buffer.size() / 2 + b * blockSize;
        for (std::size_t g = 0; g < groups / 2; ++g) {
            std::swap_ranges(block + g * align, block + (g + 1) * align, block + (groups - 1 - g) * align);
        }
    }
    return true;
}

std::size_t UnpackMask(std::span<const std::uint8_t> packed, MaskShape mask, PackFormat format,
                       std::unique_ptr<std::uint8_t[]>& buffer) {
    buffer.reset();
    const auto layout = GetPackedMaskLayout(mask, format);
    const std::size_t pixels = PixelCount(mask);
    if (!layout || pixels == 0 || packed.size() < layout->totalSize / 2) return 0;
    buffer = TryAllocate<std::uint8_t>(pixels);
    if (buffer == nullptr) {
        ZASSERT(false, 0, "new failed");
        return 0;
    }
    std::fill_n(buffer.get(), pixels, std::uint8_t{0xFF});
    const unsigned bits = layout->bitsPerPixel;
    const unsigned top = ((1u << bits) - 1) << (8 - bits);
    if (mask.rows / format.subSweeps % (8 / bits) == 0) {
        for (std::uint32_t s = 0; s < format.subSweeps; ++s) {
            const std::uint8_t* in = packed.data() + std::size_t{s} * layout->blockSize;
            switch (bits) {
                case 1: UnpackWholeColumns<1>(in, *layout, s, format.subSweeps, buffer.get()); break;
                case 2: UnpackWholeColumns<2>(in, *layout, s, format.subSweeps, buffer.get()); break;
                default: UnpackWholeColumns<4>(in, *layout, s, format.subSweeps, buffer.get()); break;
            }
        }
        return pixels;
    }
    for (std::uint32_t s = 0; s < format.subSweeps; ++s) {
        const std::uint8_t* in = packed.data() + std::size_t{s} * layout->blockSize;
        unsigned used = 0;
        for (std::uint32_t c = 0; c < mask.columns; ++c) {
            for (std::uint32_t r = s; r < mask.rows; r += format.subSweeps) {
                const unsigned byte = static_cast<unsigned>(*in << used) & 0xFF;
                buffer[std::size_t{r} * mask.columns + c] = static_cast<std::uint8_t>((byte & top) >> (8 - bits));
                used += bits;
                if (used == 8) {
                    ++in;
                    used = 0;
                }
            }
        }
    }
    return pixels;
}

std::size_t ThresholdMaskToPlanes(std::span<const std::uint8_t> data, MaskShape mask, std::uint16_t type,
                                  std::unique_ptr<std::uint8_t[]>& buffer) {
    buffer.reset();
    if (mask.rows == 0 || mask.columns == 0) return 0;
    if (type < 1 || type > 16) {
        ZASSERT(false, 0, "invalid number of levels");
        return 0;
    }
    const std::uint32_t rowBytes = mask.columns / 8;
    const std::uint64_t planeRowBytes = std::uint64_t{type - 1u} * rowBytes;
    const std::uint64_t dataBytes = planeRowBytes * mask.rows;
    const std::uint64_t size = (16 + dataBytes + 3) / 4 * 4;
    if (mask.columns % 8 != 0 || planeRowBytes > kMaxPlaneRowBytes || size > kMaxPlaneBuffer ||
        data.size() < PixelCount(mask)) {
        ZASSERT(false, 0, "threshold planes beyond the layout's limits");
        return 0;
    }
    buffer = TryAllocateZeroed<std::uint8_t>(size);
    if (buffer == nullptr) {
        ZASSERT(false, 0, "new failed");
        return 0;
    }
    StoreLittleEndian(buffer.get(), mask.rows);
    StoreLittleEndian(buffer.get() + 4, rowBytes);
    StoreLittleEndian(buffer.get() + 8, type - 1u);
    StoreLittleEndian(buffer.get() + 12, static_cast<std::uint32_t>(dataBytes));
    // A pixel v sets its bit in plane i when 1 <= v <= i.
    const std::size_t planeBytes = std::size_t{rowBytes} * mask.rows;
    std::uint8_t* const out = buffer.get() + 16;
    for (unsigned plane = 1; plane < type; ++plane) {
        std::uint8_t* const to = out + (plane - 1) * planeBytes;
        for (std::size_t at = 0; at < planeBytes; ++at) {
            const std::uint64_t pixels = EightPixels(data.data() + 8 * at);
            to[at] = static_cast<std::uint8_t>(TopBitsByte(NonZero(pixels) & AtMost(pixels, plane)));
        }
    }
    return static_cast<std::size_t>(size);
}

// Rows, bytes a row, sets and bytes a set (u32 each), then the sets of rows
// of bits, bit 7 leftmost.  The columns repeat until a row is whole 32-bit
// words, so the pattern keeps its period across the sweep; the three sets of
// two-level data are the same mask.
std::vector<std::uint8_t> PixelsToMaskSet(std::span<const std::uint8_t> pixels, int rows, int columns) {
    constexpr std::uint32_t kSets = 3;
    if (rows <= 0 || columns <= 0) return {};
    const auto r = static_cast<std::uint32_t>(rows);
    const auto c = static_cast<std::uint32_t>(columns);
    const std::uint32_t width = c / std::gcd(c, 32u) * 32;
    const std::uint32_t bytesPerRow = width / 8;
    const std::size_t setBytes = std::size_t{r} * bytesPerRow;
    std::vector<std::uint8_t> set(16 + kSets * setBytes);
    StoreLittleEndian(set.data(), r);
    StoreLittleEndian(set.data() + 4, bytesPerRow);
    StoreLittleEndian(set.data() + 8, kSets);
    StoreLittleEndian(set.data() + 12, static_cast<std::uint32_t>(setBytes));
    std::uint8_t* out = set.data() + 16;
    for (std::uint32_t row = 0; row < r; ++row) {
        const std::uint8_t* from = pixels.data() + std::size_t{row} * c;
        std::uint32_t column = 0;  // of the pixel the next bit takes, wrapping at c
        for (std::uint32_t b = 0; b < bytesPerRow; ++b) {
            unsigned byte = 0;
            if (column + 8 <= c) {
                byte = TopBitsByte(NonZero(EightPixels(from + column)));
                column += 8;
            } else {
                for (unsigned bit = 0; bit < 8; ++bit) {
                    byte = byte << 1 | unsigned{from[column] != 0};
                    column = column + 1 == c ? 0 : column + 1;
                }
            }
            if (column == c) column = 0;
            *out++ = static_cast<std::uint8_t>(byte);
        }
    }
    for (std::uint32_t k = 1; k < kSets; ++k) std::memcpy(set.data() + 16 + k * setBytes, set.data() + 16, setBytes);
    return set;
}
