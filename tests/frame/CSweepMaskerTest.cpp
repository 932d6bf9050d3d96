// Masking one nozzle row: the formulas per bit, expansion, packing, the two
// directions, pads, and the ink-flux speed limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zemvi_encap/CSweepMasker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A mask set of one row per set.
Bytes MaskRows(const std::vector<Bytes>& sets) {
    const auto bytesPerRow = static_cast<std::uint32_t>(sets[0].size());
    Bytes out(16, 0);
    std::memcpy(out.data(), "\x01\x00\x00\x00", 4);
    out[4] = static_cast<std::uint8_t>(bytesPerRow);
    out[8] = static_cast<std::uint8_t>(sets.size());
    for (const Bytes& set : sets) out.insert(out.end(), set.begin(), set.end());
    return out;
}

// One band of one page row, planes at their resolutions; line 1 of a plane
// with two lines per row holds the second bit plane.
struct OneRow {
    RasterFormat format;
    CRasterBandList bands;
    SweepRecord record;
    SweepData scratch;
    SlotArray<std::uint32_t> rows{};
    CSweepMasker masker;

    void Plane(int id, std::uint16_t xResolution, const Bytes& first, const Bytes& second = {}) {
        planes.push_back({id, xResolution, first, second});
    }
    // A pen of one nozzle over row 0 of the plane.
    void Pen(int slot, std::uint16_t dataX, const Bytes* mask) {
        const auto s = static_cast<std::size_t>(slot);
        record.penPresent[s] = 1;
        record.nozzlesPerInch[s] = 600;
        record.dataVerticalResolution[s] = 600;
        record.dataHorizontalResolution[s] = dataX;
        record.penHorizontalResolution[s] = dataX;
        record.bitsPerDot[s] = 1;
        record.maskFirstRow[s] = -1;  // mask row: nozzle 0 - (-1) - 1 = 0
        record.maskSet[s] = mask != nullptr ? mask->data() : nullptr;
    }
    // The slot words of the scratch data, in the order they lie.
    Bytes Build() {
        PlaneTable table{};
        for (const auto& p : planes) {
            table[static_cast<std::size_t>(p.id)] = {static_cast<std::uint16_t>(p.second.empty() ? 1 : 2), p.x, 600, 0,
                                                    p.id};
        }
        format.Set(static_cast<int>(planes.size()), table, 0);
        auto band = std::make_unique<CRasterBand>(format, 64);
        for (const auto& p : planes) {
            band->StoreLine(p.id, 0, 0, p.first.data(), static_cast<std::uint32_t>(p.first.size()), CRasterLine::kCopy);
            if (!p.second.empty()) {
                band->StoreLine(p.id, 1, 0, p.second.data(), static_cast<std::uint32_t>(p.second.size()),
                                CRasterLine::kCopy);
            }
        }
        bands.Append(std::move(band));
        masker.BuildPlanes(bands, scratch, record, rows);
        return Bytes(scratch.Data() + record.headerSize, scratch.Data() + scratch.Used());
    }

    struct PlaneBytes {
        int id;
        std::uint16_t x;
        Bytes first;
        Bytes second;
    };
    std::vector<PlaneBytes> planes;
};

