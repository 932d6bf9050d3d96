// The bitmaps and the icon: sizes and colour depths, the ink swatches'
// colours, and the warning triangle of the icon.

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ZeltuiModule.h"
#include "tools/zeltui-dump/ImageResources.h"

using namespace zeltui_test;

namespace {

// The expected size of one bitmap resource in pixels, and its bits per pixel: 4, 24 or 32 in the
// table below.
struct BitmapRow {
    std::uint32_t id;
    int width, height, bits;
};

// The first number is the resource identifier. Rows 48 pixels wide are also examined pixel by
// pixel in ArePictures, so a new row of that width must meet its demands too.
constexpr BitmapRow kBitmaps[] = {
    {109, 160, 120, 24}, {115, 24, 24, 4},  {116, 24, 24, 4},  {117, 24, 24, 4},  {118, 24, 24, 4},  {119, 24, 24, 4},
    {120, 24, 24, 4},    {121, 24, 24, 4},  {129, 37, 22, 24}, {142, 28, 28, 4},  {143, 28, 27, 4},  {144, 28, 28, 4},
    {145, 27, 28, 4},    {150, 48, 48, 24}, {151, 48, 48, 24}, {152, 48, 48, 24}, {153, 48, 48, 24}, {154, 48, 48, 24},
    {155, 48, 48, 24},   {156, 48, 48, 24}, {157, 48, 48, 24}, {158, 48, 48, 24}, {159, 48, 48, 24}, {160, 48, 48, 32},
    {161, 48, 48, 32},   {164, 68, 58, 24}, {182, 48, 48, 24}, {183, 48, 48, 24}, {184, 48, 48, 24}, {188, 48, 48, 32},
    {234, 48, 48, 24},   {235, 48, 48, 24}, {236, 48, 48, 24}, {237, 48, 48, 24}, {989, 48, 48, 32}, {990, 48, 48, 24},
    {991, 48, 48, 32},   {992, 48, 48, 32}, {993, 48, 48, 32}, {994, 48, 48, 32}, {996, 48, 48, 32}, {997, 48, 48, 24},
};

// Throws when the bitmap does not parse, which GoogleTest reports as a failure of the running
// test. An ASSERT cannot be used here because the function returns a value.
DibInfo Dib(const PeResource& resource) {
    std::string error;
    const std::optional<DibInfo> info = ParseDib(resource.data, error);
    if (!info) throw std::runtime_error("bitmap " + std::to_string(resource.name.number) + ": " + error);
    return *info;
}

// A lone 1 x 1 24-bit header and its one pixel, with the height given.
std::vector<std::uint8_t> OnePixelDib(std::int32_t height) {
    // 40 bytes of header and one row of 3 bytes padded to 4. Fields left at zero mean uncompressed
    // pixels and no palette.
    std::vector<std::uint8_t> dib(44, 0);
    // Writes the low byte first, as the format wants: 0x123456 in 3 bytes becomes 56 34 12.
    const auto put = [&dib](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) dib[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // The offsets are those of the Windows bitmap header: its own size at 0, width at 4, height at
    // 8, planes at 12, bits per pixel at 14; the pixel follows at 40.
    put(0, 40, 4);
    put(4, 1, 4);
    put(8, static_cast<std::uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, 24, 2);
    put(40, 0x123456, 3);
    return dib;
}

TEST(Bitmaps, HeightsAreReadEitherWayUpAndAnImpossibleOneIsRefused) {
    // A negative height marks rows stored top-down. With one row both forms must give the same
    // pixel, and row 1 must lie outside the image.
    for (const std::int32_t height : {1, -1}) {
        const std::vector<std::uint8_t> dib = OnePixelDib(height);
        std::string error;
        const std::optional<DibInfo> info = ParseDib(dib, error);
        ASSERT_TRUE(info) << height << ": " << error;
        EXPECT_EQ(info->Pixel(dib, 0, 0), 0x123456u) << height;
        EXPECT_EQ(info->Pixel(dib, 0, 1), std::nullopt) << height;
    }
    // Zero leaves no rows, and the smallest 32-bit value has no positive counterpart, so turning
    // it round would overflow.
    for (const std::int32_t height : {0, std::numeric_limits<std::int32_t>::min()}) {
        std::string error;
        EXPECT_FALSE(ParseDib(OnePixelDib(height), error)) << height;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Bitmaps, HaveTheirSizeAndDepthAndAllTheirPixels) {
    for (const BitmapRow& row : kBitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(row.id));
        const PeResource& r = Resource(kRtBitmap, row.id);
        const DibInfo info = Dib(r);
        EXPECT_EQ(info.width, row.width);
        EXPECT_EQ(info.height, row.height) << "stored bottom-up";
        EXPECT_EQ(info.bitCount, row.bits);
        // Rows are padded to whole 32-bit words. Bitmap 129 is 37 pixels wide at 24 bits: 888
        // bits, (888 + 31) / 32 = 28 words, 112 bytes a row.
        const std::size_t rowBytes = (static_cast<std::size_t>(row.width) * row.bits + 31) / 32 * 4;
        // Equality catches both missing rows and stray bytes after the last one.
        EXPECT_EQ(r.data.size(), info.bitsOffset + rowBytes * static_cast<std::size_t>(row.height));
        if (row.bits == 4) {
            EXPECT_EQ(info.coloursUsed, 16u);
        }
    }
}

// Pictures, not empty rectangles: even the blank sheet has its ground, its
// paper and an edge.
TEST(Bitmaps, ArePictures) {
    for (const BitmapRow& row : kBitmaps) {
        if (row.width != 48) continue;
        const PeResource& r = Resource(kRtBitmap, row.id);
        const DibInfo info = Dib(r);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x) colours.insert(info.Pixel(r.data, x, y).value_or(0xFFFFFFFF));
        EXPECT_GE(colours.size(), 3u) << row.id;
        // A pixel that could not be read went in as 0xFFFFFFFF and would count as a colour above,
        // so it must be shown to be absent.
        EXPECT_FALSE(colours.contains(0xFFFFFFFF)) << row.id;
    }
}

TEST(Bitmaps, InkSwatchesAreSolidBlackCyanMagentaAndYellow) {
    const std::pair<std::uint32_t, std::uint32_t> swatches[] = {
        {142, 0x000000}, {143, 0x00FFFF}, {144, 0xFF00FF}, {145, 0xFFFF00}};
    // These bitmaps have 4 bits a pixel, so Pixel gives a palette index, which PaletteColour turns
    // into a colour written 0xRRGGBB.
    for (const auto& [id, colour] : swatches) {
        const PeResource& r = Resource(kRtBitmap, id);
        const DibInfo info = Dib(r);
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                const std::optional<std::uint32_t> index = info.Pixel(r.data, x, y);
                ASSERT_TRUE(index) << id;
                ASSERT_EQ(info.PaletteColour(r.data, *index), colour) << id << " at " << x << "," << y;
            }
    }
}

