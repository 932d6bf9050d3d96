// zemvi-print: prints a ZEMVI stream the way the printer would, through the
// printer model, and writes each page's planes as PBM images and the page as
// a colour PNG, so a person can look at what the printer would put on paper.
// Each file is written under a temporary name in the folder and renamed once
// whole: a file or link already there is replaced, never written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "printer/StreamPrinter.h"
#include "tools/zemvi-render/PagePicture.h"

namespace {

constexpr const char* kUsage =
    "usage: zemvi-print [--module orvel|kestrin|dalmor] [--model N] [--scale N] STREAM -o DIR\n"
    "  prints STREAM (- for standard input) through the printer model and writes\n"
    "  DIR/page-P-pen-S.pbm, one image per page and pen slot, black where a dot\n"
    "  fired, and DIR/page-P.png, the page in colour, each pen in its ink\n"
    "  --module M   the module that wrote STREAM (default orvel)\n"
    "  --model N    the orvel printer model whose head prints (default 2)\n"
    "  --scale N    the colour picture N times smaller each way (default 1, full size)\n";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int Usage(const std::string& why) {
    std::fprintf(stderr, "zemvi-print: %s\n%s", why.c_str(), kUsage);
    return 2;
}

[[noreturn]] void FailOn(const std::string& what, const std::string& path, int error = errno) {
    throw Failure(what + " " + path + ": " + std::strerror(error));
}

// The whole stream, read once (standard input, a pipe or a FIFO has no
// second reading).
std::vector<std::uint8_t> ReadStream(const std::string& name) {
    const int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) FailOn("cannot read", name);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        throw Failure("cannot read " + name + ": it is a directory");
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (fd != STDIN_FILENO) close(fd);
            FailOn("cannot read", name, error);
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    if (fd != STDIN_FILENO) close(fd);
    return bytes;
}

// The temporary file being written, for a signal that ends the tool to remove.
char gTemporary[PATH_MAX + 32];

extern "C" void RemoveTemporaryAndDie(int signal) {
    if (gTemporary[0] != '\0') unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveTemporaryOnSignals() {
    // A file grown past its limit fails its write instead of ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal the tool was started ignoring stays ignored.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (std::signal(signal, RemoveTemporaryAndDie) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

// A file of the output folder: written to a temporary file created
// exclusively in the folder, which takes its name once every byte is
// written and closed.  Until then, and when anything fails, the name keeps
// what it held; the temporary file is removed.
class OutputFile {
public:
    OutputFile(const std::string& dir, std::string name) : target_(dir + "/" + std::move(name)) {
        std::string temporary = dir + "/.zemvi-print-XXXXXX";
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) FailOn("cannot create", target_);
        const mode_t mask = umask(0);
        umask(mask);
        file_ = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
        if (file_ == nullptr) {
            const int error = errno;
            close(fd);
            unlink(temporary.c_str());
            FailOn("cannot create", target_, error);
        }
        temporary_ = temporary;
        if (temporary.size() < sizeof gTemporary) std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    }
    ~OutputFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!temporary_.empty()) unlink(temporary_.c_str());
        gTemporary[0] = '\0';
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* File() const { return file_; }
    const std::string& Path() const { return target_; }

    void Write(const void* bytes, std::size_t size) {
        if (std::fwrite(bytes, 1, size, file_) != size) FailOn("cannot write", target_);
    }

    void Commit() {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::ferror(file) != 0) {
            std::fclose(file);
            FailOn("cannot write", target_, EIO);
        }
        if (std::fclose(file) != 0) FailOn("cannot write", target_);
        // rename replaces a link of that name, not the file it names.
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) FailOn("cannot create", target_);
        temporary_.clear();
        gTemporary[0] = '\0';
    }

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