// Each of the 32 bits of a word is one combination of the five inputs.
bool Input(int which, int bit) { return (bit >> which & 1) != 0; }
Bytes Lanes(int which) {
    Bytes bytes(4, 0);
    for (int bit = 0; bit < 32; ++bit) {
        if (Input(which, bit)) bytes[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
    return bytes;
}

}  // namespace

TEST(CSweepMasker, FormulasBitByBit) {
    enum { R, S, P, J, K };
    struct Case {
        std::string name;
        bool twoLevel;
        bool twoMaskPath;
        std::function<bool(bool, bool, bool, bool, bool)> fires;
    };
    const std::vector<Case> cases = {
        {"one level: raster and mask", false, false, [](bool r, bool, bool p, bool, bool) { return r && p; }},
        {"two levels", true, false,
         [](bool r, bool s, bool p, bool j, bool k) { return (r && ((s && k) || p)) || (s && j); }},
        {"two levels, two-mask path", true, true,
         [](bool r, bool s, bool, bool j, bool k) { return ((!s && k) || (s && j)) && r; }},
    };
    for (const Case& c : cases) {
        OneRow row;
        const Bytes mask = MaskRows({Lanes(P), Lanes(J), Lanes(K)});
        row.Plane(0, 600, Lanes(R), c.twoLevel ? Lanes(S) : Bytes{});
        row.Pen(0, 600, &mask);
        row.record.twoMask[0] = c.twoMaskPath ? 1 : 0;
        row.record.maskParameter[0] = c.twoMaskPath ? 0x06040E00 : 0x06040E01;
        const Bytes out = row.Build();
        ASSERT_EQ(out.size(), 4u) << c.name;
        for (int bit = 0; bit < 32; ++bit) {
            const bool fired = (out[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8) & 1) != 0;
            EXPECT_EQ(fired, c.fires(Input(R, bit), c.twoLevel && Input(S, bit), Input(P, bit), Input(J, bit),
                                     Input(K, bit)))
                << c.name << ", combination " << bit;
        }
    }
}

// The path needs the enable as well as the word, and a module without it
// uses the general formula whatever both say.
TEST(CSweepMasker, TwoMaskPathNeedsEnableAndWord) {
    for (int enable : {0, 1, 2}) {
        OneRow row;
        if (enable == 2) row.masker = CSweepMasker(kSweepSlots, false);
        const Bytes mask = MaskRows({Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0}, Bytes{0xFF, 0, 0, 0}});
        row.Plane(0, 600, Bytes{0xFF, 0, 0, 0}, Bytes{0, 0, 0, 0});
        row.Pen(0, 600, &mask);
        row.record.twoMask[0] = enable != 0 ? 1 : 0;
        row.record.maskParameter[0] = 0x06040E00;
        // r set, s clear, only K set: the two-mask path fires, the general one does not.
        EXPECT_EQ(row.Build()[0], enable == 1 ? 0xFF : 0x00) << enable;
    }
}

