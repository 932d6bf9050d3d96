// zemvi-render: the rendering host on this platform.  Loads a render module,
// feeds it pages from netpbm images (or the built-in sample page) band by
// band, and writes the ZEMVI stream it produces to a file.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/zemvi-image/ZemviImage.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CRenderModuleBase.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/JobSettings.h"

namespace {

constexpr const char* kUsage =
    "usage: zemvi-render [--module orvel|kestrin|dalmor] [--dpi N] [--paper letter|legal|a4]\n"
    "                    [--media N] [--quality N] [--band-rows N] (--sample | IMAGE...) -o FILE\n"
    "  IMAGE        a PBM, PGM or PPM file; each image is one page\n"
    "  --sample     render the built-in sample page\n"
    "  --dpi N      raster resolution, 75 to 2400 (default 600)\n"
    "  --paper P    paper size (default letter)\n"
    "  --media N    media code (default 0)\n"
    "  --quality N  print-quality setting 0 to 5 (default 1, normal)\n"
    "  --band-rows N  rows per band (default 64)\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string module = "orvel";
    int dpi = 600;
    double paperWidth = 8.5;
    double paperHeight = 11.0;
    int media = 0;
    int quality = 1;
    int bandRows = 64;
    bool sample = false;
    std::vector<std::string> images;
    std::string output;
};

int IntArgument(const std::string& option, const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        throw UsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + text + "'");
    }
    return static_cast<int>(value);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--module") {
            options.module = value();
            if (options.module != "orvel" && options.module != "kestrin" && options.module != "dalmor") {
                throw UsageError("unknown module '" + options.module + "' (orvel, kestrin or dalmor)");
            }
        } else if (arg == "--dpi") {
            options.dpi = IntArgument(arg, value(), 75, 2400);
        } else if (arg == "--paper") {
            const std::string paper = value();
            if (paper == "letter") {
                options.paperWidth = 8.5, options.paperHeight = 11.0;
            } else if (paper == "legal") {
                options.paperWidth = 8.5, options.paperHeight = 14.0;
            } else if (paper == "a4") {
                options.paperWidth = 210 / 25.4, options.paperHeight = 297 / 25.4;
            } else {
                throw UsageError("unknown paper '" + paper + "' (letter, legal or a4)");
            }
        } else if (arg == "--media") {
            options.media = IntArgument(arg, value(), 0, 255);
        } else if (arg == "--quality") {
            options.quality = IntArgument(arg, value(), 0, 5);
        } else if (arg == "--band-rows") {
            options.bandRows = IntArgument(arg, value(), 1, 65536);
        } else if (arg == "--sample") {
            options.sample = true;
        } else if (arg == "-o") {
            options.output = value();
        } else if (arg == "-h" || arg == "--help") {
            throw UsageError("");
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "'");
        } else {
            options.images.push_back(arg);
        }
    }
    if (options.output.empty()) throw UsageError("no output file (-o FILE)");
    if (options.sample == !options.images.empty()) throw UsageError("give either --sample or image files");
    return options;
}

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find the tool's own path");
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

// The loaded module library, closed last.
class ModuleLibrary {
public:
    explicit ModuleLibrary(const std::string& name) {
        const std::string path = ExecutableDirectory() + "/../lib/" + name + "mod.so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
        void* symbol = dlsym(handle_, kRenderModuleFactoryName);
        if (symbol == nullptr) {
            dlclose(handle_);
            throw std::runtime_error(path + " has no " + kRenderModuleFactoryName);
        }
        factory_ = reinterpret_cast<RenderModuleFactory>(symbol);
    }
    ~ModuleLibrary() { dlclose(handle_); }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    RenderModuleFactory Factory() const { return factory_; }

private:
    void* handle_ = nullptr;
    RenderModuleFactory factory_ = nullptr;
};

