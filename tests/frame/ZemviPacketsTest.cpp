/*
 * Pins the exact bytes the packet builders produce, first against hand-written hex and then as one
 * long stream read back by a separate parser. The fixtures fill the fields with recognisable
 * values, and a test changes only what it is about before it builds a packet. In the expected text
 * a packet opens with 24 ('$'), a two-byte length that counts the whole packet, three more bytes,
 * the reference and the announced data length, and it closes with 24 again. Numbers go out high
 * byte first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dalmor/DalmorPackets.h"
#include "frame/Hex.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/ZemviPackets.h"

using namespace zemvi;

namespace {

// A page whose every value is distinct, so a field read from or written to the
// wrong offset shows.
PageInfo PatternPage() {
    PageInfo page;
    page.kind = kPageInfoKind;
    page.horizontalResolution = 600;
    page.verticalResolution = 300;
    page.pageWidth = 5100;
    page.pageHeight = 3300;
    page.leftEdge = 12;
    page.horizontalExtent20 = 30;
    // With the flag at 0 the sweep origin comes from leftEdge: 12 * 4800 / 600 = 96, the 00000060
    // in the sweep packet. With 1 it comes from horizontalExtent20 instead.
    page.edgeFlag = 0;
    return page;
}

LoadPageFields PatternLoadPage() {
    LoadPageFields f;
    f.mediaCode = 0x0105;  // only the low byte goes out
    // Negative, to show that it goes out as a single two's complement byte, FE.
    f.qualityCode = -2;
    f.page = PatternPage();
    f.page.edgeFlag = 1;
    f.mediaSpeed53 = 0x53;
    f.recordByte2 = 0x28;  // this layout keeps byte 28 zero
    f.dryTime = 0x0A0B;
    f.mediaSpeed57 = 0x57;
    f.mediaSpeed58 = 0x58595A5B;
    f.mediaSpeed16 = 0x16;
    f.mediaSpeed62 = 0x62636465;
    // The first number of a plane becomes a bit in the packet's two-byte plane mask: 0 and 12 give
    // 0x1001. Each plane then adds a 13-byte record.
    f.planes = {{0, {0xA1, 0xA2, 0xA3}, {0xB1B2, 0xB3B4, 0xB5B6}},
                {12, {0xC1, 0xC2, 0xC3}, {0xD1D2, 0xD3D4, 0xD5D6}}};
    return f;
}

}  // namespace

struct GoldenCase {
    const char* name;
    Bytes packet;
    const char* hex;
};

TEST(ZemviPackets, GoldenBytes) {
    // Both parts go out as decimal digits read as one number: 12142026 for the date (00B945CA) and
    // 90507 for the time (0001618B).
    JobDateTime date{2026, 12, 14, 9, 5, 7};
    const std::vector<GoldenCase> cases = {
        {"sync complete", SyncComplete(0x1234), "24 0010 00 08 00 1234 0000 FFFFFFFFFF 24"},
        {"job start", JobStart(0x0102, 0xCAFEF00D), "24 0018 00 00 00 0102 0000 00 CAFEF00D 00000001 00002800 24"},
        {"comment", CommentHeader(3, 0x0019), "24 0010 00 00 07 0003 0019 0000 FFFFFF 24"},
        {"date and time", DateTime(4, date), "24 0014 00 00 0C 0004 0000 09 00B945CA 0001618B 24"},
        {"sweep data", SweepDataHeader(0x7FFF, 2048), "24 0010 00 00 04 7FFF 0800 0800 FFFFFF 24"},
        {"eject page", EjectPage(9, 0x54), "24 0010 00 00 02 0009 0000 00000001 54 24"},
        {"end job", EndJob(10, 0xCAFEF00D), "24 0010 00 00 00 000A 0000 01 CAFEF00D 24"},
        {"end job mode", EndJobMode(11), "24 0010 00 00 0C 000B 0000 0E 000FFFFF 24"},
        {"load page",
         LoadPage(5, PatternLoadPage()),
         "24 0047 00 00 01 0005 0000"
         " 05 00 00 FE 00"
         " 00004FB0"  // (2400 / 600) * 5100 = 20400
         " 00006720"  // (2400 / 300) * 3300 = 26400
         " 000000FF 53 00 0A0B 57 58595A5B 16 62636465 01 1001"
         " 00000077 A1A2A3 B1B2 B3B4 B5B6"
         " 00000077 C1C2C3 D1D2 D3D4 D5D6 24"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names every packet that differs.
    for (const GoldenCase& c : cases) {
        EXPECT_EQ(c.packet, Hex(c.hex)) << c.name;
    }
}

TEST(ZemviPackets, SyncIsA256ByteHeaderAnnouncing2048DataBytes) {
    Bytes sync = SyncHeader(0x0203);
    // Must stop the test on failure, because the iterator ranges and index 255 below rely on this
    // size. Bytes 10 to 254 are the 245 zeros between header and end mark.
    ASSERT_EQ(sync.size(), 256u);
    EXPECT_EQ(Bytes(sync.begin(), sync.begin() + 10), Hex("24 0100 00 07 00 0203 0800"));
    EXPECT_EQ(std::count(sync.begin() + 10, sync.begin() + 255, 0), 245);
    EXPECT_EQ(sync[255], '$');
}

TEST(ZemviPackets, LoadPageWithoutPlanesIs45Bytes) {
    LoadPageFields f = PatternLoadPage();
    // Drops two 13-byte records from the golden packet's 71 bytes (0x47), which leaves 45. The
    // plane mask at bytes 42 and 43 must then be zero.
    f.planes.clear();
    Bytes packet = LoadPage(0, f);
    ASSERT_EQ(packet.size(), 45u);
    EXPECT_EQ(packet[42], 0);
    EXPECT_EQ(packet[43], 0);
    EXPECT_EQ(packet[44], '$');
}

namespace {

// Pens built here differ only in slot, first nozzle and stream offset. The offset does not keep
// pens apart, so firstNozzle alone decides whether two of them can share a group.
SweepPen Pen(int slot, std::uint16_t firstNozzle) {
    SweepPen pen;
    pen.slot = slot;
    pen.dataStartColumn = 300;   // 300 * 4800 / 600 = 2400
    pen.dataEndColumn = 1200;    // 9600
    // Added after scaling, and only to the second start column: 2400 + 7 = 2407, the 00000967 in
    // the pen record. The end column stays 9600 both times.
    pen.divisionOffset = 7;
    pen.dataVerticalResolution = 0x0101;
    pen.effectiveNozzlePitch = 0x0202;
    pen.dataHorizontalResolution = 600;
    pen.penHorizontalResolution = 0x0404;
    pen.firstNozzle = firstNozzle;
    pen.lastNozzle = 0x0606;
    pen.penMapValue = 3;
    pen.streamOffset = 0x11000000u + static_cast<std::uint32_t>(slot);
    return pen;
}

// Leaves the pen list empty, so a test that adds no pens gets the shortest packet.
LoadSweepFields PatternSweep() {
    LoadSweepFields s;
    s.page = PatternPage();
    s.rawBytes = 0x01020304;
    s.verticalPosition = 0x100;
    s.coded = true;
    s.direction = 1;
    s.dataHeaderSize = 0x0A0B0C0D;
    s.carriageSpeed = 0x21;
    s.returnSpeed = 0x22;
    s.mediaByte52 = 0x52;
    s.mediaByte56 = 0x28;
    s.nearbyData = 1;
    s.dryTime = 0x38;
    s.firstPlane = true;
    s.codedBytes = 0x00C0FFEE;
    return s;
}

}  // namespace

TEST(ZemviPackets, LoadSweepGroupsPensAndListsMaskBlocks) {
    LoadSweepFields s = PatternSweep();
    // Pens 0 and 2 share their parameters, pen 3 differs and opens group 1,
    // pen 5 differs from both and still joins group 1.
    s.pens = {Pen(0, 5), Pen(2, 5), Pen(3, 6), Pen(5, 9)};
    // Only pen 2 has a mask block, though it shares a group with pen 0. The block therefore
    // carries its own slot mask, 00000004, and not the group's 00000005.
    s.pens[1].maskBlockPresent = true;
    s.pens[1].subSweepCount = 2;
    s.pens[1].maskColumns = 0x0C0C;
    s.pens[1].subSweepRows = 0x0D0D;
    s.pens[1].maskBlockOffset = 0x0E0E;
    s.pens[1].maskWordC = 0x0F0F;
    s.pens[1].maskWordD = 0x1010;
    Bytes packet = LoadSweep(0x22, s);
    // Group masks hold one bit per slot: pens 0 and 2 give 00000005, pens 3 and 5 give 00000028.
    // The second group's record is pen 3's, with first nozzle 0006, so pen 5's value 9 appears
    // nowhere in the packet.
    const char* expected =
        "24 0080 00 00 03 0022 0000"
        " 01 01020304 00000200 00000060 02 01 0A0B0C0D 000000FF"
        " 21 22 52 50 01 38 000012C0 01 02"
        " 00000005 00000960 00002580 00000967 00002580 0101 0202 0258 0404 0005 0606 06"
        " 00000028 00000960 00002580 00000967 00002580 0101 0202 0258 0404 0006 0606 06"
        " 01"
        " 00000004 02 0C0C 0D0D 0E0E 0F0F 1010 24";
    // 47 fixed bytes, two group records of 33 and one mask block of 15 make 128, the 0080 in the
    // header.
    EXPECT_EQ(packet.size(), 47u + 2 * 33 + 15);
    EXPECT_EQ(packet, Hex(expected));
}

TEST(ZemviPackets, LoadSweepWithoutPensIs47BytesAndOriginFollowsEdgeFlag) {
    LoadSweepFields s = PatternSweep();
    s.page.edgeFlag = 1;  // origin = (-4800 / 600) * 30 = -240
    Bytes packet = LoadSweep(0, s);
    ASSERT_EQ(packet.size(), 47u);
    // Bytes 19 to 22 hold the origin, -240 as a 32-bit two's complement number. The group count at
    // 44 and the mask block count at 45 are zero without pens.
    EXPECT_EQ(Bytes(packet.begin() + 19, packet.begin() + 23), Hex("FFFFFF10"));
    EXPECT_EQ(packet[44], 0);
    EXPECT_EQ(packet[45], 0);
}

TEST(ZemviPackets, SweepPensListsStreamOffsetsInSlotOrder) {
    LoadSweepFields s = PatternSweep();
    // Slots 1 and 4 set bits 1 and 4 of the slot mask, 00000012. One four-byte offset per pen
    // follows, and its low byte shows which pen it came from.
    s.pens = {Pen(1, 0), Pen(4, 0)};
    EXPECT_EQ(SweepPens(7, s), Hex("24 001D 00 00 0C 0007 0000 13 01 00C0FFEE 00000012 11000001 11000004 24"));
}

// One step of the counter: the value handed out, then the one waiting. The rows fit (n + 1) mod
// 32768 for a plain step and (n + 1) mod 32767 for a sync step, so 32766 goes to 32767 or to 0.
struct CounterCase {
    std::uint16_t start;
    bool sync;
    std::uint16_t given, next;
};

TEST(ZemviPackets, ReferenceCounterWrapRules) {
    const CounterCase cases[] = {
        {0, false, 0, 1},         {32766, false, 32766, 32767}, {32767, false, 32767, 0},
        {32766, true, 32766, 0},  {32767, true, 32767, 1},     {0, true, 0, 1},
    };
    for (const CounterCase& c : cases) {
        ReferenceCounter counter(c.start);
        // This call advances the counter, so Peek has to come after it.
        EXPECT_EQ(c.sync ? counter.NextSync() : counter.Next(), c.given) << c.start << " sync " << c.sync;
        EXPECT_EQ(counter.Peek(), c.next) << c.start << " sync " << c.sync;
    }
}

TEST(ZemviPackets, DalmorGoldenBytes) {
    LoadPageFields f = PatternLoadPage();
    // This layout does send the byte: it is the 02 after 53. The planes 0 and 6 below give the
    // mask 0041.
    f.recordByte2 = 0x02;
    f.planes = {{0, {0xA1, 0xA2, 0xA3}, {0xB1B2, 0xB3B4, 0xB5B6}}, {6, {0xC1, 0xC2, 0xC3}, {0xD1D2, 0xD3D4, 0xD5D6}}};
    EXPECT_EQ(dalmor::Command11(0x7FFF),
              Hex("24 001D 00 00 0B 7FFF 0000 006B0000000000010217000000000000 4E20 24"));
    EXPECT_EQ(dalmor::JobStart(0x10, 0xCAFEF00D), Hex("24 0010 00 00 00 0010 0000 00 CAFEF00D 24"));
    EXPECT_EQ(dalmor::LoadPage(6, f), Hex("24 003C 00 00 01 0006 0000"
                                          " 05 00 00 FE 00 00004FB0 00006720 00000007 53 02 0A0B 0041"
                                          " 00000077 A1A2A3 B1B2 B3B4 B5B6"
                                          " 00000077 C1C2C3 D1D2 D3D4 D5D6 24"));
}

// Every packet, framed as a stream, reads back with the independent parser.
TEST(ZemviPackets, EveryPacketParses) {
    // A block of plain data must be exactly as long as the header before it announces, or the
    // parser would look for the next packet in the wrong place.
    LoadSweepFields sweep = PatternSweep();
    sweep.pens = {Pen(0, 1), Pen(9, 2)};
    const std::vector<Bytes> packets = {
        SyncHeader(0),       Bytes(2048, 0),        SyncComplete(1),         JobStart(2, 5),
        CommentHeader(3, 1), Bytes{0},              DateTime(4, {2026, 1, 2, 3, 4, 5}),
        LoadPage(5, PatternLoadPage()),             LoadSweep(6, sweep),     SweepPens(7, sweep),
        SweepDataHeader(8, 3), Bytes{1, 2, 3},      EjectPage(9, 0),         EndJob(10, 5),
        EndJobMode(11),      dalmor::Command11(12), dalmor::JobStart(13, 5), dalmor::LoadPage(14, PatternLoadPage()),
    };
    Bytes stream;
    for (const Bytes& p : packets) stream.insert(stream.end(), p.begin(), p.end());
    ZemviParseResult parsed = ParseZemviStream(stream);
    ASSERT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
    // The list has 18 entries, but three are data blocks (2048, 1 and 3 bytes), which leaves 15
    // packets. Their references were given as 0 to 14 in stream order, so each must equal its
    // index.
    ASSERT_EQ(parsed.packets.size(), 15u);
    for (std::size_t i = 0; i < parsed.packets.size(); ++i) EXPECT_EQ(parsed.packets[i].reference, i);
}