TEST(Icon, GroupHoldsOne32By32SixteenColourImage) {
    std::string error;
    const auto group = ParseIconGroup(Resource(kRtGroupIcon, 127).data, error);
    ASSERT_TRUE(group) << error;
    // The group must hold an entry before front() may be used.
    ASSERT_EQ(group->size(), 1u);
    const IconGroupEntry& e = group->front();
    EXPECT_EQ(e.iconId, 1);
    EXPECT_EQ(e.width, 32);
    EXPECT_EQ(e.height, 32);
    EXPECT_EQ(e.colourCount, 16);
    EXPECT_EQ(e.bitCount, 4);
    // The size noted in the group must agree with the icon it points to, here icon 1.
    EXPECT_EQ(e.bytes, Resource(kRtIcon, 1).data.size());
}

// A yellow triangle with a black exclamation mark on a transparent ground.
TEST(Icon, IsAYellowWarningTriangle) {
    const PeResource& r = Resource(kRtIcon, 1);
    DibInfo info = Dib(r);
    ASSERT_EQ(info.height, 64) << "colour rows and mask rows";
    ASSERT_EQ(info.bitCount, 4);
    // Rows are stored bottom-up, so the height decides where row 0 lies; with 64 the count would
    // start from the mask rows.
    info.height /= 2;  // the colour image alone

    const auto colourAt = [&](int x, int y) { return info.PaletteColour(r.data, info.Pixel(r.data, x, y).value()); };
    // The mask follows the colour rows: one bit a pixel, rows padded to 4 bytes, bottom-up.
    const std::size_t maskAt = info.bitsOffset + 16 * 32;
    const auto transparent = [&](int x, int y) {
        // Pixel (2, 10) lies in stored row 31 - 10 = 21, so its byte is 21 * 4 + 0 = 84 into the
        // mask, and its bit is 0x80 >> 2 = 0x20.
        const std::size_t at = maskAt + static_cast<std::size_t>(31 - y) * 4 + static_cast<std::size_t>(x / 8);
        return at < r.data.size() && (r.data[at] & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_EQ(colourAt(9, 24), 0xFFFF00u) << "yellow inside the triangle, beside the mark";
    EXPECT_EQ(colourAt(16, 15), 0x000000u) << "the exclamation mark";
    EXPECT_FALSE(transparent(16, 20));
    // Both upper corners and a point left of the slope lie outside the triangle, so their mask
    // bits must be set.
    EXPECT_TRUE(transparent(0, 0));
    EXPECT_TRUE(transparent(31, 0));
    EXPECT_TRUE(transparent(2, 10));
}

}  // namespace
