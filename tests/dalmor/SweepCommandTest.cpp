// The load-sweep command, byte for byte from its layout tables, and the
// plane records a built sweep gets: one per slot that carries data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "dalmor/DalmorPackets.h"
#include "frame/Hex.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

using zemvi::LoadSweepFields;
using zemvi::SweepPen;

LoadSweepFields PatternFields() {
    LoadSweepFields f;
    f.page.horizontalResolution = 600;
    f.page.leftEdge = 10;
    f.page.horizontalExtent20 = 50;
    f.rawBytes = 0x00012340;
    f.verticalPosition = 0x1234;
    f.direction = 1;
    f.carriageSpeed = 0x21;
    f.returnSpeed = 0x22;
    f.mediaByte52 = 0x31;
    f.mediaByte56 = 0x32;
    f.nearbyData = 1;
    f.dryTime = 0x44;
    SweepPen colour;
    colour.slot = 1;
    colour.divisionOffset = 6;
    colour.dataVerticalResolution = 600;
    colour.effectiveNozzlePitch = 300;
    colour.dataHorizontalResolution = 600;
    colour.penHorizontalResolution = 600;
    colour.firstNozzle = 1;
    colour.lastNozzle = 416;
    colour.penMapValue = 5;
    SweepPen photo;
    photo.slot = 4;
    photo.dataVerticalResolution = 1200;
    photo.effectiveNozzlePitch = 600;
    photo.dataHorizontalResolution = 1200;
    photo.penHorizontalResolution = 1200;
    photo.firstNozzle = 0x10;
    photo.lastNozzle = 0x100;
    photo.penMapValue = 7;
    f.pens = {colour, photo};
    return f;
}

dalmor::SweepExtent Extent(bool fine) { return {.fine = fine, .leftByte = 3, .rightByte = 20}; }

TEST(DalmorSweepCommand, GoldenBytesInBothLayouts) {
    // 1/2400: 4 units per 600-dpi dot; slot 1's pass offset is halved.
    EXPECT_EQ(dalmor::LoadSweep(9, PatternFields(), Extent(false)),
              Hex("24 005F 00 00 03 0009 0000"
                  " 00012340 00001234 00000028 00 01 0000003F 21 22 31 32 01 44 0012"
                  " 00000063 0000027C 00000063 0000027C 0258 012C 0258 0258 0001 01A0 05"
                  " 00000060 0000027C 00000060 0000027C 04B0 0258 04B0 04B0 0010 0100 07"
                  " 24"));
    // 1/4800: positions, the second media byte and the pen-map values double.
    EXPECT_EQ(dalmor::LoadSweep(9, PatternFields(), Extent(true)),
              Hex("24 0063 00 00 03 0009 0000"
                  " 00012340 00002468 00000050 00 01 0000007F 21 22 31 64 01 44 000012C0 0012"
                  " 000000C6 000004F8 000000C6 000004F8 0258 012C 0258 0258 0001 01A0 0A"
                  " 000000C0 000004F8 000000C0 000004F8 04B0 0258 04B0 04B0 0010 0100 0E"
                  " 24"));
}

TEST(DalmorSweepCommand, EdgeFlagAndEmptySweeps) {
    LoadSweepFields f = PatternFields();
    f.page.edgeFlag = 1;
    f.pens.clear();
    // -4 x 50 from the first extent value; no records, plane bits 0.
    EXPECT_EQ(dalmor::LoadSweep(0x7FFF, f, Extent(false)),
              Hex("24 0025 00 00 03 7FFF 0000"
                  " 00012340 00001234 FFFFFF38 00 01 0000003F 21 22 31 32 01 44 0000 24"));
    EXPECT_EQ(dalmor::LoadSweep(0, f, Extent(true)).size(), 41u);
}

RasterFormat DalmorFormat() {
    RasterFormat format(7, true);
    PlaneTable table{};
    for (int id = 0; id < 7; ++id) table[static_cast<std::size_t>(id)] = {1, 600, 600, 0, id};
    format.Set(7, table, 0);
    return format;
}

// A band with ink in the planes named and empty lines in the others.
std::unique_ptr<CRasterBand> Band(const RasterFormat& format, std::vector<int> inked) {
    auto band = std::make_unique<CRasterBand>(format, 8);
    const std::uint8_t row[8] = {0, 0, 0, 0x80, 0, 0, 0, 0};
    for (int id = 0; id < 7; ++id) {
        const bool ink = std::find(inked.begin(), inked.end(), id) != inked.end();
        band->StoreLine(id, 0, 0, ink ? row : nullptr, ink ? sizeof row : 0,
                        ink ? CRasterLine::kCopy : CRasterLine::kEmpty);
    }
    return band;
}

TEST(DalmorSweepCommand, RecordsForTheSlotsThatCarryData) {
    const RasterFormat format = DalmorFormat();
    struct Case {
        std::vector<int> present;
        std::vector<int> inked;
        std::vector<int> slots;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0x000E},     // slot 0 absent: the first record is slot 1
        {{0, 1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0x000E},  // black present without data
        {{0, 4, 5, 6}, {0, 5}, {0, 5}, 0x0021},        // black and one photo plane
        {{1, 2}, {1, 2, 5}, {1, 2}, 0x0006},           // ink in a slot the sweep has not
        {{}, {0, 1}, {}, 0x0000},
    };
    for (const Case& c : cases) {
        CRasterBandList bands;
        bands.SetPlaneDataByExtents(true);
        bands.Append(Band(format, c.inked));
        SweepRecord record;
        for (int slot : c.present) record.penPresent[static_cast<std::size_t>(slot)] = 1;
        const std::uint32_t slots = dalmor::SlotsWithData(record, bands);
        std::vector<int> listed;
        for (int slot = 0; slot < kSweepSlots; ++slot) {
            if (slots >> slot & 1) listed.push_back(slot);
        }
        EXPECT_EQ(listed, c.slots);
        LoadSweepFields f;
        for (int slot : listed) f.pens.push_back(SweepPen{.slot = slot});
        const std::vector<std::uint8_t> packet = dalmor::LoadSweep(1, f, Extent(false));
        ASSERT_EQ(packet.size(), 37 + 29 * c.slots.size());
        EXPECT_EQ(packet[34] << 8 | packet[35], c.bits);
        // The monitor's frame parser reads the same lengths.
        const ZemviParseResult parsed = ParseZemviStream(packet);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.packets.at(0).headerLength, packet.size());
    }
}

}  // namespace
