// zeltui-dump [--resources] FILE: lists a resource library's dialogs with
// their controls, its bitmaps, icons, manifest and version; --resources lists
// only the resource tree, one "type name language size" line each.  A file
// that is not a readable 64-bit DLL gives exit status 1.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zeltui-dump/PeImage.h"
#include "tools/zeltui-dump/ResourceListing.h"

namespace {

constexpr int kUnreadableImage = 1;
constexpr int kUsageOrIo = 2;

// The file's bytes, or why they could not be read: a directory, or a read
// that failed part way, is an error like a missing file.
std::string ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) return "it is a directory";
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::strerror(errno);
    std::uint8_t block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    return failed ? std::strerror(error) : "";
}

}  // namespace

int main(int argc, char** argv) {
    const bool treeOnly = argc == 3 && std::strcmp(argv[1], "--resources") == 0;
    if (!(argc == 2 || treeOnly) || argv[argc - 1][0] == '\0') {
        std::fprintf(stderr, "usage: zeltui-dump [--resources] FILE\n");
        return kUsageOrIo;
    }
    const char* path = argv[argc - 1];
    std::vector<std::uint8_t> bytes;
    if (const std::string failure = ReadWholeFile(path, bytes); !failure.empty()) {
        std::fprintf(stderr, "zeltui-dump: cannot read %s: %s\n", path, failure.c_str());
        return kUsageOrIo;
    }

    std::string error;
    const std::optional<PeImage> image = PeImage::Parse(bytes, error);
    if (!image) {
        std::fprintf(stderr, "zeltui-dump: %s: %s\n", path, error.c_str());
        return kUnreadableImage;
    }
    const std::string listing = treeOnly ? ListResources(*image) : DescribeImage(*image);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    // A listing cut short by a full disk or a closed pipe must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zeltui-dump: cannot write the listing: %s\n", std::strerror(errno));
        return kUsageOrIo;
    }
    return 0;
}
