/*
 * Builds the packets for job set-up, job start, page load and sweep load. Each builder opens a
 * packet with the caller's reference, appends its fields in the order they are sent and returns
 * the finished bytes, so moving one append shifts the fields after it. Nothing is kept between
 * calls.
 */
#include "dalmor/DalmorPackets.h"

#include <array>

namespace dalmor {

using zemvi::PacketBuilder;

constexpr int kSlots = 7;

zemvi::Bytes Command11(std::uint16_t reference) {
    static constexpr std::array<std::uint8_t, 18> kSetup = {0x00, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
                                                            0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x20};
    PacketBuilder packet(zemvi::kTypeCommand, zemvi::command::kJobSetup, reference, 0);
    for (std::uint8_t b : kSetup) packet.U8(b);
    return packet.Finish();
}

zemvi::Bytes JobStart(std::uint16_t reference, std::uint32_t jobId) {
    return PacketBuilder(zemvi::kTypeCommand, zemvi::command::kJob, reference, 0)
        .U8(zemvi::operation::kJobStart)
        .BE32(jobId)
        .Finish();
}

zemvi::Bytes LoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields) {
    PacketBuilder packet(zemvi::kTypeCommand, zemvi::command::kLoadPage, reference, 0);
    zemvi::AppendPageHead(packet, fields);
    packet.BE32(7)
        .U8(fields.mediaSpeed53)
        .U8(fields.recordByte2)
        .BE16(fields.dryTime)
        .BE16(zemvi::PlaneMask(fields.planes));
    zemvi::AppendPlaneRecords(packet, fields.planes);
    return packet.Finish();
}

// A slot counts only if the sweep has its pen and the bands hold data for it; slots 0 and 2
// together give 5.
std::uint32_t SlotsWithData(const SweepRecord& record, const CRasterBandList& bands) {
    std::uint32_t slots = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (record.penPresent[static_cast<std::size_t>(slot)] != 0 && bands.PlaneHasData(slot)) slots |= 1u << slot;
    }
    return slots;
}

zemvi::Bytes LoadSweep(std::uint16_t reference, const zemvi::LoadSweepFields& fields, const SweepExtent& extent) {
    const bool fine = extent.fine;
    const std::int32_t k = fine ? 4800 : 2400;
    // At 600 dots this is 8 in a fine sweep and 4 otherwise. A resolution of zero gives 0, which
    // avoids the division and leaves only the pens' division offsets in the positions.
    const PageInfo& page = fields.page;
    // Whole positions per dot, as the load-page packet counts them.
    const std::int32_t unit = page.horizontalResolution != 0 ? k / page.horizontalResolution : 0;
    // With an edge the origin is negated, so an extent of 10 at unit 8 is sent as -80 in 32-bit
    // two's complement.
    const std::int32_t origin = page.edgeFlag != 0 ? -unit * page.horizontalExtent20 : unit * page.leftEdge;
    const std::uint32_t scale = fine ? 2 : 1;

    PacketBuilder packet(zemvi::kTypeCommand, zemvi::command::kLoadSweep, reference, 0);
    packet.BE32(fields.rawBytes)
        .BE32(static_cast<std::uint32_t>(fields.verticalPosition) * scale)
        .BE32(static_cast<std::uint32_t>(origin))
        .U8(0)
        .U8(fields.direction)
        .BE32(fine ? 0x7F : 0x3F)
        .U8(fields.carriageSpeed)
        .U8(fields.returnSpeed)
        .U8(fields.mediaByte52)
        .U8(fields.mediaByte56 * scale)
        .U8(fields.nearbyData)
        .U8(fields.dryTime);
    // Only fine sweeps carry this word, so the pen mask and pen records start four bytes later in
    // them.
    if (fine) packet.BE32(0x12C0);
    std::uint32_t bits = 0;
    // The mask is sent as 16 bits, so slots must stay below 16. The records that follow keep the
    // order of the pen list.
    for (const zemvi::SweepPen& pen : fields.pens) bits |= 1u << pen.slot;
    packet.BE16(bits);
    const std::uint32_t start = static_cast<std::uint32_t>(unit) * extent.leftByte * 8;
    // The right byte is exclusive: at unit 8, left byte 2 and right byte 10 give a start of 128
    // and an end of 632, which is dot 79.
    const std::uint32_t end = static_cast<std::uint32_t>(unit) * (extent.rightByte * 8 - 1);
    for (const zemvi::SweepPen& pen : fields.pens) {
        const auto offset = static_cast<std::uint32_t>(pen.divisionOffset);
        // The offset moves the start but not the end, and counts in fine positions: 6 adds 6 in a
        // fine sweep and 3 otherwise.
        const std::uint32_t first = start + (fine ? offset : offset / 2);
        packet.BE32(first)
            .BE32(end)
            .BE32(first)
            .BE32(end)
            .BE16(pen.dataVerticalResolution)
            .BE16(pen.effectiveNozzlePitch)
            .BE16(pen.dataHorizontalResolution)
            .BE16(pen.penHorizontalResolution)
            .BE16(pen.firstNozzle)
            .BE16(pen.lastNozzle)
            .U8(static_cast<std::uint32_t>(pen.penMapValue) * scale);
    }
    return packet.Finish();
}

}  // namespace dalmor
