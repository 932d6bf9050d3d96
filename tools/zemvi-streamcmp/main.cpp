// zemvi-streamcmp A B: whether two ZEMVI streams are the same job, byte for
// byte, apart from what differs from run to run: the job id of the job-start
// and end-job packets and the date and time packet.  Both must be whole
// streams and carry those packets at the same places.  Exit 0: the same;
// 1: different (the first difference is told); 2: unusable input.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

// Command packets (type 0) by command and operation, and the payload bytes
// masked in them: the job id (four bytes after the operation), or the date
// and the time (eight).
struct MaskedField {
    std::uint8_t command;
    std::uint8_t operation;
    std::size_t first;
    std::size_t count;
};
constexpr MaskedField kMasked[] = {
    {0, 0x00, 1, 4},   // job start: job id
    {0, 0x01, 1, 4},   // end job: job id
    {12, 0x09, 1, 8},  // date and time
};

const MaskedField* MaskOf(const ZemviPacket& packet) {
    if (packet.type != 0 || packet.payload.empty()) return nullptr;
    for (const MaskedField& field : kMasked) {
        if (packet.command == field.command && packet.payload[0] == field.operation) return &field;
    }
    return nullptr;
}

bool Read(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

int Differ(const ZemviPacket& packet, const std::string& what) {
    std::printf("differ at the packet at offset %zu (ref %u): %s\n", packet.offset, packet.reference, what.c_str());
    return 1;
}

int Compare(const ZemviPacket& a, const ZemviPacket& b, int& masked) {
    if (a.offset != b.offset || a.headerLength != b.headerLength || a.unit != b.unit || a.type != b.type ||
        a.command != b.command || a.reference != b.reference || a.dataLength != b.dataLength ||
        a.payload.size() != b.payload.size()) {
        return Differ(a, "header fields");
    }
    const MaskedField* mask = MaskOf(a);
    if (mask != nullptr && a.payload.size() < mask->first + mask->count) return Differ(a, "field too short");
    for (std::size_t i = 0; i < a.payload.size(); ++i) {
        if (mask != nullptr && i >= mask->first && i < mask->first + mask->count) continue;
        if (a.payload[i] != b.payload[i]) return Differ(a, "payload byte " + std::to_string(i));
    }
    if (a.data != b.data) return Differ(a, "data");
    if (mask != nullptr) ++masked;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zemvi-streamcmp A B\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes[2];
    ZemviParseResult parsed[2];
    for (int i = 0; i < 2; ++i) {
        if (!Read(argv[1 + i], bytes[i])) {
            std::fprintf(stderr, "zemvi-streamcmp: cannot read %s\n", argv[1 + i]);
            return 2;
        }
        parsed[i] = ParseZemviStream(bytes[i]);
        if (!parsed[i].ok || parsed[i].packets.empty()) {
            std::fprintf(stderr, "zemvi-streamcmp: %s is no whole stream (%s at %zu)\n", argv[1 + i],
                         parsed[i].error.c_str(), parsed[i].errorOffset);
            return 2;
        }
    }
    if (bytes[0].size() != bytes[1].size() || parsed[0].packets.size() != parsed[1].packets.size()) {
        std::printf("differ in length: %zu bytes in %zu packets, %zu bytes in %zu packets\n", bytes[0].size(),
                    parsed[0].packets.size(), bytes[1].size(), parsed[1].packets.size());
        return 1;
    }
    int masked = 0;
    for (std::size_t i = 0; i < parsed[0].packets.size(); ++i) {
        if (Compare(parsed[0].packets[i], parsed[1].packets[i], masked) != 0) return 1;
    }
    // A job start and an end job at least: a stream without them proves little.
    if (masked < 2) {
        std::printf("differ from a job: %d job-id or date packets\n", masked);
        return 1;
    }
    std::printf("same: %zu packets, %zu bytes, %d fields masked\n", parsed[0].packets.size(), bytes[0].size(), masked);
    return 0;
}
