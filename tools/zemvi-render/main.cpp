// zemvi-render: the rendering host on this platform.  Loads a render module,
// feeds it pages from netpbm images (or the built-in sample page) band by
// band, and writes the ZEMVI stream it produces to a file, a device or a pipe.

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foreign_exceptions.h"
#include "tools/zemvi-image/ZemviImage.h"
#include "tools/zemvi-render/ModuleLibrary.h"
#include "tools/zemvi-render/Output.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CRenderModuleBase.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/JobSettings.h"
#include "zemvi_encap/PageDots.h"
#include "zemvi_encap/ZemviPackets.h"

namespace {

constexpr const char* kUsage =
    "usage: zemvi-render [--module orvel|kestrin|dalmor] [--dpi N|HxV] [--paper letter|legal|a4|WxH(in|mm)]\n"
    "                    [--media N] [--quality N] [--band-rows N] (--sample | IMAGE...) -o FILE\n"
    "  IMAGE        a PBM, PGM or PPM file; each image is one page, and a file\n"
    "               of several images (one after another) gives several pages\n"
    "               (colour pages of dalmor print black and colour, on photo\n"
    "               media 3 and 5 also light photo inks)\n"
    "  -o FILE      the ZEMVI stream; - is standard output\n"
    "  --sample     render the built-in sample page\n"
    "  --dpi N|HxV  raster resolution, 75 to 2400, the same both ways or across\n"
    "               by down (default: the resolution the print mode of the\n"
    "               module, quality and media takes)\n"
    "  --paper P    paper size: letter (the default), legal, a4, or width x height\n"
    "               in inches or millimetres, such as 8.5x14in or 210x297mm; an\n"
    "               image larger than the part of it the printer prints whole\n"
    "               is refused, with that part's size in pixels\n"
    "  --media N    media code (default 0)\n"
    "  --quality N  print-quality setting 0 to 5 (default 1, normal)\n"
    "  --band-rows N  rows per band (default 64)\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct HelpAsked {};

struct Options {
    std::string module = "orvel";
    Resolution dpi;  // the module's own until given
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

// The largest paper side the module takes: the load page gives the page's
// size in 1/2400 inch in 32 bits.
constexpr double kMaxPaperInches = static_cast<double>(zemvi::kMaxIn2400) / 2400;

// "letter", "legal", "a4", or "WxH" with "in" or "mm" after it.
std::pair<double, double> PaperArgument(const std::string& paper) {
    if (paper == "letter") return {8.5, 11.0};
    if (paper == "legal") return {8.5, 14.0};
    if (paper == "a4") return {210 / 25.4, 297 / 25.4};
    const UsageError unknown("--paper takes letter, legal, a4 or a size in inches or millimetres such as 8.5x14in "
                             "or 210x297mm, not '" + paper + "'");
    const bool inches = paper.ends_with("in");
    if (!inches && !paper.ends_with("mm")) throw unknown;
    const std::string size = paper.substr(0, paper.size() - 2);
    const std::size_t by = size.find('x');
    if (by == std::string::npos) throw unknown;
    double sides[2] = {};
    const std::string texts[2] = {size.substr(0, by), size.substr(by + 1)};
    for (int i = 0; i < 2; ++i) {
        const char* text = texts[i].c_str();
        char* end = nullptr;
        sides[i] = std::strtod(text, &end);
        if (end == text || *end != '\0' || std::isspace(static_cast<unsigned char>(*text))) throw unknown;
    }
    for (double& side : sides) {
        if (!inches) side /= 25.4;
        if (!std::isfinite(side)) throw UsageError("--paper '" + paper + "' is not a finite size");
        if (side < 0) throw UsageError("--paper '" + paper + "' has a negative side");
        if (side == 0) throw UsageError("--paper '" + paper + "' has a side of zero");
        if (zemvi::PropertyInches(side) > kMaxPaperInches) {
            throw UsageError("--paper '" + paper + "' is larger than the module takes (" +
                             std::to_string(static_cast<long>(kMaxPaperInches)) + " inches a side at most)");
        }
    }
    return {sides[0], sides[1]};
}

// "N" or "HxV".
Resolution ResolutionArgument(const std::string& option, const char* text) {
    const std::string value = text;
    const std::size_t by = value.find('x');
    if (by == std::string::npos) {
        const int dpi = IntArgument(option, text, 75, 2400);
        return {dpi, dpi};
    }
    return {IntArgument(option, value.substr(0, by).c_str(), 75, 2400),
            IntArgument(option, value.substr(by + 1).c_str(), 75, 2400)};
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
            options.dpi = ResolutionArgument(arg, value());
        } else if (arg == "--paper") {
            std::tie(options.paperWidth, options.paperHeight) = PaperArgument(value());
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
            throw HelpAsked{};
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

// The render interface as this host calls it: what an operation throws comes
// out in this tool's own exception model, whatever the module's compiler.
class RenderCalls {
public:
    explicit RenderCalls(CRenderApi* api) : api_(api) {}
    win::HRESULT SetHost(CHostProperties* properties, COutputStream* stream) {
        return win::CallForeign([&] { return api_->SetHost(properties, stream); });
    }
    win::HRESULT Attach(JobSettings* settings, CRasterSource* source) {
        return win::CallForeign([&] { return api_->Attach(settings, source); });
    }
    win::HRESULT StartJob() { return win::CallForeign([&] { return api_->StartJob(); }); }
    win::HRESULT StartPage() { return win::CallForeign([&] { return api_->StartPage(); }); }
    win::HRESULT RenderBand(bool last) { return win::CallForeign([&] { return api_->RenderBand(last); }); }
    win::HRESULT EndPage() { return win::CallForeign([&] { return api_->EndPage(); }); }
    win::HRESULT EndJob() { return win::CallForeign([&] { return api_->EndJob(); }); }
    void Detach() { win::CallForeign([&] { api_->Detach(); }); }
    win::HRESULT Release() { return win::CallForeign([&] { return api_->Release(); }); }

private:
    CRenderApi* api_;
};

// The render module object, released however rendering ends.
class RenderModule {
public:
    explicit RenderModule(RenderModuleFactory factory) : base_(factory()), calls_(RenderApiOf(base_)) {
        if (base_ == nullptr) throw std::runtime_error("the render module could not be created");
    }
    ~RenderModule() {
        try {
            calls_.Detach();
            calls_.Release();
        } catch (...) {
        }
    }
    RenderModule(const RenderModule&) = delete;
    RenderModule& operator=(const RenderModule&) = delete;
    RenderCalls* operator->() { return &calls_; }

private:
    CRenderModuleBase* base_;
    RenderCalls calls_;
};

void Check(win::HRESULT result, const char* operation) {
    if (result != win::S_OK) {
        char text[96];
        std::snprintf(text, sizeof text, "%s failed with 0x%08X", operation, static_cast<unsigned>(result));
        throw std::runtime_error(text);
    }
}

// Images in regular files are checked (each header, and a raster long enough
// for it) before any page is rendered, so a bad one stops the run early.
void CheckImages(const Options& options) {
    for (const std::string& path : options.images) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        NetpbmReader check(path);
        do {
            check.SkipRaster();
        } while (check.NextImage());
    }
}

// The module whose printer has a photo pen prints its colour pages in black
// and the three colours, and on photo media (3 and 5) also in the three light
// (photo) inks.  Its colour and photo pens print half the black pen's rows
// per inch.
bool PhotoPenPrinter(const Options& options) { return options.module == "dalmor"; }
bool PhotoMedia(const Options& options) { return options.media == 3 || options.media == 5; }
constexpr int kPhotoPageInks = 7;
constexpr int kInkSpan = 256;  // pixels split at a time: a multiple of sixteen

// One colour row as a photo-pen printer's inks, dithered into their planes:
// black the grey the three colours share; with light inks each colour's dark
// tones its full ink and its light tones its light ink, without them the
// colour whole in its full ink.  A span of pixels at a time is split into one
// row of samples per ink (255 no ink), which the dither takes while they are
// still at hand.
//
// With c, m, y = 255 - R, G, B and k their least, black's sample is
// 255 - k = max(R, G, B) and a colour's share s = c - k.  Its full ink alone
// is 255 - s = R + k; split, the dark tones are max(0, 2s - 255) = s -sat
// (255 - s) and the light ones min(2s, 255) minus those, and the samples
// 255 less each.
#if defined(__SSE2__)
// Sixteen interleaved RGB pixels as three rows of samples: each round of
// unpacks halves the distance between a channel's samples.
void Deinterleave(const std::uint8_t* rgb, __m128i rows[3]) {
    const __m128i* in = reinterpret_cast<const __m128i*>(rgb);
    __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2);
    auto high = [](__m128i v) { return _mm_unpackhi_epi64(v, v); };
    for (int round = 0; round < 4; ++round) {
        const __m128i x = _mm_unpacklo_epi8(a, high(b)), y = _mm_unpacklo_epi8(high(a), c),
                      z = _mm_unpacklo_epi8(b, high(c));
        a = x, b = y, c = z;
    }
    rows[0] = a, rows[1] = b, rows[2] = c;
}
#endif

void SplitSpan(const std::uint8_t* rgb, int span, bool lightInks, std::uint8_t (*inks)[kInkSpan]) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(-1);
    auto at = [](std::uint8_t* row, int from) { return reinterpret_cast<__m128i*>(row + from); };
    for (; x + 16 <= span; x += 16) {
        __m128i sample[3];
        Deinterleave(rgb + std::size_t(x) * 3, sample);
        const __m128i most = _mm_max_epu8(_mm_max_epu8(sample[0], sample[1]), sample[2]);
        const __m128i k = _mm_xor_si128(most, ones);
        _mm_storeu_si128(at(inks[0], x), most);
        for (int i = 0; i < 3; ++i) {
            if (!lightInks) {
                _mm_storeu_si128(at(inks[1 + i], x), _mm_add_epi8(sample[i], k));
                continue;
            }
            const __m128i share = _mm_sub_epi8(_mm_xor_si128(sample[i], ones), k);
            const __m128i dark = _mm_subs_epu8(share, _mm_xor_si128(share, ones));
            const __m128i light = _mm_subs_epu8(_mm_adds_epu8(share, share), dark);
            _mm_storeu_si128(at(inks[1 + i], x), _mm_xor_si128(dark, ones));
            _mm_storeu_si128(at(inks[4 + i], x), _mm_xor_si128(light, ones));
        }
    }
#endif
    for (const std::uint8_t* in = rgb + std::size_t(x) * 3; x < span; ++x, in += 3) {
        const int c = 255 - in[0], m = 255 - in[1], y = 255 - in[2];
        const int k = std::min({c, m, y});
        inks[0][x] = static_cast<std::uint8_t>(255 - k);
        const int shares[3] = {c - k, m - k, y - k};
        for (int i = 0; i < 3; ++i) {
            if (!lightInks) {
                inks[1 + i][x] = static_cast<std::uint8_t>(255 - shares[i]);
                continue;
            }
            const int dark = std::max(0, 2 * shares[i] - 255);
            const int light = std::min(2 * shares[i], 255) - dark;
            inks[1 + i][x] = static_cast<std::uint8_t>(255 - dark);
            inks[4 + i][x] = static_cast<std::uint8_t>(255 - light);
        }
    }
}