TEST(CSweepMasker, RowLayouts) {
    struct Case {
        std::string name;
        std::uint16_t rasterX;
        std::uint16_t dataX;
        std::uint8_t bitsPerDot;
        std::uint8_t direction;
        Bytes raster;
        Bytes mask;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"one bit, left to right", 600, 600, 1, 0, {0xF0, 0x0F, 0xFF, 0x00, 0xAA, 0x55, 0xFF, 0x81},
         {0xCC, 0xCC, 0xFF, 0xFF, 0x0F, 0x0F, 0xFF, 0xFF}, {0xC0, 0x0C, 0xFF, 0x00, 0x0A, 0x05, 0xFF, 0x81}},
        {"right to left reverses the words", 600, 600, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"expansion doubles each bit", 600, 1200, 1, 0, {0xA5, 0x00, 0x00, 0x80},
         {0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, {0xCC, 0x03, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00}},
        {"four times expansion repeats each bit four times", 300, 1200, 1, 0, {0xA5, 0x00, 0x00, 0x80},
         {0xFF, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xF0, 0x30, 0x0F, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x00, 0x00, 0x00}},
        {"two bits per dot pack to one", 1200, 600, 2, 0, {0x4C, 0x03, 0xFF, 0x00, 0, 0, 0, 0},
         {0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xA1, 0x30, 0x00, 0x00}},
        {"four bits per dot pack to one", 2400, 600, 4, 0, {0x0F, 0x00, 0xF0, 0x11, 0, 0, 0, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x4B, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        OneRow row;
        const Bytes mask = MaskRows({c.mask});
        row.Plane(0, c.rasterX, c.raster);
        row.Pen(0, c.dataX, &mask);
        row.record.bitsPerDot[0] = c.bitsPerDot;
        row.record.direction = c.direction;
        EXPECT_EQ(row.Build(), c.expected) << c.name;
    }
}

// Rows long enough for the packing to take whole steps at a time, with and
// without a tail, against masks of several lengths: each dot prints where
// any of its bits is set in the raster and the mask.
TEST(CSweepMasker, PackedDotsOfLongRows) {
    std::mt19937 random(11);
    for (std::uint8_t bits : {2, 4}) {
        for (std::size_t length : {64, 60, 40}) {
            for (std::size_t maskLength : {4, 12, 24}) {
                Bytes raster(length), mask(maskLength);
                for (std::uint8_t& b : raster) b = static_cast<std::uint8_t>(random() | 1);
                for (std::uint8_t& b : mask) b = static_cast<std::uint8_t>(random());
                const std::size_t dots = length * 8 / bits;
                Bytes expected((dots / 8 + 3) / 4 * 4, 0);
                for (std::size_t d = 0; d < dots; ++d) {
                    bool ink = false;
                    for (std::size_t q = 0; q < bits; ++q) {
                        const std::size_t bit = d * bits + q;
                        ink = ink || ((raster[bit / 8] & mask[bit / 8 % maskLength]) >> (7 - bit % 8) & 1) != 0;
                    }
                    if (ink) expected[d / 8] |= static_cast<std::uint8_t>(0x80 >> (d % 8));
                }
                OneRow row;
                const Bytes maskSet = MaskRows({mask});
                row.Plane(0, static_cast<std::uint16_t>(600 * bits), raster);
                row.Pen(0, 600, &maskSet);
                row.record.bitsPerDot[0] = bits;
                EXPECT_EQ(row.Build(), expected) << int(bits) << " bits, " << length << " bytes, mask " << maskLength;
            }
        }
    }
}

// Plane 1 sits 32 dots further along the head: plane 0 gets a zero group in
// front, plane 1 one behind; the data columns take the pads in.
TEST(CSweepMasker, PadsBetweenOffsetPlanes) {
    for (std::uint8_t direction : {0, 1}) {
        OneRow row;
        row.Plane(0, 600, Bytes{1, 2, 3, 4});
        row.Plane(1, 600, Bytes{5, 6, 7, 8});
        row.Pen(0, 600, nullptr);
        row.Pen(1, 600, nullptr);
        row.record.horizontalOffset[1] = 32;
        row.record.direction = direction;
        const Bytes out = row.Build();
        // Two column groups of two words each (plane 0's word, plane 1's).
        const Bytes expected = direction == 0 ? Bytes{0, 0, 0, 0, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 0}
                                              : Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8};
        EXPECT_EQ(out, expected) << int(direction);
        EXPECT_EQ(row.record.dataStartColumn[0], -32);
        EXPECT_EQ(row.record.dataEndColumn[0], 31);
        EXPECT_EQ(row.record.dataStartColumn[1], 0);
        EXPECT_EQ(row.record.dataEndColumn[1], 63);
    }
}

TEST(CSweepMasker, SharedMaskBlockIsInTheHeaderOnce) {
    OneRow row;
    const Bytes block = {9, 8, 7, 6, 5, 4, 3, 2};
    const Bytes other = {1, 1, 1, 1};
    row.Plane(0, 600, Bytes{1, 2, 3, 4});
    row.Plane(1, 600, Bytes{1, 2, 3, 4});
    row.Plane(2, 600, Bytes{1, 2, 3, 4});
    for (int slot : {0, 1, 2}) {
        row.Pen(slot, 600, nullptr);
        row.record.maskBlockPresent[static_cast<std::size_t>(slot)] = 1;
    }
    row.record.maskBlock = {block.data(), other.data(), block.data()};
    row.record.maskBlockLength = {8, 4, 8};
    row.Build();
    EXPECT_EQ(row.record.headerSize, 12);
    EXPECT_EQ(row.record.maskBlockOffset[0], 0);
    EXPECT_EQ(row.record.maskBlockOffset[1], 8);
    EXPECT_EQ(row.record.maskBlockOffset[2], 0);
    EXPECT_EQ(Bytes(row.scratch.Data(), row.scratch.Data() + 12), (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 1, 1}));
}

