// The ZEMVI packet frame as the monitor builds and reads it: '$', BE16 header
// length, unit, type, command, BE16 reference, BE16 data length, command
// bytes, '$', then the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemvimon {

inline constexpr std::size_t kPacketBufferSize = 2305;
inline constexpr std::size_t kLengthPeek = 10;  // bytes that carry type, command and both lengths
inline constexpr std::size_t kMinHeaderLength = 16;
inline constexpr std::uint8_t kPacketMarker = '$';

// The numbers of the wire: packet types, commands and the monitor's reference
// numbers.  Writers, readers and tests name them from here.
namespace wire {

// Packet types.
inline constexpr std::uint8_t kTypeCommand = 0;  // carries a credit-counted command
inline constexpr std::uint8_t kTypePacingOff = 1;
inline constexpr std::uint8_t kTypePacingOn = 2;
inline constexpr std::uint8_t kTypeQueryClose = 4;
inline constexpr std::uint8_t kTypeQueryOpen = 5;
inline constexpr std::uint8_t kTypeReset = 6;
inline constexpr std::uint8_t kTypeSync = 7;
inline constexpr std::uint8_t kTypeSyncComplete = 8;
inline constexpr std::uint8_t kTypeDataAnswer = 16;
inline constexpr std::uint8_t kTypeDataAnswerAlt = 24;
inline constexpr std::uint8_t kTypeCreditTable = 32;
inline constexpr std::uint8_t kTypeCreditUpdate = 33;

// Commands.
inline constexpr std::uint8_t kCommandJob = 0;  // the render module's job start and end, and cancel job
inline constexpr std::uint8_t kCommandQuery = 5;
inline constexpr std::uint8_t kCommandSetting = 12;
inline constexpr std::uint8_t kCommandChannel = 13;  // sync, reset, pacing and query framing

// Reference numbers of the monitor's packets.
inline constexpr std::uint16_t kRefSync = 0xFFEC;
inline constexpr std::uint16_t kRefSyncComplete = 0xFFEB;
inline constexpr std::uint16_t kRefReset = 0xFFEA;
inline constexpr std::uint16_t kRefPacingOn = 0xFFFB;
inline constexpr std::uint16_t kRefPacingOff = 0xFFFA;
inline constexpr std::uint16_t kRefStatusReportsOn = 0xFFFD;
inline constexpr std::uint16_t kRefStatusReportsOff = 0xFFFC;
inline constexpr std::uint16_t kRefQueryFrame = 1;  // query open and query close
inline constexpr std::uint16_t kRefCartridgeQuery = 0xFFDE;  // query 0E, answered with cartridge pairs
inline constexpr std::uint16_t kRefPrinterValueQuery = 0xFFD3;  // query 0F, answered with "QVPAVAL" data
inline constexpr std::uint16_t kRefSetting01 = 0xFFF8;  // on and off alike
inline constexpr std::uint16_t kRefSetting04On = 0xFFF7;
inline constexpr std::uint16_t kRefSetting04Off = 0xFFF6;
inline constexpr std::uint16_t kRefCancel = 0xFFEF;
inline constexpr std::uint16_t kRefCancelJob = 0xFFEE;
inline constexpr std::uint16_t kRefContinue = 0xFFED;

// Reference numbers of the printer's data answers that carry a status text
// (the answer to "status reports on" among them).
inline constexpr std::uint16_t kRefStatusText = 0xFFFF;
inline constexpr std::uint16_t kRefStatusTextReport = kRefStatusReportsOn;
inline constexpr std::uint16_t kRefStatusTextAlt = 0xFFF0;

}  // namespace wire

std::uint16_t LoadBE16(const std::uint8_t* bytes);
std::uint32_t LoadBE32(const std::uint8_t* bytes);
void StoreBE16(std::uint8_t* bytes, std::uint16_t value);
void StoreBE32(std::uint8_t* bytes, std::uint32_t value);
// Credit values are 16-bit deltas; 0x8000 itself counts as +32768.
std::int32_t LoadCreditDelta(const std::uint8_t* bytes);

// Header length + data length; 0 when fewer than 10 bytes, null, or no '$' in front.
std::uint32_t GetPacketLength(const std::uint8_t* bytes, std::size_t available);

struct PacketView {
    std::uint8_t unit, type, command;
    std::uint16_t reference;
    std::uint32_t headerLength, dataLength, length;
    const std::uint8_t* commandBytes;  // from byte 10 to the closing '$'
    std::size_t commandLength;
    const std::uint8_t* data;
};

// False when the whole packet is not there or its header is shorter than 16.
bool ParsePacket(const std::uint8_t* bytes, std::size_t available, PacketView* packet);

enum class MonitorPacket {
    Sync,
    SyncComplete,
    Reset,
    PacingOn,
    PacingOff,
    StatusReportsOn,
    StatusReportsOff,
    QueryOpen,
    Query0E,
    Query0F,
    QueryClose,
    Setting01On,
    Setting01Off,
    Setting04On,
    Setting04Off,
    Cancel,
    CancelJob,
    Continue,
};

// Builds into a buffer of kPacketBufferSize bytes (cleared first); gives the
// packet's length.  Data, where a packet has any, is zero bytes.
std::size_t BuildPacket(std::uint8_t* buffer, std::uint8_t type, std::uint8_t command, std::uint16_t reference,
                        const std::uint8_t* commandBytes, std::size_t commandLength, std::size_t zeroCommandBytes,
                        std::uint16_t dataLength);
// hostJobId is carried by the cancel-job packet only.
std::size_t BuildMonitorPacket(std::uint8_t* buffer, MonitorPacket packet, std::uint32_t hostJobId = 0);

}  // namespace zemvimon
