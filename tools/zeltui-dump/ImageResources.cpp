/*
 * Reads the headers of bitmap and icon group resources, and single pixels and palette entries of a
 * bitmap. ParseDib checks the header and works out where the pixels start; Pixel and PaletteColour
 * then use that DibInfo, and must be given the same resource bytes again because DibInfo keeps no
 * view of them. ParseIconGroup stands apart and only lists the images a group names.
 */
#include "tools/zeltui-dump/ImageResources.h"

#include <limits>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3;

}  // namespace

std::optional<DibInfo> ParseDib(std::span<const std::uint8_t> resource, std::string& error) {
    const DbView view(resource);
    if (!view.Has(0, kInfoHeaderSize) || view.U32(0) < kInfoHeaderSize) {
        error = "no BITMAPINFOHEADER";
        return std::nullopt;
    }
    DibInfo info;
    info.width = view.I32(4);
    info.height = view.I32(8);
    info.bitCount = view.U16(14);
    info.compression = view.U32(16);
    info.coloursUsed = view.U32(32);
    std::size_t paletteEntries = info.coloursUsed;
    // A zero colour count means a full palette at up to 8 bits: 4 bits give 16 entries, so with a
    // 40-byte header the pixels start at 40 + 64 = 104.
    if (paletteEntries == 0 && info.bitCount <= 8) paletteEntries = std::size_t{1} << info.bitCount;
    const std::size_t masks = info.compression == kBiBitfields ? 12 : 0;
    info.bitsOffset = view.U32(0) + masks + 4 * paletteEntries;
    // A top-down height of -2^31 has no row count an int holds.
    if (info.width <= 0 || info.height == 0 || info.height == std::numeric_limits<std::int32_t>::min() ||
        view.U16(12) != 1) {
        error = "impossible bitmap size or planes";
        return std::nullopt;
    }
    if (info.compression != kBiRgb || (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 &&
                                       info.bitCount != 24 && info.bitCount != 32)) {
        error = "unsupported bitmap format";
        return std::nullopt;
    }
    // Only the start of the pixels is checked here. Rows missing from the end show up later as
    // null from Pixel.
    if (!view.Has(info.bitsOffset, 0)) {
        error = "palette outside the resource";
        return std::nullopt;
    }
    return info;
}

std::optional<std::uint32_t> DibInfo::PaletteColour(std::span<const std::uint8_t> resource, std::uint32_t index) const {
    const DbView view(resource);
    const std::size_t at = view.U32(0) + 4 * static_cast<std::size_t>(index);
    // The palette ends where the pixels start: with bitsOffset 104 and a 40-byte header, index 15
    // ends at 104 and passes, while 16 is refused.
    if (at + 4 > bitsOffset || !view.Has(at, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(view.U8(at + 2)) << 16 | static_cast<std::uint32_t>(view.U8(at + 1)) << 8 |
           view.U8(at);
}

std::optional<std::uint32_t> DibInfo::Pixel(std::span<const std::uint8_t> resource, int x, int y) const {
    // The negation cannot overflow because ParseDib refuses a height of -2^31.
    const int rows = height < 0 ? -height : height;
    if (x < 0 || y < 0 || x >= width || y >= rows) return std::nullopt;
    // Rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, which take 8 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    // A positive height stores the bottom row first, so with 32 rows y = 0 is stored row 31.
    const std::size_t row = height < 0 ? static_cast<std::size_t>(y) : static_cast<std::size_t>(rows - 1 - y);
    const DbView bits = DbView(resource).From(bitsOffset);
    const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
    const std::size_t at = row * rowBytes + bit / 8;
    if (!bits.Has(at, (bitCount + 7) / 8)) return std::nullopt;
    switch (bitCount) {
    case 24:
    case 32:
        return static_cast<std::uint32_t>(bits.U8(at + 2)) << 16 | static_cast<std::uint32_t>(bits.U8(at + 1)) << 8 |
               bits.U8(at);
    default:
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        return static_cast<std::uint32_t>(bits.U8(at) >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
    }
}

std::optional<std::vector<IconGroupEntry>> ParseIconGroup(std::span<const std::uint8_t> resource, std::string& error) {
    const DbView view(resource);
    if (!view.Has(0, 6) || view.U16(0) != 0 || view.U16(2) != 1) {
        error = "no icon group header";
        return std::nullopt;
    }
    const std::size_t count = view.U16(4);
    // An entry here is 14 bytes, ending in a 2-byte icon id. A count of zero passes and gives an
    // empty list, not null.
    if (!view.Has(6, 14 * count)) {
        error = "icon group entries cut short";
        return std::nullopt;
    }
    std::vector<IconGroupEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 14 * i;
        entries.push_back({view.U8(at), view.U8(at + 1), view.U8(at + 2), view.U16(at + 4), view.U16(at + 6),
                           view.U32(at + 8), view.U16(at + 12)});
    }
    return entries;
}
