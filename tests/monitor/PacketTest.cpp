// The monitor's control packets, byte for byte, and the credit value rule.
#include <cstring>
#include <ostream>
#include "language_monitor/ZemviPacket.h"
#include "monitor/MonitorHarness.h"
#include "monitor/SimPrinter.h"

#include <gtest/gtest.h>

namespace {

using zemvimon::MonitorPacket;
using Bytes = std::vector<std::uint8_t>;

// Checks the bytes of the packets the monitor builds and the rules for reading packets back. Each
// row of the golden table pairs a packet kind with its 16 bytes; one parameterized test builds the
// packet, compares it and feeds it to the simulator's StreamDecoder, so both sides must agree on
// the layout. Sync, which is far longer, has a test of its own. The rest cover the reference and
// credit rules and the bounds that GetPacketLength and ParsePacket apply to their input.
struct Golden {
    const char* name;
    MonitorPacket packet;
    Bytes bytes;
};

// Cases print as their names in test listings.
std::ostream& operator<<(std::ostream& out, const Golden& c) { return out << c.name; }

// '$' | header length | unit | type | command | reference | data length | command bytes, FF padding | '$'
const Golden kGolden[] = {
    {"SyncComplete", MonitorPacket::SyncComplete,
     {'$', 0, 16, 0, 8, 13, 0xFF, 0xEB, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"Reset", MonitorPacket::Reset, {'$', 0, 16, 0, 6, 13, 0xFF, 0xEA, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"PacingOn", MonitorPacket::PacingOn,
     {'$', 0, 16, 0, 2, 13, 0xFF, 0xFB, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"PacingOff", MonitorPacket::PacingOff,
     {'$', 0, 16, 0, 1, 13, 0xFF, 0xFA, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"StatusReportsOn", MonitorPacket::StatusReportsOn,
     {'$', 0, 16, 0, 0, 5, 0xFF, 0xFD, 0, 0, 0x0D, 0x02, 0xFF, 0xFD, 0xFF, '$'}},
    {"StatusReportsOff", MonitorPacket::StatusReportsOff,
     {'$', 0, 16, 0, 0, 5, 0xFF, 0xFC, 0, 0, 0x0D, 0x01, 0xFF, 0xFC, 0xFF, '$'}},
    {"QueryOpen", MonitorPacket::QueryOpen, {'$', 0, 16, 0, 5, 13, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"Query0E", MonitorPacket::Query0E, {'$', 0, 16, 0, 0, 5, 0xFF, 0xDE, 0, 0, 0x0E, 0, 0, 0, 0xFF, '$'}},
    {"Query0F", MonitorPacket::Query0F, {'$', 0, 16, 0, 0, 5, 0xFF, 0xD3, 0, 0, 0x0F, 0, 0, 0, 0xFF, '$'}},
    {"QueryClose", MonitorPacket::QueryClose, {'$', 0, 16, 0, 4, 13, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"Setting01On", MonitorPacket::Setting01On,
     {'$', 0, 16, 0, 0, 12, 0xFF, 0xF8, 0, 0, 0x01, 0x01, 0xFF, 0xFF, 0xFF, '$'}},
    {"Setting01Off", MonitorPacket::Setting01Off,
     {'$', 0, 16, 0, 0, 12, 0xFF, 0xF8, 0, 0, 0x01, 0x00, 0xFF, 0xFF, 0xFF, '$'}},
    {"Setting04On", MonitorPacket::Setting04On,
     {'$', 0, 16, 0, 0, 12, 0xFF, 0xF7, 0, 0, 0x04, 0x01, 0xFF, 0xFF, 0xFF, '$'}},
    {"Setting04Off", MonitorPacket::Setting04Off,
     {'$', 0, 16, 0, 0, 12, 0xFF, 0xF6, 0, 0, 0x04, 0x00, 0xFF, 0xFF, 0xFF, '$'}},
    {"Cancel", MonitorPacket::Cancel, {'$', 0, 16, 0, 0, 12, 0xFF, 0xEF, 0, 0, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
    {"CancelJob", MonitorPacket::CancelJob,
     {'$', 0, 16, 0, 0, 0, 0xFF, 0xEE, 0, 0, 0x02, 0x12, 0x34, 0x56, 0x78, '$'}},
    {"Continue", MonitorPacket::Continue,
     {'$', 0, 16, 0, 0, 12, 0xFF, 0xED, 0, 0, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, '$'}},
};

// The test body runs once per row, so a further packet kind needs only a new row in kGolden.
class GoldenPacket : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPacket, IsBuiltByteForByteAndDecodesBackToItsRow) {
    const Golden& g = GetParam();
    std::uint8_t buffer[zemvimon::kPacketBufferSize];
    // Filled with 0xAA so that a byte the builder forgets to write shows as a mismatch instead of
    // passing as a zero.
    std::memset(buffer, 0xAA, sizeof buffer);
    // The last argument appears in one row only: CancelJob carries it high byte first, as 12 34 56
    // 78 after its 0x02. The other packets must come out the same whatever is passed.
    std::size_t length = zemvimon::BuildMonitorPacket(buffer, g.packet, 0x12345678);
    EXPECT_EQ(Bytes(buffer, buffer + length), g.bytes);

    sim::StreamDecoder decoder;
    decoder.Feed(buffer, length);
    ASSERT_EQ(decoder.packets.size(), 1u);
    EXPECT_TRUE(decoder.violations.empty());
    // Offsets 4 and 5 of a row are its type and command bytes; SyncComplete, for example, must
    // decode to type 8 and command 13.
    EXPECT_EQ(decoder.packets[0].type, g.bytes[4]);
    EXPECT_EQ(decoder.packets[0].command, g.bytes[5]);
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenPacket, ::testing::ValuesIn(kGolden),
                         montest::CaseName());

TEST(Packet, SyncIsA256ByteHeaderAnd2048ZeroBytes) {
    std::uint8_t buffer[zemvimon::kPacketBufferSize];
    std::memset(buffer, 0xAA, sizeof buffer);
    // 2304 is 256 header bytes plus 2048 data bytes. Both lengths stand in the header high byte
    // first: 01 00 is 256 and 08 00 is 2048.
    ASSERT_EQ(zemvimon::BuildMonitorPacket(buffer, MonitorPacket::Sync), 2304u);
    Bytes head(buffer, buffer + 10);
    EXPECT_EQ(head, (Bytes{'$', 0x01, 0x00, 0, 7, 13, 0xFF, 0xEC, 0x08, 0x00}));
    // The Sync header is padded with 0 where the 16-byte packets use 0xFF, and its closing '$'
    // moves to offset 255, the last byte of the longer header.
    for (int i = 10; i < 255; ++i) ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[255], '$');
    for (int i = 256; i < 2304; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST(Packet, ReferenceZeroGoesOutAsOne) {
    std::uint8_t buffer[zemvimon::kPacketBufferSize];
    zemvimon::BuildPacket(buffer, 0, 3, 0, nullptr, 0, 0, 0);
    // Offsets 6 and 7 hold the reference, high byte first, so a reference given as 0 must read 00
    // 01 here.
    EXPECT_EQ(buffer[6], 0);
    EXPECT_EQ(buffer[7], 1);
}

TEST(Packet, CreditDeltaTakesValuesAbove0x8000AsNegative) {
    const std::pair<std::uint16_t, std::int32_t> cases[] = {
        {0x0000, 0}, {0x0001, 1}, {0x7FFF, 32767}, {0x8000, 32768}, {0x8001, -32767}, {0xFFFF, -1},
    };
    // The raw value is stored high byte first. Up to and including 0x8000 it counts as it stands;
    // above that 65536 is taken off, so 0x8001 is 32769 - 65536 = -32767. A plain cast to a signed
    // 16-bit type would turn 0x8000 into -32768, which its row rules out.
    for (auto [raw, delta] : cases) {
        std::uint8_t bytes[2] = {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw)};
        EXPECT_EQ(zemvimon::LoadCreditDelta(bytes), delta) << std::hex << raw;
    }
}

TEST(Packet, LengthNeedsTenBytesAndAMarker) {
    Bytes packet = sim::MakePacket(0, 4, 9, {0, 3, 0xFF, 0xFF, 0xFF}, {1, 2, 3});
    // 19 is the header length of 16 (ten fixed bytes, five command bytes and the closing '$') plus
    // three data bytes.
    EXPECT_EQ(zemvimon::GetPacketLength(packet.data(), packet.size()), 19u);
    // Nine bytes end in the middle of the data length at offsets 8 and 9, so no length can be
    // worked out and the answer is 0.
    EXPECT_EQ(zemvimon::GetPacketLength(packet.data(), 9), 0u);
    EXPECT_EQ(zemvimon::GetPacketLength(nullptr, 100), 0u);
    packet[0] = '#';
    EXPECT_EQ(zemvimon::GetPacketLength(packet.data(), packet.size()), 0u);
}

TEST(Packet, ParseRefusesShortHeadersAndPacketsNotAllThere) {
    Bytes packet = sim::MakePacket(0, 4, 9, {0, 3, 0xFF, 0xFF, 0xFF}, {1, 2, 3});
    zemvimon::PacketView view{};
    ASSERT_TRUE(zemvimon::ParsePacket(packet.data(), packet.size(), &view));
    EXPECT_EQ(view.commandLength, 5u);
    EXPECT_EQ(view.dataLength, 3u);
    // The header is whole but one data byte is missing, so the parse must fail; a view of this
    // packet would reach past the buffer.
    EXPECT_FALSE(zemvimon::ParsePacket(packet.data(), packet.size() - 1, &view));
    // The full size is passed again below, so only the header length, changed from 16 to 12, can
    // cause the refusal.
    packet[2] = 12;  // header length 12
    EXPECT_FALSE(zemvimon::ParsePacket(packet.data(), packet.size(), &view));
}

}  // namespace
