// zemvi-dump FILE: one line per packet of a ZEMVI stream, read as it comes
// (- reads standard input); a malformed, truncated or empty stream ends the
// listing with the offset of its first bad byte and exit status 1.  With
// --planes, each sweep's decoded planes are summed up after the listing.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printer/ModuleHead.h"
#include "printer/PrinterModel.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

constexpr int kMalformed = 1;
constexpr int kUsageOrUnreadable = 2;  // also a listing that could not be written

constexpr const char* kUsage =
    "usage: zemvi-dump [--planes] FILE\n"
    "  lists the packets of the ZEMVI stream in FILE (- for standard input), one line each\n"
    "  --planes  then decodes each sweep's data as the printer does (orvelmod's model 2 head)\n"
    "            and prints per sweep and pen slot its data rows and the dots it fires\n";

// The decoded planes of every sweep of the stream in `name`.
int SummarisePlanes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    printer::PrinterModel model(printer::OrvelHead(2));
    const bool ran = model.Run(bytes);
    int number = 0;
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        std::printf("sweep %d: y %d direction %u raw-bytes %u coded-bytes %u", ++number, sweep.verticalPosition,
                    sweep.direction, sweep.rawBytes, sweep.codedBytes);
        for (const auto& [slot, rows] : sweep.rows) {
            const auto dots = sweep.dots.count(slot) != 0 ? sweep.dots.at(slot) : 0;
            std::printf(" [pen %d: %u rows, %llu dots]", slot, rows, static_cast<unsigned long long>(dots));
        }
        std::printf("\n");
    }
    if (!ran) {
        std::fprintf(stderr, "zemvi-dump: %s: the printer stops: %s\n", name.c_str(), model.Error().c_str());
        return kMalformed;
    }
    return std::fflush(stdout) == 0 ? 0 : kUsageOrUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : kUsageOrUnreadable;
    }
    const bool planes = argc == 3 && std::strcmp(argv[1], "--planes") == 0;
    if ((argc != 2 && !planes) || argv[argc - 1][0] == '\0') {
        std::fputs(kUsage, stderr);
        return kUsageOrUnreadable;
    }
    const std::string name = argv[argc - 1];
    const bool standardInput = name == "-";
    if (planes && standardInput) {
        std::fputs("zemvi-dump: --planes reads a file, not standard input\n", stderr);
        return kUsageOrUnreadable;
    }
    std::FILE* file = standardInput ? stdin : std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "zemvi-dump: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
        return kUsageOrUnreadable;
    }

    int readError = 0;
    ZemviPacketReader reader([&](std::uint8_t* into, std::size_t size) {
        const std::size_t got = std::fread(into, 1, size, file);
        if (got == 0 && std::ferror(file)) readError = errno;
        return got;
    });
    ZemviPacket packet;
    ZemviPacketReader::Status status;
    bool listed = true;
    while ((status = reader.Next(packet)) == ZemviPacketReader::Status::kPacket) {
        if (std::printf("%s\n", DescribePacket(packet).c_str()) < 0) {
            listed = false;
            break;
        }
    }
    if (!standardInput) std::fclose(file);

    // A listing cut short by a full disk or a closed pipe must not pass for a whole one.
    if (!listed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zemvi-dump: cannot write the listing: %s\n", std::strerror(errno));
        return kUsageOrUnreadable;
    }
    if (readError != 0) {
        std::fprintf(stderr, "zemvi-dump: cannot read %s: %s\n", name.c_str(), std::strerror(readError));
        return kUsageOrUnreadable;
    }
    if (status == ZemviPacketReader::Status::kMalformed) {
        std::fprintf(stderr, "zemvi-dump: %s: malformed stream at offset %zu: %s\n", name.c_str(),
                     reader.ErrorOffset(), reader.Error().c_str());
        return kMalformed;
    }
    if (reader.Offset() == 0) {
        std::fprintf(stderr, "zemvi-dump: %s: empty stream: no packets\n", name.c_str());
        return kMalformed;
    }
    return planes ? SummarisePlanes(name) : 0;
}
