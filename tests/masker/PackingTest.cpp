#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pack(const Bytes& data, MaskShape shape, PackFormat format) {
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t size = PackMaskPlanes(data, shape, format, buffer);
    return size == 0 ? Bytes{} : Bytes(buffer.get(), buffer.get() + size);
}

Bytes Unpack(const Bytes& packed, MaskShape shape, PackFormat format) {
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t size = UnpackMask(packed, shape, format, buffer);
    return size == 0 ? Bytes{} : Bytes(buffer.get(), buffer.get() + size);
}

Bytes ReverseColumns(const Bytes& data, MaskShape shape) {
    Bytes out(data.size());
    for (std::uint32_t r = 0; r < shape.rows; ++r) {
        for (std::uint32_t c = 0; c < shape.columns; ++c) {
            out[r * shape.columns + c] = data[r * shape.columns + shape.columns - 1 - c];
        }
    }
    return out;
}

// An 8 x 4 mask whose every column of a sub-sweep packs into one byte.
const Bytes kEightByFour = {
    0, 1, 2, 3,  //
    3, 2, 1, 0,  //
    1, 1, 1, 1,  //
    2, 2, 2, 2,  //
    3, 0, 3, 0,  //
    0, 3, 0, 3,  //
    2, 3, 1, 0,  //
    1, 0, 0, 1,  //
};

struct GoldenCase {
    const char* name;
    Bytes data;
    MaskShape shape;
    PackFormat format;
    Bytes expected;
};

// Written by hand from the layout: sub-sweep 0 holds rows 0, 2, 4, 6 of each
// column (first pixel in the top bits), then sub-sweep 1; the second half
// repeats with the columns from the last.
const GoldenCase kGolden[] = {
    {"FourLevelsTwoSubSweeps", kEightByFour, {8, 4}, {4, 2, 0},
     {0x1E, 0x53, 0x9D, 0xD0, 0xE1, 0xAC, 0x60, 0x2D, 0xD0, 0x9D, 0x53, 0x1E, 0x2D, 0x60, 0xAC, 0xE1}},
    {"TwoByteGroupsMirrored", kEightByFour, {8, 4}, {4, 2, 2},
     {0x1E, 0x53, 0x9D, 0xD0, 0xE1, 0xAC, 0x60, 0x2D, 0x53, 0x1E, 0xD0, 0x9D, 0xAC, 0xE1, 0x2D, 0x60}},
    {"OneByteGroupsUndoTheMirror", kEightByFour, {8, 4}, {4, 2, 1},
     {0x1E, 0x53, 0x9D, 0xD0, 0xE1, 0xAC, 0x60, 0x2D, 0x1E, 0x53, 0x9D, 0xD0, 0xE1, 0xAC, 0x60, 0x2D}},
    {"BlockRoundedToTheUnit", kEightByFour, {8, 4}, {4, 2, 8},
     {0x1E, 0x53, 0x9D, 0xD0, 0, 0, 0, 0, 0xE1, 0xAC, 0x60, 0x2D, 0, 0, 0, 0,
      0xD0, 0x9D, 0x53, 0x1E, 0, 0, 0, 0, 0x2D, 0x60, 0xAC, 0xE1, 0, 0, 0, 0}},
    {"ValueFiveKeepsItsLowTwoBits", {5}, {1, 1}, {4, 1, 0}, {0x40, 0, 0, 0, 0x40, 0, 0, 0}},
    {"SixteenLevelsFourBits", {0xA, 0x3, 0xF, 0x1, 0x0, 0x7}, {2, 3}, {16, 1, 0},
     {0xA1, 0x30, 0xF7, 0, 0xF7, 0x30, 0xA1, 0}},
    {"TwoLevelsOneBit", {1, 0, 1, 1, 0, 0, 1, 0}, {8, 1}, {2, 1, 0}, {0xB2, 0, 0, 0, 0xB2, 0, 0, 0}},
};

TEST(MaskPacking, GoldenLayouts) {
    for (const auto& c : kGolden) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pack(c.data, c.shape, c.format), c.expected);
        EXPECT_EQ(GetPackedMaskSize(c.shape, c.format), c.expected.size());
    }
}

TEST(MaskPacking, LayoutOfTheWorkedExample) {
    const auto layout = GetPackedMaskLayout({8, 4}, {4, 2, 0});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->bitsPerPixel, 2);
    EXPECT_EQ(layout->blockSize, 4u);
    EXPECT_EQ(layout->totalSize, 16u);
}

TEST(MaskPacking, UnpackGivesTheForwardHalfAndFillsTheRest) {
    EXPECT_EQ(Unpack(kGolden[0].expected, {8, 4}, {4, 2, 0}), kEightByFour);
    // Sub-sweep 1 of a 3-row layout with S = 1 covers every pixel; a packed
    // buffer shorter than its first half is refused.
    EXPECT_TRUE(Unpack(Bytes(7), {8, 4}, {4, 2, 0}).empty());
}