// The render module object, released however rendering ends.
class RenderModule {
public:
    explicit RenderModule(RenderModuleFactory factory) : base_(factory()) {
        if (base_ == nullptr) throw std::runtime_error("the render module could not be created");
        api_ = RenderApiOf(base_);
    }
    ~RenderModule() {
        api_->Detach();
        api_->Release();
    }
    RenderModule(const RenderModule&) = delete;
    RenderModule& operator=(const RenderModule&) = delete;
    CRenderApi* operator->() const { return api_; }

private:
    CRenderModuleBase* base_;
    CRenderApi* api_ = nullptr;
};

void Check(win::HRESULT result, const char* operation) {
    if (result != win::S_OK) {
        char text[96];
        std::snprintf(text, sizeof text, "%s failed with 0x%08X", operation, static_cast<unsigned>(result));
        throw std::runtime_error(text);
    }
}

// The pages are read and halftoned before the module sees any of them, so a
// bad image stops the run before any output exists.
std::vector<std::unique_ptr<PageRasterSource>> LoadPages(const Options& options) {
    std::vector<Image> images;
    if (options.sample) {
        images.push_back(SamplePage(options.dpi, options.paperWidth, options.paperHeight));
    } else {
        for (const std::string& path : options.images) images.push_back(ReadNetpbm(path));
    }
    std::vector<std::unique_ptr<PageRasterSource>> pages;
    for (const Image& image : images) {
        pages.push_back(std::make_unique<PageRasterSource>(Halftone(image), image.height, options.dpi));
    }
    return pages;
}

void RenderJob(const Options& options, const std::vector<std::unique_ptr<PageRasterSource>>& pages,
               COutputStream& stream) {
    HostProperties properties;
    properties.ints[HostProperty::Media] = options.media;
    properties.enums[HostProperty::PrintQuality] = options.quality;
    properties.floats[HostProperty::PaperWidth] = static_cast<float>(options.paperWidth);
    properties.floats[HostProperty::PaperHeight] = static_cast<float>(options.paperHeight);
    properties.enums[HostProperty::PlaneLayout] = 2;
    JobSettings settings;

    ModuleLibrary library(options.module);
    RenderModule module(library.Factory());
    Check(module->SetHost(&properties, &stream), "SetHost");
    for (const std::unique_ptr<PageRasterSource>& source : pages) {
        PageRasterSource& page = *source;
        Check(module->Attach(&settings, &page), "Attach");
        if (source == pages.front()) Check(module->StartJob(), "StartJob");
        Check(module->StartPage(), "StartPage");
        for (int row = 0; row < page.Height(); row += options.bandRows) {
            const int rows = std::min(options.bandRows, page.Height() - row);
            page.SelectBand(row, rows);
            Check(module->RenderBand(row + rows >= page.Height()), "RenderBand");
        }
        Check(module->EndPage(), "EndPage");
    }
    Check(module->EndJob(), "EndJob");
}

// A job that failed because its output could not be written says so, rather
// than how the module reported the loss.
void Render(const Options& options, const std::vector<std::unique_ptr<PageRasterSource>>& pages, std::FILE* file) {
    FileOutputStream stream(file);
    try {
        RenderJob(options, pages, stream);
    } catch (...) {
        if (!stream.Error().empty()) throw std::runtime_error(stream.Error());
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        if (e.what()[0] != '\0') std::fprintf(stderr, "zemvi-render: %s\n", e.what());
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The stream goes to a file beside the output and takes its name only
    // when the whole job was written.
    const std::string partial = options.output + ".partial";
    std::FILE* file = nullptr;
    try {
        std::vector<std::unique_ptr<PageRasterSource>> pages = LoadPages(options);
        file = std::fopen(partial.c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot create " + partial + ": " + std::strerror(errno));
        Render(options, pages, file);
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!closed) throw std::runtime_error("cannot write " + partial + ": " + std::strerror(errno));
        if (std::rename(partial.c_str(), options.output.c_str()) != 0) {
            throw std::runtime_error("cannot create " + options.output + ": " + std::strerror(errno));
        }
        return 0;
    } catch (const CZeltException& e) {
        std::fprintf(stderr, "zemvi-render: the render module refused the job (error %u)\n", e.GetErrorCode());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemvi-render: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zemvi-render: the render module failed\n");
    }
    if (file != nullptr) std::fclose(file);
    std::remove(partial.c_str());
    return 1;
}
