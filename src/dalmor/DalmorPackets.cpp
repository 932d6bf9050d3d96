#include "dalmor/DalmorPackets.h"

#include <array>

namespace dalmor {

using zemvi::PacketBuilder;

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

}  // namespace dalmor