void HalftoneInks(const std::uint8_t* rgb, int width, bool lightInks, int row, std::uint8_t* const* planes) {
    std::uint8_t inks[kPhotoPageInks][kInkSpan];
    const int count = lightInks ? kPhotoPageInks : 4;
    for (int from = 0; from < width; from += kInkSpan) {
        const int span = std::min(kInkSpan, width - from);
        SplitSpan(rgb + std::size_t(from) * 3, span, lightInks, inks);
        for (int p = 0; p < count; ++p) HalftoneSpan(inks[p], span, row, planes[p] + from / 8);
    }
}

HostProperties PageProperties(const Options& options) {
    HostProperties properties;
    properties.ints[HostProperty::Media] = options.media;
    properties.enums[HostProperty::PrintQuality] = options.quality;
    properties.floats[HostProperty::PaperWidth] = static_cast<float>(zemvi::PropertyInches(options.paperWidth));
    properties.floats[HostProperty::PaperHeight] = static_cast<float>(zemvi::PropertyInches(options.paperHeight));
    properties.enums[HostProperty::PlaneLayout] = 2;
    return properties;
}

// The planes a page of `channels` goes out in.
struct PagePlanes {
    PagePlanes(const Options& options, int channels) {
        // A photo-pen printer's colour page goes out as its inks, black first.
        splitInks = channels == 3 && PhotoPenPrinter(options);
        inkCount = !splitInks ? 0 : PhotoMedia(options) ? kPhotoPageInks : 4;
        black = channels == 1 || splitInks ? 1 : 0;
        colour = splitInks ? inkCount - 1 : channels == 3 ? 3 : 0;
        colourRowStep = colour != 0 && PhotoPenPrinter(options) ? 2 : 1;
    }
    bool splitInks;
    int inkCount;
    int black;
    int colour;
    int colourRowStep;
};

