// The ZEMVI packets a render module sends.  Every builder returns the packet
// header exactly as it goes on the wire; data blocks are written separately.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zemvi_encap/JobDateTime.h"
#include "zemvi_encap/PageInfo.h"

namespace zemvi {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kPacketMarker = '$';
inline constexpr std::uint8_t kTypeCommand = 0;
inline constexpr std::uint8_t kTypeSync = 7;
inline constexpr std::uint8_t kTypeSyncComplete = 8;

// Command numbers (byte 5) of the command packets the render modules send.
namespace command {
inline constexpr std::uint8_t kJob = 0;        // operation kJobStart or kEndJob
inline constexpr std::uint8_t kLoadPage = 1;
inline constexpr std::uint8_t kEjectPage = 2;
inline constexpr std::uint8_t kLoadSweep = 3;
inline constexpr std::uint8_t kSweepData = 4;
inline constexpr std::uint8_t kComment = 7;
inline constexpr std::uint8_t kJobSetup = 11;  // the three-pen module's, after the job start
inline constexpr std::uint8_t kSetting = 12;   // operation kDateTime, kEndJobMode or kSweepPens
}  // namespace command

// Operation codes: the first command byte of commands 0 and 12.
namespace operation {
inline constexpr std::uint8_t kJobStart = 0x00;
inline constexpr std::uint8_t kEndJob = 0x01;
inline constexpr std::uint8_t kDateTime = 0x09;
inline constexpr std::uint8_t kEndJobMode = 0x0E;
inline constexpr std::uint8_t kSweepPens = 0x13;
}  // namespace operation
inline constexpr std::uint16_t kSyncDataLength = 2048;
inline constexpr std::uint16_t kSyncHeaderLength = 256;
inline constexpr std::size_t kSweepDataChunk = 2048;

// The 15-bit packet reference counter.  Sync packets wrap one earlier than
// the others; the printer expects both rules.
class ReferenceCounter {
public:
    explicit ReferenceCounter(std::uint16_t start = 0) : value_(start & 0x7FFF) {}
    std::uint16_t Peek() const { return value_; }
    std::uint16_t Next() {
        std::uint16_t current = value_;
        value_ = static_cast<std::uint16_t>((value_ + 1) & 0x7FFF);
        return current;
    }
    std::uint16_t NextSync() {
        std::uint16_t current = value_;
        value_ = static_cast<std::uint16_t>((value_ + 1) % 32767);
        return current;
    }

private:
    std::uint16_t value_;
};

// Builds one packet header: the fixed frame, then the command bytes, then the
// closing marker with the header length patched in.
class PacketBuilder {
public:
    PacketBuilder(std::uint8_t type, std::uint8_t command, std::uint16_t reference,
                  std::uint16_t dataLength);
    PacketBuilder& U8(std::uint32_t value);
    PacketBuilder& BE16(std::uint32_t value);
    PacketBuilder& BE32(std::uint32_t value);
    PacketBuilder& Fill(std::size_t count, std::uint8_t value);
    Bytes Finish();

private:
    Bytes bytes_;
};

// One plane of a load-page packet, from the page record's per-plane tables.
struct LoadPagePlane {
    int planeId = 0;
    std::array<std::uint8_t, 3> bytes{};
    std::array<std::uint16_t, 3> words{};
};

// The page values the load-page packet carries besides the planes.
struct LoadPageFields {
    std::int32_t mediaCode = 0;
    std::int32_t qualityCode = 0;
    PageInfo page{};
    std::uint8_t mediaSpeed53 = 0;
    std::uint8_t recordByte2 = 0;
    std::uint16_t dryTime = 0;
    std::uint8_t mediaSpeed57 = 0;
    std::uint32_t mediaSpeed58 = 0;
    std::uint8_t mediaSpeed16 = 0;
    std::uint32_t mediaSpeed62 = 0;
    std::vector<LoadPagePlane> planes;  // increasing plane id, ids below 16
};

// One pen slot of a load-sweep packet.
struct SweepPen {
    int slot = 0;  // 0..17
    std::uint32_t dataStartColumn = 0;
    std::uint32_t dataEndColumn = 0;
    std::int32_t divisionOffset = 0;  // 1/4800 inch
    std::uint16_t dataVerticalResolution = 0;
    std::uint16_t effectiveNozzlePitch = 0;
    std::uint16_t dataHorizontalResolution = 0;
    std::uint16_t penHorizontalResolution = 0;
    std::uint16_t firstNozzle = 0;
    std::uint16_t lastNozzle = 0;
    std::int16_t penMapValue = 0;  // second value of the pen's pen-map entry
    bool maskBlockPresent = false;
    std::uint8_t subSweepCount = 0;
    std::uint16_t maskColumns = 0;
    std::uint16_t subSweepRows = 0;
    std::uint16_t maskBlockOffset = 0;
    std::uint16_t maskWordC = 0;
    std::uint16_t maskWordD = 0;
    std::uint32_t streamOffset = 0;
};

struct LoadSweepFields {
    PageInfo page{};
    std::uint32_t rawBytes = 0;
    std::int32_t verticalPosition = 0;  // 1/2400 inch
    bool coded = false;
    std::uint8_t direction = 0;
    std::uint32_t dataHeaderSize = 0;
    std::uint8_t carriageSpeed = 0;
    std::uint8_t returnSpeed = 0;
    std::uint8_t mediaByte52 = 0;
    std::uint8_t mediaByte56 = 0;
    std::uint8_t nearbyData = 0;
    std::uint8_t dryTime = 0;
    bool firstPlane = false;
    std::uint32_t codedBytes = 0;
    std::vector<SweepPen> pens;  // the pen data mask, in slot order
};

Bytes SyncHeader(std::uint16_t reference);
Bytes SyncComplete(std::uint16_t reference);
Bytes JobStart(std::uint16_t reference, std::uint32_t jobId);
Bytes CommentHeader(std::uint16_t reference, std::uint16_t dataLength);
Bytes DateTime(std::uint16_t reference, const JobDateTime& date);
Bytes LoadPage(std::uint16_t reference, const LoadPageFields& fields);
Bytes LoadSweep(std::uint16_t reference, const LoadSweepFields& fields);
// Whether the load sweep's two pen-group records state every pen's own
// parameters: a pen unlike both groups would be sent with group 1's.
bool PensFitTheGroups(const std::vector<SweepPen>& pens);
Bytes SweepPens(std::uint16_t reference, const LoadSweepFields& fields);
Bytes SweepDataHeader(std::uint16_t reference, std::uint16_t dataLength);
// A coded chunk: the length sent, then the chunk's raw length.
Bytes SweepDataHeader(std::uint16_t reference, std::uint16_t dataLength, std::uint16_t rawLength);
Bytes EjectPage(std::uint16_t reference, std::uint8_t ejectValue);
Bytes EndJob(std::uint16_t reference, std::uint32_t jobId);
Bytes EndJobMode(std::uint16_t reference);

// A page extent in 1/2400 inch: whole units per dot (2400 / resolution,
// integer division) times the dots, in 64 bits.  The wire field holds 32
// bits; page start refuses a page whose extent exceeds kMaxIn2400.
std::int64_t In2400(std::uint16_t resolution, std::int32_t dots);
inline constexpr std::int64_t kMaxIn2400 = 0x7FFFFFFF;

// Pieces of the load-page packet that every module's layout shares.
// Bytes 10 to 22: media and quality codes, page width and height.
void AppendPageHead(PacketBuilder& packet, const LoadPageFields& fields);
// Plane mask: bit i for each plane id i.
std::uint16_t PlaneMask(const std::vector<LoadPagePlane>& planes);
// The 13-byte plane records.
void AppendPlaneRecords(PacketBuilder& packet, const std::vector<LoadPagePlane>& planes);

}  // namespace zemvi