struct RoundTrip {
    std::uint16_t type;
    std::uint16_t subSweeps;
    std::uint32_t rows;
    std::uint32_t columns;
    std::uint16_t align;
};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> cases;
    for (std::uint16_t type : {1, 2, 3, 4, 5, 16}) {
        for (std::uint16_t s : {1, 2, 4}) {
            // 64 rows: each sub-sweep's columns fill whole bytes and words
            // at every width, which the packers take straight from the rows.
            for (std::uint32_t rows : {4u, 12u, 64u, 200u}) {
                for (std::uint32_t columns : {1u, 3u, 8u, 17u}) {
                    for (std::uint16_t align : {0, 2, 4, 8}) cases.push_back({type, s, rows, columns, align});
                }
            }
        }
    }
    return cases;
}

Bytes RandomMask(MaskShape shape, unsigned bits, std::mt19937& random) {
    Bytes data(std::size_t{shape.rows} * shape.columns);
    for (auto& v : data) v = static_cast<std::uint8_t>(random() & ((1u << bits) - 1));
    return data;
}

// Reverses the 4-byte groups of a buffer.
Bytes SwapWords(Bytes bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

TEST(MaskPacking, RoundTripsAndMirroredHalf) {
    std::mt19937 random(7);
    for (const auto& c : RoundTrips()) {
        SCOPED_TRACE(testing::Message() << "T " << c.type << " S " << c.subSweeps << " R " << c.rows << " C "
                                        << c.columns << " U " << c.align);
        const MaskShape shape{c.rows, c.columns};
        const PackFormat format{c.type, c.subSweeps, c.align};
        const auto layout = GetPackedMaskLayout(shape, format);
        ASSERT_TRUE(layout);
        const Bytes data = RandomMask(shape, layout->bitsPerPixel, random);
        Bytes packed = Pack(data, shape, format);
        ASSERT_EQ(packed.size(), layout->totalSize);
        EXPECT_EQ(Unpack(packed, shape, format), data);

        // Undoing the mirror pass leaves the forward packing of the mirrored
        // mask; a second mirror pass restores the buffer.
        const Bytes reversed = Pack(ReverseColumns(data, shape), shape, format);
        Bytes unmirrored = packed;
        ASSERT_TRUE(MirrorMaskRows(unmirrored, layout->blockSize, c.align));
        EXPECT_TRUE(std::equal(unmirrored.begin() + layout->totalSize / 2, unmirrored.end(), reversed.begin()));
        ASSERT_TRUE(MirrorMaskRows(unmirrored, layout->blockSize, c.align));
        EXPECT_EQ(unmirrored, packed);

        // The word packer writes the same bits as 32-bit little-endian words;
        // the padding it does not write stays zero.
        if (c.align % 4 == 0) {
            std::unique_ptr<std::uint8_t[]> words;
            const std::size_t size = AllocPackedMask(shape, format, words);
            ASSERT_EQ(size, layout->totalSize);
            EXPECT_EQ(PackMaskWords(data, shape, format, {words.get(), size}), size);
            EXPECT_EQ(Bytes(words.get(), words.get() + size), SwapWords(packed));
        }
    }
}

TEST(MaskPacking, WordPackerTakesTheValueWhole) {
    // Pixels 0 then 5 at two bits: the byte packer keeps 00 01; the word
    // packer ORs all of 101 in, so its high bit lands on the pixel before.
    const Bytes data{0, 5};
    EXPECT_EQ(Pack(data, {2, 1}, {4, 1, 0}), (Bytes{0x10, 0, 0, 0, 0x10, 0, 0, 0}));
    std::unique_ptr<std::uint8_t[]> words;
    const std::size_t size = AllocPackedMask({2, 1}, {4, 1, 0}, words);
    ASSERT_EQ(PackMaskWords(data, {2, 1}, {4, 1, 0}, {words.get(), size}), 8u);
    EXPECT_EQ(Bytes(words.get(), words.get() + 8), (Bytes{0, 0, 0, 0x50, 0, 0, 0, 0x50}));
}

TEST(MaskPacking, LimitsAreRefusedNotOverflowed) {
    AssertRecorder checks;
    struct Refused {
        const char* name;
        MaskShape shape;
        PackFormat format;
    };
    const Refused refused[] = {
        {"block of 64 KiB", {1024, 1024}, {16, 1, 0}},
        {"block rounded past 64 KiB by the unit", {8, 65532}, {2, 1, 8}},
        {"no levels", {8, 8}, {0, 1, 0}},
        {"seventeen levels", {8, 8}, {17, 1, 0}},
        {"rows not a multiple of the sub-sweeps", {7, 8}, {4, 2, 0}},
        {"no sub-sweeps", {8, 8}, {4, 0, 0}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(GetPackedMaskLayout(c.shape, c.format));
        std::unique_ptr<std::uint8_t[]> buffer;
        const Bytes data(std::size_t{c.shape.rows} * c.shape.columns);
        EXPECT_EQ(PackMaskPlanes(data, c.shape, c.format, buffer), 0u);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(AllocPackedMask(c.shape, c.format, buffer), 0u);
        EXPECT_EQ(buffer, nullptr);
    }
    EXPECT_TRUE(checks.Fired("invalid number of levels"));

    // An empty mask is no error: no buffer, size 0.
    std::unique_ptr<std::uint8_t[]> buffer;
    EXPECT_EQ(PackMaskPlanes({}, {0, 0}, {4, 1, 0}, buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    // Data shorter than R x C, or a buffer shorter than the layout, is refused.
    Bytes small(15), enough(16);
    EXPECT_EQ(PackMaskInto(Bytes(31), {8, 4}, {4, 2, 0}, enough), 0u);
    EXPECT_EQ(PackMaskInto(Bytes(32), {8, 4}, {4, 2, 0}, small), 0u);
    EXPECT_EQ(PackMaskWords(Bytes(32), {8, 4}, {4, 2, 0}, small), 0u);
    EXPECT_TRUE(checks.Fired("bytes not allocated"));
}

TEST(MaskPacking, AllocationFailureLeavesNoBuffer) {
    AssertRecorder checks;
    FailMaskAllocationAfter(0);
    std::unique_ptr<std::uint8_t[]> buffer;
    EXPECT_EQ(PackMaskPlanes(kEightByFour, {8, 4}, {4, 2, 0}, buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(checks.Fired("new failed"));
    FailMaskAllocationAfter(-1);
}

// Decodes a pixel from the thermometer planes: the lowest plane with its bit.
int PlaneValue(const Bytes& planes, std::uint32_t rows, std::uint32_t columns, int type, std::uint32_t r,
               std::uint32_t c) {
    const std::size_t planeBytes = std::size_t{rows} * columns / 8;
    for (int plane = 1; plane < type; ++plane) {
        const std::uint8_t byte = planes[16 + (plane - 1) * planeBytes + r * (columns / 8) + c / 8];
        if ((byte & (0x80 >> (c % 8))) != 0) return plane;
    }
    return 0;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

TEST(ThresholdPlanes, ThermometerBitsAndHeader) {
    // T = 3: value 2 sets plane 2 only, 1 sets planes 1 and 2, 0 sets none.
    const Bytes data = {2, 1, 0, 0, 0, 0, 0, 0};
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t size = ThresholdMaskToPlanes(data, {1, 8}, 3, buffer);
    ASSERT_EQ(size, 20u);
    const Bytes planes(buffer.get(), buffer.get() + size);
    EXPECT_EQ(Le32(planes, 0), 1u);
    EXPECT_EQ(Le32(planes, 4), 1u);
    EXPECT_EQ(Le32(planes, 8), 2u);
    EXPECT_EQ(Le32(planes, 12), 2u);
    EXPECT_EQ(planes[16], 0x40);  // plane 1: the pixel of value 1
    EXPECT_EQ(planes[17], 0xC0);  // plane 2: both

    std::mt19937 random(3);
    for (int type : {2, 3, 5, 16}) {
        const std::uint32_t rows = 5, columns = 24;
        Bytes mask(rows * columns);
        for (auto& v : mask) v = static_cast<std::uint8_t>(random() % static_cast<unsigned>(type));
        ASSERT_GT(ThresholdMaskToPlanes(mask, {rows, columns}, static_cast<std::uint16_t>(type), buffer), 0u);
        const Bytes out(buffer.get(), buffer.get() + 16 + rows * columns / 8 * static_cast<std::uint32_t>(type - 1));
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                ASSERT_EQ(PlaneValue(out, rows, columns, type, r, c), mask[r * columns + c]);
            }
        }
    }
}

TEST(ThresholdPlanes, LimitsAreRefused) {
    std::unique_ptr<std::uint8_t[]> buffer;
    EXPECT_EQ(ThresholdMaskToPlanes(Bytes(12), {1, 12}, 3, buffer), 0u);       // C not a multiple of 8
    EXPECT_EQ(ThresholdMaskToPlanes(Bytes(256), {1, 256}, 16, buffer), 0u);    // 480 plane bytes a row
    EXPECT_EQ(ThresholdMaskToPlanes(Bytes(600 * 128), {600, 128}, 9, buffer), 0u);  // above 64 KiB
    EXPECT_EQ(ThresholdMaskToPlanes({}, {0, 0}, 3, buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