// A slot whose plane the bands do not carry gets no rows and no bit.
TEST(CSweepMasker, PenWithoutItsPlaneGetsNoData) {
    OneRow row;
    row.Plane(0, 600, Bytes{1, 2, 3, 4});
    row.Pen(0, 600, nullptr);
    row.Pen(3, 600, nullptr);
    row.Build();
    EXPECT_EQ(row.record.penDataMask, 1u);
    EXPECT_EQ(row.rows[3], 0u);
}

TEST(CSweepMasker, Tables) {
    EXPECT_EQ(masktables::ExpandHigh(0xA5), 0xCC);
    EXPECT_EQ(masktables::ExpandLow(0xA5), 0x33);
    EXPECT_EQ(masktables::Pack2(0x4C), 0xA0);  // dots 01 00 11 00
    EXPECT_EQ(masktables::Pack4(0x0F), 0x40);
    EXPECT_EQ(masktables::EvenBits(0xAA), 0xF0);
    EXPECT_EQ(masktables::EvenBits(0x55), 0x00);

    const Bytes in = {0xAA, 0x12, 0x80, 0x34};
    Bytes out(4, 0xEE);
    CSweepMasker::ExpandMaskRow(in.data(), out.data(), out.size());
    EXPECT_EQ(out, (Bytes{0xFF, 0x88, 0xFF, 0x88}));
}

// Packing in place sixteen bytes at a time and the rest byte by byte: every
// length up to a few blocks past the wide step, random rows and every byte
// value, against the table.
TEST(CSweepMasker, PackingTwoBitDotsMatchesTheTable) {
    auto check = [](Bytes row, std::size_t packed) {
        Bytes expected = row;
        for (std::size_t i = 0; i < packed; ++i) {
            expected[i] = static_cast<std::uint8_t>(masktables::Pack2(row[2 * i]) | masktables::Pack2(row[2 * i + 1]) >> 4);
        }
        CSweepMasker::PackTwoBitDots(row.data(), packed);
        EXPECT_EQ(row, expected) << packed << " bytes";
    };
    std::mt19937 random(11);
    for (std::size_t packed = 0; packed <= 70; ++packed) {
        for (int round = 0; round < 30; ++round) {
            Bytes row(2 * packed + 3);  // bytes past the packed ones stay
            for (auto& b : row) b = static_cast<std::uint8_t>(random());
            check(row, packed);
        }
    }
    Bytes every(256);
    for (std::size_t b = 0; b < every.size(); ++b) every[b] = static_cast<std::uint8_t>(b);
    check(every, 128);
    std::reverse(every.begin(), every.end());
    check(every, 128);
}

// The ink-flux cut: with limit L, window sum E and slot 0, a speed of 20
// becomes the integer part of 20 × L / (0.000155 × 20 × E) when lower.
TEST(CSweepMasker, InkFluxLimitsTheSpeed) {
    struct Case {
        std::string name;
        int slot;
        std::vector<std::uint32_t> dots;  // per column group
        std::uint16_t windowFactor;
        std::uint16_t limit;
        std::uint8_t expected;
    };
    const std::vector<Case> cases = {
        // E = 90000 over two groups: flux 279, 20 × 100 / 279 = 7.17.
        {"slot 0 cut", 0, {10000, 50000, 40000, 5}, 1, 100, 7},
        // The same dots in another slot: flux 86.4 stays under 100.
        {"other slot under the limit", 1, {10000, 50000, 40000, 5}, 1, 100, 20},
        {"other slot cut", 1, {10000, 50000, 40000, 5}, 1, 50, 11},  // flux 86.4: 20 × 50 / 86.4
        // A window of one group: E = 50000, flux 155.
        {"narrow window", 0, {10000, 50000, 40000, 5}, 0, 100, 20},
        {"window wider than the sweep", 0, {10000, 50000, 40000, 5}, 9, 100, 6},  // E 100005: flux 310.0155
    };
    for (const Case& c : cases) {
        SlotArray<std::vector<std::uint32_t>> dots;
        dots[static_cast<std::size_t>(c.slot)] = c.dots;
        const SpeedLimitEntry entry{0xFFFF, c.windowFactor, c.limit};
        EXPECT_EQ(CSweepMasker::LimitSpeed(20, std::span(&entry, 1), 1u << c.slot, 2, dots), c.expected) << c.name;
    }
}

