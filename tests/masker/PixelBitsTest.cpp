#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Every bit of every set against the pixel it stands for: bit x of a row
// (bit 7 of its byte leftmost) is column x mod C, set when the pixel is not 0.
TEST(MaskSet, EveryBitIsItsPixelRepeatedToWholeWords) {
    struct Case {
        int rows, columns;
        std::uint32_t bytesPerRow;  // C repeated to a whole number of 32-bit words
    };
    const Case cases[] = {
        {1, 1, 4},    {3, 7, 28},   {2, 8, 4},    {4, 12, 12}, {5, 32, 4},
        {2, 33, 132}, {3, 96, 12},  {2, 100, 100}, {1, 5, 20}, {6, 40, 20},
    };
    std::mt19937 random(11);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " x " << k.columns);
        Bytes pixels(static_cast<std::size_t>(k.rows) * static_cast<std::size_t>(k.columns));
        // Values up to 255, a third of them 0: any non-zero value fires.
        for (auto& v : pixels) v = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
        const Bytes set = PixelsToMaskSet(pixels, k.rows, k.columns);
        const std::size_t setBytes = static_cast<std::size_t>(k.rows) * k.bytesPerRow;
        ASSERT_EQ(set.size(), 16 + 3 * setBytes);
        EXPECT_EQ(Le32(set, 0), static_cast<std::uint32_t>(k.rows));
        EXPECT_EQ(Le32(set, 4), k.bytesPerRow);
        EXPECT_EQ(Le32(set, 8), 3u);
        EXPECT_EQ(Le32(set, 12), setBytes);
        for (std::size_t s = 0; s < 3; ++s) {
            for (std::size_t r = 0; r < static_cast<std::size_t>(k.rows); ++r) {
                for (std::size_t x = 0; x < 8 * std::size_t{k.bytesPerRow}; ++x) {
                    const std::uint8_t byte = set[16 + s * setBytes + r * k.bytesPerRow + x / 8];
                    const bool fires = pixels[r * static_cast<std::size_t>(k.columns) + x % static_cast<std::size_t>(k.columns)] != 0;
                    ASSERT_EQ((byte & (0x80 >> (x % 8))) != 0, fires) << "set " << s << " row " << r << " bit " << x;
                }
            }
        }
    }
}

// Every pixel value against every plane of every mask type: a value sets
// plane i's bit when 1 <= value <= i, so values of the type or above set none.
TEST(ThresholdPlanes, EveryPixelValueInEveryPlane) {
    constexpr std::uint32_t kColumns = 64;
    for (const std::uint16_t type : {1, 2, 3, 4, 9, 16}) {
        SCOPED_TRACE(type);
        Bytes pixels(256);
        for (std::size_t v = 0; v < pixels.size(); ++v) pixels[v] = static_cast<std::uint8_t>(v * 37 % 256);
        const std::uint32_t rows = static_cast<std::uint32_t>(pixels.size()) / kColumns;
        std::unique_ptr<std::uint8_t[]> buffer;
        const std::size_t size = ThresholdMaskToPlanes(pixels, {rows, kColumns}, type, buffer);
        const std::size_t planeBytes = pixels.size() / 8;
        ASSERT_EQ(size, 16 + (type - 1u) * planeBytes);
        for (unsigned plane = 1; plane < type; ++plane) {
            for (std::size_t at = 0; at < pixels.size(); ++at) {
                const std::uint8_t byte = buffer[16 + (plane - 1) * planeBytes + at / 8];
                const bool set = pixels[at] >= 1 && pixels[at] <= plane;
                ASSERT_EQ((byte & (0x80 >> (at % 8))) != 0, set) << "plane " << plane << " value " << int{pixels[at]};
            }
        }
    }
}

// The byte packer keeps a pixel to its field's bits, however many columns it
// packs at a time: any value packs as its low bits do.
TEST(MaskPacking, ValuesWiderThanTheirFieldKeepTheirLowBits) {
    std::mt19937 random(5);
    for (const std::uint16_t type : {2, 4, 16}) {
        for (const std::uint32_t columns : {8u, 16u, 21u}) {
            SCOPED_TRACE(testing::Message() << "T " << type << " C " << columns);
            const MaskShape shape{16, columns};
            const PackFormat format{type, 2, 0};
            const unsigned bits = type == 2 ? 1 : (type == 4 ? 2 : 4);
            Bytes wide(std::size_t{shape.rows} * columns);
            for (auto& v : wide) v = static_cast<std::uint8_t>(random());
            Bytes low = wide;
            for (auto& v : low) v &= static_cast<std::uint8_t>((1u << bits) - 1);
            std::unique_ptr<std::uint8_t[]> a;
            std::unique_ptr<std::uint8_t[]> b;
            const std::size_t size = PackMask(wide, shape, format, a);
            ASSERT_GT(size, 0u);
            ASSERT_EQ(PackMask(low, shape, format, b), size);
            EXPECT_EQ(Bytes(a.get(), a.get() + size), Bytes(b.get(), b.get() + size));
        }
    }
}

TEST(MaskSet, EmptyMaskHasNoSet) {
    EXPECT_TRUE(PixelsToMaskSet({}, 0, 8).empty());
    EXPECT_TRUE(PixelsToMaskSet({}, 4, 0).empty());
}

}  // namespace
