// zemvi-dump FILE: one line per packet of a ZEMVI stream; a malformed stream
// ends the listing with the offset of its first bad byte and exit status 1.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

constexpr int kMalformed = 1;
constexpr int kUsageOrUnreadable = 2;  // also a listing that could not be written

bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes, std::string& why) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    if (failed) why = std::strerror(errno);
    std::fclose(file);
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: zemvi-dump FILE\n");
        return kUsageOrUnreadable;
    }
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadFile(argv[1], bytes, why)) {
        std::fprintf(stderr, "zemvi-dump: cannot read %s: %s\n", argv[1], why.c_str());
        return kUsageOrUnreadable;
    }

    const ZemviParseResult result = ParseZemviStream(bytes);
    for (const ZemviPacket& packet : result.packets) std::printf("%s\n", DescribePacket(packet).c_str());
    // A listing cut short by a full disk or a closed pipe must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zemvi-dump: cannot write the listing: %s\n", std::strerror(errno));
        return kUsageOrUnreadable;
    }
    if (!result.ok) {
        std::fprintf(stderr, "zemvi-dump: %s: malformed stream at offset %zu: %s\n", argv[1], result.errorOffset,
                     result.error.c_str());
        return kMalformed;
    }
    return 0;
}