// Without an ink-flux window nothing is counted and the speed stays.
TEST(CSweepMasker, NoWindowNoCounting) {
    OneRow row;
    row.Plane(0, 600, Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    row.Pen(0, 600, nullptr);
    const Bytes table = {1, 0, 0, 0, 1, 0, 0, 0};  // slot 0, factor 1, limit 0
    row.record.speedTable = table;
    row.record.speedTableCount = 1;
    row.record.carriageSpeed = 20;
    row.record.nativeHorizontalResolution = 600;
    row.Build();
    EXPECT_EQ(row.record.dotCountOff, 1);
    EXPECT_EQ(row.record.carriageSpeed, 20);

    OneRow counted;
    counted.Plane(0, 600, Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    counted.Pen(0, 600, nullptr);
    counted.record.speedTable = table;
    counted.record.speedTableCount = 1;
    counted.record.carriageSpeed = 20;
    counted.record.nativeHorizontalResolution = 600;
    counted.record.inkFluxWindow = 32;
    counted.Build();
    EXPECT_EQ(counted.record.dotCountOff, 0);
    EXPECT_EQ(counted.record.carriageSpeed, 0);  // limit 0: any dot cuts the speed to nothing
}

// Ink only in the second bit plane still prints, past the first plane's end.
TEST(CSweepMasker, SecondBitPlaneBeyondTheFirstPrints) {
    OneRow row;
    const Bytes ones(8, 0xFF);
    const Bytes mask = MaskRows({Bytes(8, 0), ones, Bytes(8, 0)});  // only J: out = s
    row.Plane(0, 600, Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 0, 0, 0, 0, 0x01});
    row.Pen(0, 600, &mask);
    EXPECT_EQ(row.Build(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x01}));
}

