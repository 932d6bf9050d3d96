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
