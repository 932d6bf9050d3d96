// zemvi-streamcmp A B: whether two ZEMVI streams are the same job, byte for
// byte, apart from what differs from run to run: the job id of the job-start
// and end-job packets and the date and time packet.  Both must be whole
// streams and carry those packets at the same places.  Exit 0: the same;
// 1: different (the first difference is told); 2: unusable input.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/zemvi-streamcmp/StreamComparison.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zemvi-streamcmp A B\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes[2];
    for (int i = 0; i < 2; ++i) {
        if (!Read(argv[1 + i], bytes[i])) {
            std::fprintf(stderr, "zemvi-streamcmp: cannot read %s\n", argv[1 + i]);
            return 2;
        }
    }
    const StreamComparison compared = CompareZemviStreams(bytes[0], bytes[1]);
    if (compared.outcome == StreamComparison::Outcome::kUnusable) {
        std::fprintf(stderr, "zemvi-streamcmp: %s is %s\n", argv[1 + compared.unusable], compared.text.c_str());
        return 2;
    }
    std::printf("%s\n", compared.text.c_str());
    return compared.Same() ? 0 : 1;
}
