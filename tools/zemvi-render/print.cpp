// zemvi-print: prints a ZEMVI stream the way the printer would, through the
// printer model, and writes each page's planes as PBM images, so a person
// can look at what the printer would put on paper.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"
#include "printer/PrinterModel.h"

namespace {

constexpr const char* kUsage =
    "usage: zemvi-print [--module orvel|kestrin|dalmor] [--model N] STREAM -o DIR\n"
    "  prints STREAM through the printer model and writes DIR/page-P-pen-S.pbm,\n"
    "  one image per page and pen slot, black where a dot fired\n"
    "  --module M   the module that wrote STREAM (default orvel)\n"
    "  --model N    the orvel printer model whose head prints (default 2)\n";

int Usage(const std::string& why) {
    std::cerr << "zemvi-print: " << why << "\n" << kUsage;
    return 2;
}

bool WritePbm(const std::filesystem::path& path, const printer::PrintedPlane& plane) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << plane.width << " " << plane.height << "\n";
    const auto rowBytes = static_cast<std::size_t>((plane.width + 7) / 8);
    std::vector<char> row(rowBytes);
    for (std::int32_t y = 0; y < plane.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::int32_t x = 0; x < plane.width; ++x) {
            if (plane.Fired(x, y) != 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        out.write(row.data(), static_cast<std::streamsize>(rowBytes));
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string stream;
    std::string dir;
    int model = 2;
    std::string module = "orvel";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if ((arg == "-o" || arg == "--model" || arg == "--module") && i + 1 >= argc) return Usage(arg + " needs a value");
        if (arg == "-o") {
            dir = argv[++i];
        } else if (arg == "--module") {
            module = argv[++i];
            if (module != "orvel" && module != "kestrin" && module != "dalmor") {
                return Usage("--module is orvel, kestrin or dalmor");
            }
        } else if (arg == "--model") {
            try {
                model = std::stoi(argv[++i]);
            } catch (...) {
                return Usage("--model needs a number");
            }
            if (model < 0 || model > 5) return Usage("--model is 0 to 5");
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Usage("unknown option " + arg);
        } else if (stream.empty()) {
            stream = arg;
        } else {
            return Usage("give one stream");
        }
    }
    if (stream.empty() || dir.empty()) return Usage("give a stream and -o DIR");

    std::ifstream in(stream, std::ios::binary);
    if (!in) {
        std::cerr << "zemvi-print: cannot read " << stream << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The three-pen printer reads its own sweep command and sweep data.
    std::vector<printer::PrintedPage> pages;
    std::string stopped;
    if (module == "dalmor") {
        printer::DalmorPrinterModel printerModel(printer::DalmorHead());
        if (printerModel.Run(bytes)) pages = printerModel.Pages();
        stopped = printerModel.Error();
    } else {
        printer::PrinterModel printerModel(module == "kestrin" ? printer::KestrinHead() : printer::OrvelHead(model));
        if (printerModel.Run(bytes)) pages = printerModel.Pages();
        stopped = printerModel.Error();
    }
    if (!stopped.empty()) {
        std::cerr << "zemvi-print: " << stream << ": the printer stops: " << stopped << "\n";
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::cerr << "zemvi-print: cannot create " << dir << ": " << error.message() << "\n";
        return 1;
    }
    int pageNumber = 0;
    for (const printer::PrintedPage& page : pages) {
        ++pageNumber;
        std::cout << "page " << pageNumber << ": " << page.sweeps << " sweeps, " << page.dotsOutsidePage
                  << " dots off the page\n";
        for (const auto& [slot, plane] : page.planes) {
            const std::filesystem::path path =
                std::filesystem::path(dir) / ("page-" + std::to_string(pageNumber) + "-pen-" + std::to_string(slot) + ".pbm");
            std::uint64_t dots = 0;
            for (std::uint8_t fired : plane.fired) dots += fired != 0;
            if (!WritePbm(path, plane)) {
                std::cerr << "zemvi-print: cannot write " << path.string() << "\n";
                return 1;
            }
            std::cout << "  pen " << slot << ": " << plane.width << " x " << plane.height << " at " << plane.xResolution
                      << " x " << plane.yResolution << " dpi, " << dots << " dots -> " << path.string() << "\n";
        }
    }
    return 0;
}