// Many rows at once, against the formula worked out byte by byte: rows in
// several blocks and a partial one, blank rows and a blank block, short
// rows, mask rows shorter and longer than the stretches they are repeated
// into, mask phases, both directions, without expansion and with each bit
// made two or four, dots of one bit and of two.
TEST(CSweepMasker, ManyRowsMatchThePlainFormula) {
    std::mt19937 random(2024);
    // One masker and scratch for every round, as a page reuses them: nothing
    // of an earlier sweep may show through a later one.
    CSweepMasker masker;
    SweepData scratch;
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t rows = 1 + random() % 150;
        const std::size_t rowBytes = 4 + random() % 45;
        const std::size_t leadingBlank = 4 * (random() % 3);  // moves the data start, and so the mask phase
        const std::uint32_t maskRows = 1 + random() % 7;
        const std::uint32_t maskBytes = 4 * (1 + random() % 20);
        const bool expand = random() % 3 == 0;
        const std::uint32_t factor = !expand ? 1 : random() % 2 == 0 ? 2 : 4;  // data columns per raster column
        const std::uint8_t direction = static_cast<std::uint8_t>(random() % 2);
        const auto columnOffset = static_cast<std::uint16_t>(32 * (random() % 6));
        const bool twoBits = round % 4 == 2;  // dots of two bits, packed to one bit each
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << rows << " rows of " << rowBytes
                                        << " bytes, mask " << maskRows << "x" << maskBytes << ", expansion " << factor
                                        << ", direction " << int(direction) << ", offset " << columnOffset
                                        << ", two bits " << twoBits);

        std::vector<Bytes> raster(rows, Bytes(rowBytes + leadingBlank, 0));
        for (std::uint32_t j = 0; j < rows; ++j) {
            if (j % 7 == 3 || (j >= 64 && j < 128)) continue;  // blank rows, and a blank block
            const std::size_t end = j % 5 == 1 ? rowBytes / 2 : rowBytes;  // some rows end early
            for (std::size_t b = 0; b < end; ++b) raster[j][leadingBlank + b] = static_cast<std::uint8_t>(random());
        }
        Bytes mask(16, 0);
        mask[0] = static_cast<std::uint8_t>(maskRows);
        mask[4] = static_cast<std::uint8_t>(maskBytes);
        mask[8] = 1;
        for (std::uint32_t i = 0; i < maskRows * maskBytes; ++i) mask.push_back(static_cast<std::uint8_t>(random()));

        RasterFormat format;
        PlaneTable table{};
        table[0] = {1, 600, 600, 0, 0};
        format.Set(1, table, 0);
        CRasterBandList bands;
        for (const Bytes& row : raster) {
            auto band = std::make_unique<CRasterBand>(format, static_cast<std::uint32_t>(row.size()));
            band->StoreLine(0, 0, 0, row.data(), static_cast<std::uint32_t>(row.size()), CRasterLine::kCopy);
            bands.Append(std::move(band));
        }
        SweepRecord record;
        record.penPresent[0] = 1;
        record.nozzlesPerInch[0] = 600;
        record.dataVerticalResolution[0] = 600;
        record.dataHorizontalResolution[0] = static_cast<std::uint16_t>(600 * factor / (twoBits ? 2 : 1));
        record.penHorizontalResolution[0] = record.dataHorizontalResolution[0];
        record.bitsPerDot[0] = twoBits ? 2 : 1;
        record.lastNozzle[0] = static_cast<std::uint16_t>(rows - 1);
        record.maskFirstRow[0] = -1;
        record.maskSet[0] = mask.data();
        record.maskColumnOffset[0] = columnOffset;
        record.direction = direction;
        SlotArray<std::uint32_t> slotRows{};
        masker.BuildPlanes(bands, scratch, record, slotRows);
        ASSERT_EQ(slotRows[0], rows);

        // The data's columns: from the first word with ink to the end of the
        // last, over all rows; whole column groups when the data has half
        // the raster's resolution.
        std::size_t start = bands.GetDataStart();
        std::size_t end = static_cast<std::size_t>(bands.GetDataEnd());
        if (twoBits && factor == 1) {
            start -= start % 8;
            end = (end + 7) / 8 * 8;
        }
        const std::size_t wide = (end - start) * factor;
        const std::size_t rowWords = (wide / (twoBits ? 2 : 1) + 3) / 4;
        ASSERT_EQ(scratch.Used() - static_cast<std::size_t>(record.headerSize), 4 * rowWords * rows);
        const std::uint8_t* data = scratch.Data() + record.headerSize;
        const std::size_t phase = 4 * ((columnOffset / 32 + start / 4) % (maskBytes / 4));
        int wrong = 0;
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::uint8_t* maskRow = mask.data() + 16 + (j % maskRows) * maskBytes;
            // Byte e of the row masked at the dots' width.
            auto masked = [&](std::size_t e) {
                // Lines are stored in whole words: past the row's bytes is zero.
                const std::size_t at = start + e / factor;
                const std::uint8_t byte = e < wide && at < raster[j].size() ? raster[j][at] : 0;
                // Output bit k of this byte is raster bit (8 x (e mod f) + k) / f.
                std::uint8_t in = 0;
                for (std::uint32_t k = 0; k < 8; ++k) {
                    const std::uint32_t bit = (8 * static_cast<std::uint32_t>(e % factor) + k) / factor;
                    if ((byte >> (7 - bit) & 1) != 0) in = static_cast<std::uint8_t>(in | 0x80 >> k);
                }
                return static_cast<std::uint8_t>(in & maskRow[(phase + e) % maskBytes]);
            };
            for (std::size_t e = 0; e < 4 * rowWords; ++e) {
                const std::uint8_t expected =
                    twoBits ? static_cast<std::uint8_t>(masktables::Pack2(masked(2 * e)) |
                                                        masktables::Pack2(masked(2 * e + 1)) >> 4)
                            : masked(e);
                const std::size_t word = direction == 0 ? e / 4 : rowWords - 1 - e / 4;
                const std::uint8_t got = data[4 * (word * rows + j) + e % 4];
                if (got != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "row " << j << " byte " << e << ": " << int(got) << ", not " << int(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
