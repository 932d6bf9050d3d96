// zemvi-dump FILE: one line per packet of a ZEMVI stream, read as it comes
// (- reads standard input); a malformed, truncated or empty stream ends the
// listing with the offset of its first bad byte and exit status 1.  With
// --planes, each sweep's decoded planes are summed up after the listing, from
// the same one read of the input.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "printer/StreamPrinter.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

constexpr int kMalformed = 1;
constexpr int kUsageOrUnreadable = 2;  // also a listing that could not be written

constexpr const char* kUsage =
    "usage: zemvi-dump [--planes [--module orvel|kestrin|dalmor] [--model N]] FILE\n"
    "  lists the packets of the ZEMVI stream in FILE (- for standard input), one line each\n"
    "  --planes    then decodes each sweep's data as the printer does and prints per\n"
    "              sweep and pen slot its data rows and the dots it fires\n"
    "  --module M  the module that wrote FILE, whose printer's head prints (default orvel)\n"
    "  --model N   the orvel printer model whose head prints (default 2)\n";

struct Options {
    bool planes = false;
    std::string module = "orvel";
    int model = 2;
    std::string name;
};

// False on anything but the options above and one file.
bool ParseOptions(int argc, char** argv, Options& options) {
    bool moduleGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--planes") {
            options.planes = true;
        } else if (arg == "--module" && i + 1 < argc) {
            options.module = argv[++i];
            moduleGiven = true;
            if (!printer::StreamPrinter::Known(options.module)) return false;
        } else if (arg == "--model" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value.size() != 1 || value[0] < '0' || value[0] > '5') return false;
            options.model = value[0] - '0';
            moduleGiven = true;
        } else if (arg.empty() || (arg[0] == '-' && arg != "-") || !options.name.empty()) {
            return false;
        } else {
            options.name = arg;
        }
    }
    return !options.name.empty() && (options.planes || !moduleGiven);
}

// The decoded planes of every sweep of `bytes`.
int SummarisePlanes(const Options& options, const std::vector<std::uint8_t>& bytes) {
    printer::StreamPrinter printed(options.module, options.model);
    const bool ran = printed.Run(bytes);
    int number = 0;
    for (const printer::AnnouncedSweep& sweep : printed.Sweeps()) {
        std::printf("sweep %d: y %d direction %u raw-bytes %u coded-bytes %u", ++number, sweep.verticalPosition,
                    sweep.direction, sweep.rawBytes, sweep.codedBytes);
        for (const auto& [slot, rows] : sweep.rows) {
            const auto dots = sweep.dots.count(slot) != 0 ? sweep.dots.at(slot) : 0;
            std::printf(" [pen %d: %u rows, %llu dots]", slot, rows, static_cast<unsigned long long>(dots));
        }
        std::printf("\n");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zemvi-dump: cannot write the listing: %s\n", std::strerror(errno));
        return kUsageOrUnreadable;
    }
    if (!ran) {
        std::fprintf(stderr, "zemvi-dump: %s: the %s printer stops: %s\n", options.name.c_str(),
                     options.module.c_str(), printed.Error().c_str());
        return kMalformed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : kUsageOrUnreadable;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kUsageOrUnreadable;
    }
    const std::string& name = options.name;
    const bool standardInput = name == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "zemvi-dump: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
        return kUsageOrUnreadable;
    }

    int readError = 0;
    std::vector<std::uint8_t> stream;
    ZemviPacketReader reader([&](std::uint8_t* into, std::size_t size) {
        const std::size_t got = std::fread(into, 1, size, file);
        if (got == 0 && std::ferror(file)) readError = errno;
        // The planes need the whole stream: kept as it is read, so the
        // input is read once (a pipe or a FIFO has no second reading).
        if (options.planes) stream.insert(stream.end(), into, into + got);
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
    return options.planes ? SummarisePlanes(options, stream) : 0;
}
