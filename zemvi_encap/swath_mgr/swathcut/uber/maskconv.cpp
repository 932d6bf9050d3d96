#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

#include <algorithm>
#include <cstring>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

namespace {

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) { return unit == 0 ? value : (value + unit - 1) / unit * unit; }

std::size_t PixelCount(MaskShape mask) { return std::size_t{mask.rows} * mask.columns; }

// One half of the layout: for each sub-sweep its block, columns forward or
// mirrored, the rows of the sub-sweep within each column.
void PackHalf(const std::uint8_t* data, const PackedMaskLayout& layout, std::uint32_t subSweeps, bool mirrored,
              std::uint8_t* half) {
    const unsigned bits = layout.bitsPerPixel;
    const unsigned keep = (1u << bits) - 1;
    for (std::uint32_t s = 0; s < subSweeps; ++s) {
        std::uint8_t* out = half + std::size_t{s} * layout.blockSize;
        unsigned byte = 0, filled = 0;
        for (std::uint32_t i = 0; i < layout.columns; ++i) {
            const std::uint32_t c = mirrored ? layout.columns - 1 - i : i;
            for (std::uint32_t r = s; r < layout.rows; r += subSweeps) {
                byte = (byte << bits) | (data[std::size_t{r} * layout.columns + c] & keep);
                filled += bits;
                if (filled == 8) {
                    *out++ = static_cast<std::uint8_t>(byte);
                    byte = filled = 0;
                }
            }
        }
        if (filled != 0) *out = static_cast<std::uint8_t>(byte << (8 - filled));
    }
}

void StoreLittleEndian(std::uint8_t* at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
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
    PackHalf(data.data(), *layout, format.subSweeps, false, buffer.data());
    PackHalf(data.data(), *layout, format.subSweeps, true, buffer.data() + layout->totalSize / 2);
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
    const unsigned bits = layout->bitsPerPixel;
    const std::uint32_t columns = layout->columns;
    for (std::uint32_t s = 0; s < format.subSweeps; ++s) {
        std::uint8_t* forward = buffer.data() + std::size_t{s} * layout->blockSize;
        std::uint8_t* mirrored = forward + layout->totalSize / 2;
        std::uint32_t forwardWord = 0, mirroredWord = 0;
        unsigned filled = 0;
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::uint32_t r = s; r < layout->rows; r += format.subSweeps) {
                const std::uint8_t* row = data.data() + std::size_t{r} * columns;
                forwardWord = (forwardWord << bits) | row[c];
                mirroredWord = (mirroredWord << bits) | row[columns - 1 - c];
                filled += bits;
                if (filled == 32) {
                    StoreLittleEndian(forward, forwardWord);
                    StoreLittleEndian(mirrored, mirroredWord);
                    forward += 4;
                    mirrored += 4;
                    forwardWord = mirroredWord = 0;
                    filled = 0;
                }
            }
        }
        if (filled != 0) {
            StoreLittleEndian(forward, forwardWord << (32 - filled));
            StoreLittleEndian(mirrored, mirroredWord << (32 - filled));
        }
    }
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
    const std::size_t planeBytes = std::size_t{rowBytes} * mask.rows;
    for (unsigned plane = 1; plane < type; ++plane) {
        std::uint8_t* out = buffer.get() + 16 + (plane - 1) * planeBytes;
        for (std::uint32_t r = 0; r < mask.rows; ++r) {
            const std::uint8_t* row = data.data() + std::size_t{r} * mask.columns;
            for (std::uint32_t c = 0; c < mask.columns; ++c) {
                if (row[c] >= 1 && row[c] <= plane) out[std::size_t{r} * rowBytes + c / 8] |= 0x80u >> (c % 8);
            }
        }
    }
    return static_cast<std::size_t>(size);
}
