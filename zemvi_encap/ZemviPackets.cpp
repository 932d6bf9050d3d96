/*
 * Builds each printer packet header as a big-endian byte vector. A PacketBuilder writes the
 * ten-byte frame, the packet function chains its command bytes after it, and Finish closes the
 * packet and fills in the length. Page and sweep packets first reduce their inputs: planes to a
 * bit mask, extents to 1/2400 inch, pens to at most two groups of equal parameters. Data blocks
 * are not appended here; a header only states their length.
 */
#include "zemvi_encap/ZemviPackets.h"

namespace zemvi {

// Writes the ten frame bytes, so command bytes start at offset 10. The length at offsets 1 and 2
// stays zero until Finish knows it; dataLength at offsets 8 and 9 counts the data block that
// follows the header, not the header.
PacketBuilder::PacketBuilder(std::uint8_t type, std::uint8_t command, std::uint16_t reference,
                             std::uint16_t dataLength) {
    bytes_.reserve(64);
    U8(kPacketMarker).BE16(0).U8(0).U8(type).U8(command).BE16(reference).BE16(dataLength);
}

// Keeps the low eight bits of the value. BE16 and BE32 rely on that: 0x1234 goes out as 0x12, then
// as 0x34, without masking.
PacketBuilder& PacketBuilder::U8(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

PacketBuilder& PacketBuilder::BE16(std::uint32_t value) {
    return U8(value >> 8).U8(value);
}

PacketBuilder& PacketBuilder::BE32(std::uint32_t value) {
    return U8(value >> 24).U8(value >> 16).U8(value >> 8).U8(value);
}

PacketBuilder& PacketBuilder::Fill(std::size_t count, std::uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

// Must be the last call on a builder: the closing marker is added first so that the length counts
// it, and the bytes are then moved out. A header of 16 bytes gets 0x00 0x10 at offsets 1 and 2.
// The length field has 16 bits, so a header must stay below 65536 bytes.
Bytes PacketBuilder::Finish() {
    U8(kPacketMarker);
    bytes_[1] = static_cast<std::uint8_t>(bytes_.size() >> 8);
    bytes_[2] = static_cast<std::uint8_t>(bytes_.size());
    return std::move(bytes_);
}

Bytes SyncHeader(std::uint16_t reference) {
    // The 11 bytes taken off are the ten-byte frame and the closing marker, which brings the whole
    // header to exactly kSyncHeaderLength: 10 + 245 + 1 = 256.
    return PacketBuilder(kTypeSync, 0, reference, kSyncDataLength)
        .Fill(kSyncHeaderLength - 11, 0)
        .Finish();
}

Bytes SyncComplete(std::uint16_t reference) {
    return PacketBuilder(kTypeSyncComplete, 0, reference, 0).Fill(5, 0xFF).Finish();
}

Bytes JobStart(std::uint16_t reference, std::uint32_t jobId) {
    return PacketBuilder(kTypeCommand, command::kJob, reference, 0)
        .U8(operation::kJobStart)
        .BE32(jobId)
        .BE32(1)
        .BE32(0x2800)
        .Finish();
}

Bytes CommentHeader(std::uint16_t reference, std::uint16_t dataLength) {
    return PacketBuilder(kTypeCommand, command::kComment, reference, dataLength).BE16(0).Fill(3, 0xFF).Finish();
}

Bytes DateTime(std::uint16_t reference, const JobDateTime& date) {
    // Packs the date as decimal digits, MMDDYYYY: 3 July 2024 becomes 7032024. The time below is
    // packed as HHMMSS, so 14:05:09 becomes 140509.
    std::uint32_t day = date.month * 1000000u + date.day * 10000u + date.year;
    std::uint32_t time = date.hour * 10000u + date.minute * 100u + date.second;
    return PacketBuilder(kTypeCommand, command::kSetting, reference, 0)
        .U8(operation::kDateTime)
        .BE32(day)
        .BE32(time)
        .Finish();
}

std::uint16_t PlaneMask(const std::vector<LoadPagePlane>& planes) {
    std::uint16_t mask = 0;
    for (const LoadPagePlane& plane : planes) {
        // Ids outside 0 to 15 have no bit in the 16-bit mask and are skipped. Planes 0, 2 and 3
        // give 1 + 4 + 8 = 0x000D.
        if (plane.planeId >= 0 && plane.planeId < 16) mask |= static_cast<std::uint16_t>(1u << plane.planeId);
    }
    return mask;
}

std::int64_t In2400(std::uint16_t resolution, std::int32_t dots) {
    if (resolution == 0) return 0;
    // The division comes first, so a dot counts as a whole number of units: 4960 dots at 600 per
    // inch give 4 * 4960 = 19840. A resolution above 2400 gives 0.
    return std::int64_t{2400 / resolution} * dots;
}

void AppendPlaneRecords(PacketBuilder& packet, const std::vector<LoadPagePlane>& planes) {
    for (const LoadPagePlane& plane : planes) {
        // One record is 4 + 3 + 3 * 2 = 13 bytes. No id is written, so a record is matched to its
        // plane by its place among the mask's set bits.
        packet.BE32(0x77);
        for (std::uint8_t b : plane.bytes) packet.U8(b);
        for (std::uint16_t w : plane.words) packet.BE16(w);
    }
}

void AppendPageHead(PacketBuilder& packet, const LoadPageFields& fields) {
    // The signed codes are cut to one byte, so a quality code of -2 goes out as 0xFE.
    packet.U8(static_cast<std::uint32_t>(fields.mediaCode))
        .U8(0)
        .U8(0)
        .U8(static_cast<std::uint32_t>(fields.qualityCode))
        .U8(0)
        .BE32(static_cast<std::uint32_t>(In2400(fields.page.horizontalResolution, fields.page.pageWidth)))
        .BE32(static_cast<std::uint32_t>(In2400(fields.page.verticalResolution, fields.page.pageHeight)));
}

Bytes LoadPage(std::uint16_t reference, const LoadPageFields& fields) {
    PacketBuilder packet(kTypeCommand, command::kLoadPage, reference, 0);
    AppendPageHead(packet, fields);
    packet.BE32(0xFF)
        .U8(fields.mediaSpeed53)
        .U8(0)
        .BE16(fields.dryTime)
        .U8(fields.mediaSpeed57)
        .BE32(fields.mediaSpeed58)
        .U8(fields.mediaSpeed16)
        .BE32(fields.mediaSpeed62)
        .U8(fields.page.edgeFlag)
        .BE16(PlaneMask(fields.planes));
    AppendPlaneRecords(packet, fields.planes);
    return packet.Finish();
}

namespace {

struct PenGroup {
    std::uint32_t mask = 0;
    std::uint32_t dataStart = 0;
    std::uint32_t dataEnd = 0;
    std::uint32_t startPlusOffset = 0;
    std::array<std::uint16_t, 6> values{};
    std::uint8_t penMap = 0;

    // The pen mask is left out of the comparison, since it tells which pens share the parameters.
    bool SameParameters(const PenGroup& other) const {
        return dataStart == other.dataStart && dataEnd == other.dataEnd &&
               startPlusOffset == other.startPlusOffset && values == other.values &&
               penMap == other.penMap;
    }
};

std::uint32_t In4800(std::uint32_t column, std::uint16_t resolution) {
    if (resolution == 0) return 0;
    // Multiplies in 64 bits because a column above 894784 times 4800 no longer fits 32 bits.
    // Column 300 at 600 per inch gives 2400.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(column) * 4800u / resolution);
}

PenGroup Candidate(const SweepPen& pen) {
    PenGroup group;
    group.mask = 1u << pen.slot;
    group.dataStart = In4800(pen.dataStartColumn, pen.dataHorizontalResolution);
    group.dataEnd = In4800(pen.dataEndColumn, pen.dataHorizontalResolution);
    // The signed offset is added modulo 2^32, so a negative one still moves the start back: 2400
    // with -4 gives 2396, provided the start is not smaller than the offset.
    group.startPlusOffset = group.dataStart + static_cast<std::uint32_t>(pen.divisionOffset);
    group.values = {pen.dataVerticalResolution,  pen.effectiveNozzlePitch,
                    pen.dataHorizontalResolution, pen.penHorizontalResolution,
                    pen.firstNozzle,              pen.lastNozzle};
    group.penMap = static_cast<std::uint8_t>(pen.penMapValue * 2);
    return group;
}

// The first pen opens group 0; pens that match it join it, the first pen that
// differs opens group 1 and every later differing pen joins group 1.
std::vector<PenGroup> GroupPens(const std::vector<SweepPen>& pens) {
    std::vector<PenGroup> groups;
    for (const SweepPen& pen : pens) {
        PenGroup candidate = Candidate(pen);
        if (groups.empty()) {
            groups.push_back(candidate);
        } else if (candidate.SameParameters(groups[0])) {
            groups[0].mask |= candidate.mask;
        } else if (groups.size() == 1) {
            groups.push_back(candidate);
        } else {
            groups[1].mask |= candidate.mask;
        }
    }
    return groups;
}

}  // namespace

bool PensFitTheGroups(const std::vector<SweepPen>& pens) {
    const std::vector<PenGroup> groups = GroupPens(pens);
    // An empty pen list skips this loop, so groups[0] is not touched and the answer is true. With
    // a single group, back() is group 0 again.
    for (const SweepPen& pen : pens) {
        const PenGroup candidate = Candidate(pen);
        if (!candidate.SameParameters(groups[0]) && !candidate.SameParameters(groups.back())) return false;
    }
    return true;
}

namespace {

std::int32_t HorizontalOrigin(const PageInfo& page) {
    if (page.horizontalResolution == 0) return 0;
    // An edge flag moves the origin left of zero by the extent; otherwise it is the left edge,
    // both in 1/4800 inch. At 600 per inch a left edge of 100 gives 800, and an extent of 20 gives
    // -160.
    if (page.edgeFlag != 0) return (-4800 / page.horizontalResolution) * page.horizontalExtent20;
    return (4800 / page.horizontalResolution) * page.leftEdge;
}

}  // namespace

Bytes LoadSweep(std::uint16_t reference, const LoadSweepFields& fields) {
    std::vector<PenGroup> groups = GroupPens(fields.pens);
    PacketBuilder packet(kTypeCommand, command::kLoadSweep, reference, 0);
    packet.U8(1)
        .BE32(fields.rawBytes)
        .BE32(static_cast<std::uint32_t>(fields.verticalPosition * 2))
        .BE32(static_cast<std::uint32_t>(HorizontalOrigin(fields.page)))
        .U8(fields.coded ? 2 : 1)
        .U8(fields.direction)
        .BE32(fields.dataHeaderSize)
        .BE32(0xFF)
        .U8(fields.carriageSpeed)
        .U8(fields.returnSpeed)
        .U8(fields.mediaByte52)
        .U8(fields.mediaByte56 * 2u)
        .U8(fields.nearbyData)
        .U8(fields.dryTime)
        .BE32(0x12C0)
        .U8(fields.firstPlane ? 1 : 0)
        .U8(static_cast<std::uint32_t>(groups.size()));
    for (const PenGroup& group : groups) {
        packet.BE32(group.mask).BE32(group.dataStart).BE32(group.dataEnd).BE32(group.startPlusOffset).BE32(
            group.dataEnd);
        for (std::uint16_t value : group.values) packet.BE16(value);
        packet.U8(group.penMap);
    }
    std::uint32_t maskBlocks = 0;
    for (const SweepPen& pen : fields.pens) maskBlocks += pen.maskBlockPresent ? 1 : 0;
    // The count precedes the records and must use the same test as the loop below, or the bytes
    // after it would be read at the wrong offsets.
    packet.U8(maskBlocks);
    for (const SweepPen& pen : fields.pens) {
        if (!pen.maskBlockPresent) continue;
        packet.BE32(1u << pen.slot)
            .U8(pen.subSweepCount)
            .BE16(pen.maskColumns)
            .BE16(pen.subSweepRows)
            .BE16(pen.maskBlockOffset)
            .BE16(pen.maskWordC)
            .BE16(pen.maskWordD);
    }
    return packet.Finish();
}

Bytes SweepPens(std::uint16_t reference, const LoadSweepFields& fields) {
    std::uint32_t mask = 0;
    for (const SweepPen& pen : fields.pens) mask |= 1u << pen.slot;
    PacketBuilder packet(kTypeCommand, command::kSetting, reference, 0);
    packet.U8(operation::kSweepPens).U8(fields.coded ? 1 : 0).BE32(fields.codedBytes).BE32(mask);
    // The offsets carry no slot number: with slots 0 and 2 the mask is 5 and the first offset
    // belongs to slot 0. The pens must therefore be in slot order.
    for (const SweepPen& pen : fields.pens) packet.BE32(pen.streamOffset);
    return packet.Finish();
}

Bytes SweepDataHeader(std::uint16_t reference, std::uint16_t dataLength) {
    // An uncoded chunk is sent as it is, so its raw length equals the length sent.
    return SweepDataHeader(reference, dataLength, dataLength);
}

Bytes SweepDataHeader(std::uint16_t reference, std::uint16_t dataLength, std::uint16_t rawLength) {
    return PacketBuilder(kTypeCommand, command::kSweepData, reference, dataLength).BE16(rawLength).Fill(3, 0xFF).Finish();
}

Bytes EjectPage(std::uint16_t reference, std::uint8_t ejectValue) {
    return PacketBuilder(kTypeCommand, command::kEjectPage, reference, 0).BE32(1).U8(ejectValue).Finish();
}

Bytes EndJob(std::uint16_t reference, std::uint32_t jobId) {
    return PacketBuilder(kTypeCommand, command::kJob, reference, 0).U8(operation::kEndJob).BE32(jobId).Finish();
}

Bytes EndJobMode(std::uint16_t reference) {
    return PacketBuilder(kTypeCommand, command::kSetting, reference, 0)
        .U8(operation::kEndJobMode)
        .BE32(0x000FFFFF)
        .Finish();
}

}  // namespace zemvi
