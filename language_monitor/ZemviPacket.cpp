/*
 * Turns raw bytes into packet fields and builds the monitor's control packets, with no state kept
 * between calls. On the reading side, GetPacketLength needs only the first ten bytes to tell how
 * long a packet is, while ParsePacket wants the whole packet and fills a view that points into the
 * caller's bytes. On the building side, BuildMonitorPacket picks the fields for a MonitorPacket
 * value and BuildPacket lays them out in the caller's buffer. Both sides use the same big-endian
 * helpers, which check neither pointer nor size.
 */
#include "language_monitor/ZemviPacket.h"

#include <cstring>

namespace zemvimon {

std::uint16_t LoadBE16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

std::uint32_t LoadBE32(const std::uint8_t* bytes) {
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void StoreBE16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

void StoreBE32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::int32_t LoadCreditDelta(const std::uint8_t* bytes) {
    std::int32_t v = LoadBE16(bytes);
    // 0xFFFF gives -1 and 0x8001 gives -32767, while 0x8000 stays positive, which a cast to
    // int16_t would not do.
    return v <= 0x8000 ? v : v - 65536;
}

std::uint32_t GetPacketLength(const std::uint8_t* bytes, std::size_t available) {
    if (bytes == nullptr || available < kLengthPeek || bytes[0] != kPacketMarker) return 0;
    // The sum is 32-bit, so two lengths of 65535 give 131070 and do not wrap. The header's minimum
    // is left to ParsePacket.
    return std::uint32_t{LoadBE16(bytes + 1)} + LoadBE16(bytes + 8);
}

// On false the view is left untouched. Unlike GetPacketLength it does not test for null.
bool ParsePacket(const std::uint8_t* bytes, std::size_t available, PacketView* packet) {
    if (available < kMinHeaderLength || bytes[0] != kPacketMarker) return false;
    std::uint32_t headerLength = LoadBE16(bytes + 1);
    std::uint32_t dataLength = LoadBE16(bytes + 8);
    if (headerLength < kMinHeaderLength || headerLength + dataLength > available) return false;
    packet->unit = bytes[3];
    packet->type = bytes[4];
    packet->command = bytes[5];
    packet->reference = LoadBE16(bytes + 6);
    packet->headerLength = headerLength;
    packet->dataLength = dataLength;
    packet->length = headerLength + dataLength;
    // Points into the caller's bytes, so the view is good only while that buffer is kept
    // unchanged.
    packet->commandBytes = bytes + kLengthPeek;
    // A 16-byte header gives 5 command bytes; 0xFF padding counts among them.
    packet->commandLength = headerLength - kLengthPeek - 1;
    packet->data = bytes + headerLength;
    return true;
}

std::size_t BuildPacket(std::uint8_t* buffer, std::uint8_t type, std::uint8_t command, std::uint16_t reference,
                        const std::uint8_t* commandBytes, std::size_t commandLength, std::size_t zeroCommandBytes,
                        std::uint16_t dataLength) {
    // The clearing also supplies the zero command bytes and the zero data, which are not written
    // again below. The caller must keep header plus data within kPacketBufferSize.
    std::memset(buffer, 0, kPacketBufferSize);
    std::size_t commandTotal = commandLength + zeroCommandBytes;
    // Eleven is the ten leading bytes plus the closing '$'.
    std::size_t headerLength = commandTotal + 11;
    if (headerLength < kMinHeaderLength) headerLength = kMinHeaderLength;
    buffer[0] = kPacketMarker;
    StoreBE16(buffer + 1, static_cast<std::uint16_t>(headerLength));
    buffer[3] = 0;
    buffer[4] = type;
    buffer[5] = command;
    // Reference 0 never goes out; it is sent as 1.
    StoreBE16(buffer + 6, reference == 0 ? 1 : reference);
    StoreBE16(buffer + 8, dataLength);
    // The test keeps memcpy from being given the null pointer that the sync passes.
    if (commandLength) std::memcpy(buffer + kLengthPeek, commandBytes, commandLength);
    // One command byte gives a header of 12, raised to 16: bytes 11 to 14 become 0xFF and byte 15
    // the '$'.
    for (std::size_t i = kLengthPeek + commandTotal; i < headerLength - 1; ++i) buffer[i] = 0xFF;
    buffer[headerLength - 1] = kPacketMarker;
    return headerLength + dataLength;
}

namespace {

struct PacketRow {
    MonitorPacket packet;
    std::uint8_t type, command;
    std::uint16_t reference;
    std::uint8_t commandBytes[4];
    std::uint8_t commandLength;
};

using namespace wire;

// Sync and CancelJob have no row, as one carries data and the other a job id known only at run
// time.
constexpr PacketRow kPackets[] = {
    {MonitorPacket::SyncComplete, kTypeSyncComplete, kCommandChannel, kRefSyncComplete, {}, 0},
    {MonitorPacket::Reset, kTypeReset, kCommandChannel, kRefReset, {}, 0},
    {MonitorPacket::PacingOn, kTypePacingOn, kCommandChannel, kRefPacingOn, {}, 0},
    {MonitorPacket::PacingOff, kTypePacingOff, kCommandChannel, kRefPacingOff, {}, 0},
    {MonitorPacket::StatusReportsOn, kTypeCommand, kCommandQuery, kRefStatusReportsOn, {0x0D, 0x02, 0xFF, 0xFD}, 4},
    {MonitorPacket::StatusReportsOff, kTypeCommand, kCommandQuery, kRefStatusReportsOff, {0x0D, 0x01, 0xFF, 0xFC}, 4},
    {MonitorPacket::QueryOpen, kTypeQueryOpen, kCommandChannel, kRefQueryFrame, {}, 0},
    {MonitorPacket::Query0E, kTypeCommand, kCommandQuery, kRefCartridgeQuery, {0x0E, 0, 0, 0}, 4},
    {MonitorPacket::Query0F, kTypeCommand, kCommandQuery, kRefPrinterValueQuery, {0x0F, 0, 0, 0}, 4},
    {MonitorPacket::QueryClose, kTypeQueryClose, kCommandChannel, kRefQueryFrame, {}, 0},
    {MonitorPacket::Setting01On, kTypeCommand, kCommandSetting, kRefSetting01, {0x01, 0x01}, 2},
    {MonitorPacket::Setting01Off, kTypeCommand, kCommandSetting, kRefSetting01, {0x01, 0x00}, 2},
    {MonitorPacket::Setting04On, kTypeCommand, kCommandSetting, kRefSetting04On, {0x04, 0x01}, 2},
    {MonitorPacket::Setting04Off, kTypeCommand, kCommandSetting, kRefSetting04Off, {0x04, 0x00}, 2},
    {MonitorPacket::Cancel, kTypeCommand, kCommandSetting, kRefCancel, {0x0A}, 1},
    {MonitorPacket::Continue, kTypeCommand, kCommandSetting, kRefContinue, {0x02}, 1},
};

// The sync: a 256-byte header of zero command bytes and 2048 zero data bytes.
constexpr std::size_t kSyncZeroCommandBytes = 245;
// With the 256-byte header the sync takes 2304 bytes, which just fits the 2305-byte buffer.
constexpr std::uint16_t kSyncDataBytes = 2048;
constexpr std::uint8_t kCancelJobOperation = 0x02;

}  // namespace

std::size_t BuildMonitorPacket(std::uint8_t* buffer, MonitorPacket packet, std::uint32_t hostJobId) {
    if (packet == MonitorPacket::Sync)
        return BuildPacket(buffer, wire::kTypeSync, wire::kCommandChannel, wire::kRefSync, nullptr, 0,
                           kSyncZeroCommandBytes, kSyncDataBytes);
    if (packet == MonitorPacket::CancelJob) {
        // Operation byte plus four id bytes fill the 16-byte header exactly, so no padding is
        // added.
        std::uint8_t command[5] = {kCancelJobOperation};
        StoreBE32(command + 1, hostJobId);
        return BuildPacket(buffer, wire::kTypeCommand, wire::kCommandJob, wire::kRefCancelJob, command, sizeof command,
                           0, 0);
    }
    for (const PacketRow& row : kPackets)
        if (row.packet == packet)
            return BuildPacket(buffer, row.type, row.command, row.reference, row.commandBytes, row.commandLength, 0, 0);
    // A value without a row gives length 0 and leaves the buffer as it was.
    return 0;
}

}  // namespace zemvimon