class DiscardStream final : public COutputStream {
public:
    std::uint32_t Write(std::uint32_t length, const std::uint8_t*) override { return length; }
};

// Whether the module has a print mode for a page of `channels` at `dpi`: a
// blank band of such a page is offered to it.
bool ModeTakes(const Options& options, const ModuleLibrary& library, Resolution dpi, int channels) {
    const PagePlanes planes(options, channels);
    HostProperties properties = PageProperties(options);
    JobSettings settings;
    DiscardStream stream;
    PageRasterSource page(planes.black, planes.colour, HalftoneRowBytes(64), planes.colourRowStep, dpi,
                          planes.colourRowStep, planes.colourRowStep);
    try {
        RenderModule module(library.Factory());
        Check(module->SetHost(&properties, &stream), "SetHost");
        Check(module->Attach(&settings, &page), "Attach");
        Check(module->StartJob(), "StartJob");
        Check(module->StartPage(), "StartPage");
        page.SelectBand(planes.colourRowStep);
        Check(module->RenderBand(true), "RenderBand");
        return true;
    } catch (const CZeltException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::string DpiText(Resolution dpi) {
    return dpi.horizontal == dpi.vertical ? std::to_string(dpi.horizontal)
                                          : std::to_string(dpi.horizontal) + "x" + std::to_string(dpi.vertical);
}

// The resolution the page is rendered at: the one given when the print mode
// takes it, else the first of the usual ones that it takes.  A given one the
// mode does not take is an error that names the one it does.
Resolution ChooseResolution(const Options& options, const ModuleLibrary& library, int channels) {
    const Resolution given = options.dpi;
    if (given.horizontal != 0 && ModeTakes(options, library, given, channels)) return given;
    const int own = options.module == "orvel" ? 1200 : 600;
    const Resolution candidates[] = {{own, own}, {1200, 1200}, {600, 600}, {300, 600}, {600, 1200},
                                     {1200, 600}, {300, 300}, {2400, 1200}};
    for (const Resolution& dpi : candidates) {
        if (!ModeTakes(options, library, dpi, channels)) continue;
        if (given.horizontal == 0) return dpi;
        throw std::runtime_error("the print mode of " + options.module + " at quality " + std::to_string(options.quality) +
                                 " on media " + std::to_string(options.media) + " takes " + DpiText(dpi) +
                                 " dpi, not " + DpiText(given) + " (give --dpi " + DpiText(dpi) +
                                 " or leave it out)");
    }
    return given.horizontal != 0 ? given : Resolution{own, own};
}

// The coarsest column pitch a print mode prints at, in dots an inch: a
// draft mode of a 1200 dpi raster fires one dot for four of its columns.
constexpr int kCoarsestColumnPitch = 300;

// The part of the paper the printer prints whole, in the image's pixels.  The
// module's page is in dots of the coarsest plane group (colour rows at half
// the vertical resolution make dots of two image rows), as many as fit on the
// paper; and its pens may print a row at a coarser pitch than the raster's,
// so the columns go in whole dots of that pitch, lest the last one reach past
// the page.
Resolution PagePixels(const Options& options, const PagePlanes& layout) {
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const int x = options.dpi.horizontal, y = options.dpi.vertical;
    const int columnsPerDot = x % kCoarsestColumnPitch == 0 ? x / kCoarsestColumnPitch : 1;
    const int rowsPerDot = layout.colour != 0 ? layout.colourRowStep : 1;
    const std::int64_t width =
        zemvi::PageDots(zemvi::PropertyInches(options.paperWidth), x / columnsPerDot, limit) * columnsPerDot;
    const std::int64_t height =
        zemvi::PageDots(zemvi::PropertyInches(options.paperHeight), y / rowsPerDot, limit) * rowsPerDot;
    return {static_cast<int>(std::min(width, limit)), static_cast<int>(std::min(height, limit))};
}

// An image wider or taller than that page would lose what lies past its edges.
void CheckFitsPaper(const Options& options, const PagePlanes& layout, int width, int height) {
    const Resolution page = PagePixels(options, layout);
    if (width <= page.horizontal && height <= page.vertical) return;
    throw std::runtime_error("the image is " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, larger than the paper, which is " + std::to_string(page.horizontal) + " x " +
                             std::to_string(page.vertical) + " pixels at " + DpiText(options.dpi) + " dpi");
}

// The pages of the job in turn: the sample page, or every image of every
// file, each image a page.
class JobPages {
public:
    // The next page's rows, or null after the last.  The sample page is made
    // at the resolution and on the paper the options give when it is asked for.
    ImageRows* Next(const Options& options) {
        if (options.sample) {
            if (sample_) return nullptr;
            const Resolution page = PagePixels(options, PagePlanes(options, 3));
            sample_ = std::make_unique<SamplePageRows>(options.dpi.horizontal, options.dpi.vertical,
                                                       zemvi::PropertyInches(options.paperWidth),
                                                       zemvi::PropertyInches(options.paperHeight), page.horizontal,
                                                       page.vertical);
            return sample_.get();
        }
        if (reader_ && reader_->NextImage()) return reader_.get();
        if (file_ == options.images.size()) return nullptr;
        reader_ = std::make_unique<NetpbmReader>(options.images[file_++]);
        return reader_.get();
    }

private:
    std::unique_ptr<SamplePageRows> sample_;
    std::unique_ptr<NetpbmReader> reader_;
    std::size_t file_ = 0;
};

void RenderJob(Options options, const ModuleLibrary& library, COutputStream& stream) {
    HostProperties properties = PageProperties(options);
    JobSettings settings;

    RenderModule module(library.Factory());
    Check(module->SetHost(&properties, &stream), "SetHost");
    JobPages pages;
    std::unique_ptr<PageRasterSource> page;
    // The first page's planes choose the resolution (the sample page is colour).
    ImageRows* image = options.sample ? nullptr : pages.Next(options);
    options.dpi = ChooseResolution(options, library, options.sample ? 3 : image->Channels());
    if (options.sample) image = pages.Next(options);
    for (std::size_t index = 0; image != nullptr; ++index, image = pages.Next(options)) {
        // Each page is read, dithered and handed over one band at a time.
        const int width = image->Width(), height = image->Height(), channels = image->Channels();
        const PagePlanes layout(options, channels);
        CheckFitsPaper(options, layout, width, height);
        const bool splitInks = layout.splitInks;
        const int inkCount = layout.inkCount;
        const int colourRowStep = layout.colourRowStep;
        const int bandRows = options.bandRows % colourRowStep == 0 ? options.bandRows : options.bandRows + 1;
        // Colour rows every other row pair the black rows two by two: an odd
        // last row goes with a blank one, lest it have no colour row and be
        // dropped.  The page holds it: its rows come in such pairs.
        const int rowsSent = (height + colourRowStep - 1) / colourRowStep * colourRowStep;
        page = std::make_unique<PageRasterSource>(layout.black, layout.colour, HalftoneRowBytes(width), rowsSent,
                                                  options.dpi, bandRows, colourRowStep);
        const int planes = page->Planes();
        std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(channels));
        std::uint8_t* planeRows[kPhotoPageInks] = {};

        Check(module->Attach(&settings, page.get()), "Attach");
        if (index == 0) Check(module->StartJob(), "StartJob");
        Check(module->StartPage(), "StartPage");
        for (int row = 0; row < height; row += page->BandCapacity()) {
            const int rows = std::min(page->BandCapacity(), height - row);
            for (int r = 0; r < rows; ++r) {
                for (int p = 0; p < planes; ++p) planeRows[p] = page->BandRow(p, r);
                // A bitmap's rows are their own dither.
                if (image->IsBitmap()) {
                    image->ReadBitRow(planeRows[0]);
                    continue;
                }
                image->ReadRow(samples.data());
                if (splitInks) {
                    HalftoneInks(samples.data(), width, inkCount == kPhotoPageInks, row + r, planeRows);
                } else {
                    HalftoneRow(samples.data(), width, channels, row + r, planeRows);
                }
            }
            const int sent = std::min(page->BandCapacity(), rowsSent - row);
            for (int r = rows; r < sent; ++r) {
                for (int p = 0; p < planes; ++p) std::fill_n(page->BandRow(p, r), HalftoneRowBytes(width), 0);
            }
            page->SelectBand(sent);
            Check(module->RenderBand(row + rows >= height), "RenderBand");
        }
        Check(module->EndPage(), "EndPage");
    }
    Check(module->EndJob(), "EndJob");
}

// A job that failed because its output could not be written says so, rather
// than how the module reported the loss.  What the module threw is turned
// into the tool's own error while the module is still loaded: the exception
// object's code lives in the module.
void Render(const Options& options, std::FILE* file) {
    FileOutputStream stream(file);
    ModuleLibrary library(options.module);
    try {
        RenderJob(options, library, stream);
    } catch (const CZeltException& e) {
        if (!stream.Error().empty()) throw std::runtime_error(stream.Error());
        throw std::runtime_error("the render module refused the job (error " + std::to_string(e.GetErrorCode()) + ")");
    } catch (const std::exception& e) {
        if (!stream.Error().empty()) throw std::runtime_error(stream.Error());
        throw std::runtime_error(e.what());
    } catch (...) {
        throw std::runtime_error("the render module failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const HelpAsked&) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zemvi-render: %s\n", e.what());
        std::fputs(kUsage, stderr);
        return 2;
    }

    try {
        CheckImages(options);
        Output output(options.output);
        Render(options, output.File());
        output.Commit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemvi-render: %s\n", e.what());
    }
    return 1;
}
