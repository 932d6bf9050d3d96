// Walks a ZEMVI stream packet by packet as a printer reads it: each frame is
// checked ('$', lengths within the stream, closing '$') and the reference
// numbers must count on (sync packets wrap one earlier than the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "printer/WireReader.h"

namespace printer {

struct PacketFrame {
    std::uint8_t type = 0;
    std::uint8_t command = 0;
    std::span<const std::uint8_t> body;  // from byte 10 to before the closing '$'
    std::span<const std::uint8_t> data;  // the announced data after the header
};

// Calls onPacket(frame) for each packet, which returns false with its reason
// in `error`; false, with the reason and where, at the first fault.
template <class OnPacket>
bool ReadPackets(std::span<const std::uint8_t> stream, OnPacket onPacket, std::string& error) {
    constexpr std::uint8_t kMarker = '$';
    constexpr std::size_t kFrameHead = 10;  // '$', length, unit, type, command, reference, data length
    std::int32_t lastReference = -1;
    bool lastWasSync = false;
    std::size_t at = 0;
    while (at < stream.size()) {
        WireReader frame(stream, at);
        const std::uint32_t marker = frame.U8();
        const std::uint32_t length = frame.BE16();
        frame.U8();  // unit
        PacketFrame packet;
        packet.type = static_cast<std::uint8_t>(frame.U8());
        packet.command = static_cast<std::uint8_t>(frame.U8());
        const std::uint32_t reference = frame.BE16();
        const std::uint32_t dataLength = frame.BE16();
        const std::string where = " at byte " + std::to_string(at);
        auto fail = [&](const std::string& why) {
            error = why + where;
            return false;
        };
        if (frame.Failed() || marker != kMarker || length < kFrameHead + 1) return fail("bad packet frame");
        if (at + length + dataLength > stream.size()) return fail("packet runs past the stream");
        if (stream[at + length - 1] != kMarker) return fail("packet not closed by its marker");
        packet.body = stream.subspan(at + kFrameHead, length - kFrameHead - 1);
        packet.data = stream.subspan(at + length, dataLength);
        if (lastReference >= 0) {
            const auto last = static_cast<std::uint32_t>(lastReference);
            const std::uint32_t expected = lastWasSync ? (last + 1) % 32767 : (last + 1) & 0x7FFF;
            if (reference != expected) {
                return fail("reference " + std::to_string(reference) + " where " + std::to_string(expected) +
                            " was due");
            }
        }
        lastReference = static_cast<std::int32_t>(reference);
        lastWasSync = packet.type == 7 || packet.type == 8;
        if (!onPacket(packet)) {
            error += where;
            return false;
        }
        at += length + dataLength;
    }
    return true;
}

}  // namespace printer
