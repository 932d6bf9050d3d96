// zemvi-render end to end on Letter pages: a grey photograph (PGM), a colour
// photograph (PPM) and a text page (PBM) through each module at its own
// resolution (and the photo-pen module's colour also on photo media).  Each
// run's time comes with the floor measured in the same run: reading the same
// image file and writing an output of the same size as the stream, nothing
// else, so the ratio says what the tool costs beyond moving its bytes.
// Times are CPU seconds (user and system) of the tool's process and of the
// floor, medians of the rounds, taken in turn so both see the same machine.
//
// bench_render [rounds] [--only TEXT] [--keep DIR]: the images are made in a
// temporary directory (or DIR, kept for the next run) beside nothing else.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Tones that change smoothly with a little grain, as a photograph's do.
std::uint8_t PhotoSample(int x, int y, int channel) {
    const std::uint32_t noise =
        (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u ^ std::uint32_t(channel) * 97u) >> 27;
    const int tone = (x / 3 * (3 + channel) + y / 3 * (5 - channel) + int(noise)) % 512;
    return static_cast<std::uint8_t>(tone < 256 ? tone : 511 - tone);
}

void WriteImage(const std::string& path, int dpi, char kind) {
    if (fs::exists(path)) return;
    const int width = static_cast<int>(8.5 * dpi), height = 11 * dpi;
    const int channels = kind == '6' ? 3 : 1;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    std::fprintf(file, "P%c\n%d %d\n%s", kind, width, height, kind == '4' ? "" : "255\n");
    std::vector<std::uint8_t> row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        if (kind == '4') {
            // Lines of text-like bars.
            for (int b = 0; b < (width + 7) / 8; ++b) {
                const bool ink = y % (dpi / 6) < dpi / 12 && (b * 8 / (dpi / 10)) % 5 < 4;
                row.push_back(ink ? static_cast<std::uint8_t>(0xFF ^ PhotoSample(b, y, 0)) : 0);
            }
        } else {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) row.push_back(PhotoSample(x, y, c));
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

// CPU seconds the tool took for one run; the stream's size in `streamBytes`.
double RunTool(const std::vector<std::string>& args, const std::string& output, std::uintmax_t& streamBytes) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start the tool");
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the tool failed: " + args[args.size() - 3]);
    streamBytes = fs::file_size(output);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// CPU seconds to read `input` and write `bytes` to `output`, in the tool's
// block sizes.
double Floor(const std::string& input, const std::string& output, std::uintmax_t bytes) {
    std::vector<std::uint8_t> block(1 << 16, 0);
    const double start = ProcessSeconds();
    std::FILE* in = std::fopen(input.c_str(), "rb");
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (in == nullptr || out == nullptr) throw std::runtime_error("cannot open the floor's files");
    std::uint8_t sum = 0;
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), in)) sum ^= block[got / 2];
    for (std::uintmax_t left = bytes; left > 0;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        block[0] = sum;
        std::fwrite(block.data(), 1, size, out);
        left -= size;
    }
    std::fclose(in);
    std::fclose(out);
    return ProcessSeconds() - start;
}

std::string ToolPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find the benchmark's own path");
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/')) + "/zemvi-render";
}

struct Case {
    const char* module;
    int dpi;
    char kind;  // netpbm raw kind: 4 PBM, 5 PGM, 6 PPM
    int media;
};

}  // namespace

int main(int argc, char** argv) try {
    int rounds = 5;
    std::string only, keep;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--only") == 0 && a + 1 < argc) {
            only = argv[++a];
        } else if (std::strcmp(argv[a], "--keep") == 0 && a + 1 < argc) {
            keep = argv[++a];
        } else {
            rounds = std::max(1, std::atoi(argv[a]));
        }
    }
    std::string dir = keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "bench-render-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
    }
    fs::create_directories(dir);
    const std::string tool = ToolPath();
    const Case cases[] = {{"orvel", 1200, '5', 0},   {"orvel", 1200, '6', 0},   {"orvel", 1200, '4', 0},
                          {"kestrin", 600, '5', 0},  {"kestrin", 600, '6', 0},  {"kestrin", 600, '4', 0},
                          {"dalmor", 600, '5', 0},   {"dalmor", 600, '6', 0},   {"dalmor", 600, '6', 3},
                          {"dalmor", 600, '4', 0}};
    std::printf("zemvi-render, Letter, median of %d runs; floor: read the image, write the stream's size\n", rounds);
    std::printf("%-34s %9s %9s %9s %9s %8s\n", "page", "image MB", "stream MB", "tool s", "floor s", "ratio");
    for (const Case& c : cases) {
        const char* kindName = c.kind == '4' ? "PBM" : c.kind == '5' ? "PGM" : "PPM";
        const std::string name = std::string(c.module) + " " + std::to_string(c.dpi) + " dpi " + kindName +
                                 (c.media != 0 ? " media " + std::to_string(c.media) : std::string());
        if (name.find(only) == std::string::npos) continue;
        const std::string image = dir + "/letter" + std::to_string(c.dpi) + "." +
                                  (c.kind == '4' ? "pbm" : c.kind == '5' ? "pgm" : "ppm");
        WriteImage(image, c.dpi, c.kind);
        const std::string output = dir + "/out.zemvi", floorOutput = dir + "/floor.out";
        const std::vector<std::string> args = {tool, "--module", c.module, "--media", std::to_string(c.media),
                                               image, "-o", output};
        std::vector<double> toolTimes, floorTimes;
        std::uintmax_t streamBytes = 0;
        for (int r = 0; r < rounds; ++r) {
            toolTimes.push_back(RunTool(args, output, streamBytes));
            floorTimes.push_back(Floor(image, floorOutput, streamBytes));
        }
        const double toolSeconds = Median(toolTimes), floorSeconds = Median(floorTimes);
        std::printf("%-34s %9.1f %9.1f %9.3f %9.3f %8.2f\n", name.c_str(),
                    static_cast<double>(fs::file_size(image)) / 1e6, static_cast<double>(streamBytes) / 1e6,
                    toolSeconds, floorSeconds, toolSeconds / floorSeconds);
        std::fflush(stdout);
        fs::remove(output);
        fs::remove(floorOutput);
    }
    if (keep.empty()) fs::remove_all(dir);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_render: %s\n", e.what());
    return 1;
}