void WritePbm(OutputFile& out, const printer::PrintedPlane& plane) {
    const std::string head = "P4\n" + std::to_string(plane.width) + " " + std::to_string(plane.height) + "\n";
    out.Write(head.data(), head.size());
    const auto rowBytes = static_cast<std::size_t>((plane.width + 7) / 8);
    std::vector<std::uint8_t> row(rowBytes);
    for (std::int32_t y = 0; y < plane.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::int32_t x = 0; x < plane.width; ++x) {
            if (plane.Fired(x, y) != 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.Write(row.data(), rowBytes);
    }
}

void MakeFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) FailOn("cannot create", dir);
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) FailOn("cannot use", dir);
    if (!S_ISDIR(info.st_mode)) throw Failure(dir + " is not a folder");
}

// The listing goes to standard output; a listing that cannot be written
// fails the run.
void Say(const std::string& line) {
    if (std::fputs(line.c_str(), stdout) < 0) FailOn("cannot write the listing to", "standard output");
}

int Print(const std::string& stream, const std::string& dir, const std::string& module, int model, int scale) {
    const std::vector<std::uint8_t> bytes = ReadStream(stream);
    printer::StreamPrinter printed(module, model);
    if (!printed.Run(bytes)) throw Failure(stream + ": the printer stops: " + printed.Error());
    if (printed.Pages().empty()) throw Failure(stream + ": the stream prints no page");
    MakeFolder(dir);
    int pageNumber = 0;
    for (const printer::PrintedPage& page : printed.Pages()) {
        const std::string prefix = "page-" + std::to_string(++pageNumber);
        Say("page " + std::to_string(pageNumber) + ": " + std::to_string(page.sweeps) +
            " sweeps, " + std::to_string(page.dotsOutsidePage) + " dots off the page\n");
        for (const auto& [slot, plane] : page.planes) {
            OutputFile out(dir, prefix + "-pen-" + std::to_string(slot) + ".pbm");
            WritePbm(out, plane);
            out.Commit();
            std::uint64_t dots = 0;
            for (std::uint8_t fired : plane.fired) dots += fired != 0;
            Say("  pen " + std::to_string(slot) + ": " + std::to_string(plane.width) + " x " +
                std::to_string(plane.height) + " at " + std::to_string(plane.xResolution) + " x " +
                std::to_string(plane.yResolution) + " dpi, " + std::to_string(dots) + " dots -> " + out.Path() + "\n");
        }
        const PagePicture picture(page, scale);
        OutputFile out(dir, prefix + ".png");
        std::string error;
        if (!picture.WritePng(out.File(), error)) throw Failure("cannot write " + out.Path() + ": " + error);
        out.Commit();
        Say("  colour picture: " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
            " -> " + out.Path() + "\n");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) FailOn("cannot write the listing to", "standard output");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string stream;
    std::string dir;
    int model = 2;
    int scale = 1;
    std::string module = "orvel";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const bool valued = arg == "-o" || arg == "--model" || arg == "--module" || arg == "--scale";
        if (valued && i + 1 >= argc) return Usage(arg + " needs a value");
        if (arg == "-o") {
            dir = argv[++i];
        } else if (arg == "--module") {
            module = argv[++i];
            if (!printer::StreamPrinter::Known(module)) return Usage("--module is orvel, kestrin or dalmor");
        } else if (arg == "--model" || arg == "--scale") {
            const std::string value = argv[++i];
            int number = 0;
            try {
                std::size_t used = 0;
                number = std::stoi(value, &used);
                if (used != value.size()) throw std::invalid_argument(value);
            } catch (const std::exception&) {
                return Usage(arg + " needs a number");
            }
            if (arg == "--model" && (number < 0 || number > 5)) return Usage("--model is 0 to 5");
            if (arg == "--scale" && (number < 1 || number > 64)) return Usage("--scale is 1 to 64");
            (arg == "--model" ? model : scale) = number;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Usage("unknown option " + arg);
        } else if (stream.empty()) {
            stream = arg;
        } else {
            return Usage("give one stream");
        }
    }
    if (stream.empty() || dir.empty()) return Usage("give a stream and -o DIR");
    RemoveTemporaryOnSignals();
    try {
        return Print(stream, dir, module, model, scale);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemvi-print: %s\n", e.what());
        return 1;
    }
}
