/*
 * Parses two byte streams into packets, then walks the packets in step and stops at the first
 * difference. Checks run from coarse to fine: each stream must parse, byte and packet counts must
 * agree, then Compare matches one pair at a time. That order lets the loop use one index for both
 * packet lists. Bytes in a masked field are skipped but the packet is counted, and the verdict
 * depends on that count, so streams with equal bytes can still come out as different.
 */
#include "tools/zemvi-streamcmp/StreamComparison.h"

#include <optional>
#include <utility>

#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

// Command packets (type 0) by command and operation, and the payload bytes
// masked in them: the job id (four bytes after the operation), or the date
// and the time (eight).
struct MaskedField {
    std::uint8_t command;
    std::uint8_t operation;
    // Index into the payload, where byte 0 is the operation: first 1 with count 4 covers bytes 1
    // to 4.
    std::size_t first;
    std::size_t count;
};
constexpr MaskedField kMasked[] = {
    {0, 0x00, 1, 4},   // job start: job id
    {0, 0x01, 1, 4},   // end job: job id
    {12, 0x09, 1, 8},  // date and time
};

// The empty check has to come before payload[0] is read. The result points into the static table;
// null means that every payload byte counts.
const MaskedField* MaskOf(const ZemviPacket& packet) {
    if (packet.type != 0 || packet.payload.empty()) return nullptr;
    for (const MaskedField& field : kMasked) {
        if (packet.command == field.command && packet.payload[0] == field.operation) return &field;
    }
    return nullptr;
}

using std::to_string;

StreamComparison Result(StreamComparison::Outcome outcome, std::string text, int unusable = -1) {
    return StreamComparison{.outcome = outcome, .text = std::move(text), .unusable = unusable};
}

StreamComparison Differ(const ZemviPacket& packet, const std::string& what) {
    return Result(StreamComparison::Outcome::kDifferent,
                  "differ at the packet at offset " + to_string(packet.offset) + " (ref " + to_string(packet.reference) + "): " + what);
}

// Empty when the packets are the same outside their masked field; `masked`
// counts the packets that had one.
std::optional<StreamComparison> Compare(const ZemviPacket& a, const ZemviPacket& b, int& masked) {
    // Equal payload sizes are settled here, so the loop below can index both payloads with one
    // bound.
    if (a.offset != b.offset || a.headerLength != b.headerLength || a.unit != b.unit || a.type != b.type ||
        a.command != b.command || a.reference != b.reference || a.dataLength != b.dataLength ||
        a.payload.size() != b.payload.size()) {
        return Differ(a, "header fields");
    }
    // Looking at `a` alone is enough: no mask covers byte 0, so a different operation in `b` still
    // fails in the loop.
    const MaskedField* mask = MaskOf(a);
    // A job start needs 1 + 4 = 5 payload bytes; with 4, the mask would hide a cut-off job id and
    // still count it.
    if (mask != nullptr && a.payload.size() < mask->first + mask->count) return Differ(a, "field too short");
    for (std::size_t i = 0; i < a.payload.size(); ++i) {
        if (mask != nullptr && i >= mask->first && i < mask->first + mask->count) continue;
        if (a.payload[i] != b.payload[i]) return Differ(a, "payload byte " + std::to_string(i));
    }
    if (a.data != b.data) return Differ(a, "data");
    if (mask != nullptr) ++masked;
    return std::nullopt;
}

}  // namespace

StreamComparison CompareZemviStreams(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    const std::span<const std::uint8_t> bytes[2] = {first, second};
    ZemviParseResult parsed[2];
    for (int i = 0; i < 2; ++i) {
        parsed[i] = ParseZemviStream(bytes[i]);
        // A parse that succeeds with no packets is unusable too. The first stream is judged first,
        // so index 0 is reported when both fail.
        if (!parsed[i].ok || parsed[i].packets.empty()) {
            return Result(StreamComparison::Outcome::kUnusable,
                          "no whole stream (" + parsed[i].error + " at " + to_string(parsed[i].errorOffset) + ")", i);
        }
    }
    if (bytes[0].size() != bytes[1].size() || parsed[0].packets.size() != parsed[1].packets.size()) {
        return Result(StreamComparison::Outcome::kDifferent,
                      "differ in length: " + to_string(bytes[0].size()) + " bytes in " + to_string(parsed[0].packets.size()) +
                          " packets, " + to_string(bytes[1].size()) + " bytes in " +
                          to_string(parsed[1].packets.size()) + " packets");
    }
    int masked = 0;
    for (std::size_t i = 0; i < parsed[0].packets.size(); ++i) {
        if (auto differs = Compare(parsed[0].packets[i], parsed[1].packets[i], masked)) return *differs;
    }
    // A job start and an end job at least: a stream without them proves little.
    if (masked < 2) {
        return Result(StreamComparison::Outcome::kDifferent,
                      "differ from a job: " + to_string(masked) + " job-id or date packets");
    }
    return Result(StreamComparison::Outcome::kSame, "same: " + to_string(parsed[0].packets.size()) + " packets, " +
                                                           to_string(bytes[0].size()) + " bytes, " +
                                                           to_string(masked) + " fields masked");
}
