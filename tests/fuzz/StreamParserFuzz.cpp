// The ZEMVI stream parser reads any file zemvi-dump is given.  What it hands
// out must be the stream itself: the packets lie end to end from the first
// byte, each one's fields are its own bytes, and a refusal points inside the
// stream, right behind the last packet it kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::uint16_t Be16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ZemviParseResult result = ParseZemviStream(std::span<const std::uint8_t>(data, size));
    std::size_t next = 0;
    for (const ZemviPacket& packet : result.packets) {
        Require(packet.offset == next);
        Require(packet.headerLength >= kZemviMinHeaderLength);
        const std::size_t end = packet.offset + packet.headerLength + std::size_t{packet.dataLength};
        Require(end <= size);
        const std::uint8_t* at = data + packet.offset;
        Require(at[0] == kZemviMarker && at[packet.headerLength - 1] == kZemviMarker);
        Require(Be16(at + 1) == packet.headerLength && Be16(at + 8) == packet.dataLength);
        Require(at[3] == packet.unit && at[4] == packet.type && at[5] == packet.command);
        Require(Be16(at + 6) == packet.reference);
        Require(packet.payload.size() == packet.headerLength - kZemviMinHeaderLength);
        Require(std::equal(packet.payload.begin(), packet.payload.end(), at + kZemviFixedHeader));
        Require(packet.data.size() == packet.dataLength);
        Require(std::equal(packet.data.begin(), packet.data.end(), at + packet.headerLength));
        Require(!DescribePacket(packet).empty());
        next = end;
    }
    if (result.ok) {
        Require(next == size && result.error.empty());
    } else {
        Require(next < size && !result.error.empty());
        Require(result.errorOffset >= next && result.errorOffset <= size);
    }
    return 0;
}
