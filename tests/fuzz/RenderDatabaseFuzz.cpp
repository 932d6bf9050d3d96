// A print-mode database of one module, full size, put where the module reads
// its own (the override file where the module has one, else its compiled-in
// database), then small pages rendered with it: a four-plane page through the
// module's job writer, and a black page through the module object driven as
// zemvi-render drives it (set-up, state machine, sweeps, masks and stream).
// Whatever the bytes, a page either renders or fails with error 13 (no print
// mode for it, or a mode that cannot print it); nothing else may come out of
// the module, the stream it wrote must read back as one ejected page, and
// that page must show every dot it was fed, and no other.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/MemoryFile.h"
#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "printer/PrinterModel.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRenderModule.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/JobSettings.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

// ZEMVI_RENDER_MODULE: the module's profile function; ZEMVI_RENDER_HEAD its
// printer head; ZEMVI_RENDER_PRINTER the printer model that reads its
// stream; ZEMVI_RENDER_OVERRIDE_FILE its override path setting, when it has
// one (else the input stands in for compiled-in database
// ZEMVI_RENDER_DATABASE of printer model ZEMVI_RENDER_MODEL).
#include ZEMVI_RENDER_MODULE_HEADER
#ifdef ZEMVI_RENDER_OVERRIDE_FILE
#include ZEMVI_RENDER_OVERRIDE_HEADER
#endif

namespace {

std::span<const std::uint8_t> input;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "render fuzz: %s\n", what);
    std::abort();
}

#ifndef ZEMVI_RENDER_OVERRIDE_FILE
// The module's own profiles, but with the input as its compiled-in database.
std::span<const std::uint8_t> InputDatabase(int number) {
    return number == ZEMVI_RENDER_DATABASE ? input : std::span<const std::uint8_t>();
}

const EngineProfile& FuzzedEngine() {
    static const DatabaseProfile database = [] {
        DatabaseProfile d = *ZEMVI_RENDER_MODULE().engineProfile().database;
        d.compiledDatabase = InputDatabase;
        return d;
    }();
    static const EngineProfile engine = [] {
        EngineProfile e = ZEMVI_RENDER_MODULE().engineProfile();
        e.database = &database;
        return e;
    }();
    return engine;
}
#endif

const ModuleProfile& Profile() {
#ifdef ZEMVI_RENDER_OVERRIDE_FILE
    return ZEMVI_RENDER_MODULE();
#else
    static const ModuleProfile profile = [] {
        ModuleProfile p = ZEMVI_RENDER_MODULE();
        p.engineProfile = FuzzedEngine;
        // The module object's job writer prints for the model whose database
        // the input is.
        p.jobWriterModel = ZEMVI_RENDER_MODEL;
        return p;
    }();
    return profile;
#endif
}

constexpr int kModel = ZEMVI_RENDER_MODEL;
constexpr int kWidth = 64;
constexpr int kHeight = 96;

// Black and three colour planes at 600 x 600 (raster-format code 4), with a
// picture whose ink reaches every edge.
struct Page {
    Page() {
        PlaneTable table{};
        for (int id = 0; id <= 3; ++id) table[static_cast<std::size_t>(id)] = {1, 600, 600, 0, id};
        format.Set(4, table, 4);
        for (int id = 0; id <= 3; ++id) {
            images.push_back(pageprint::Draw(pageprint::Picture::InkOnTheEdges, kWidth, kHeight, 7u + unsigned(id)));
        }
        for (int id = 0; id <= 3; ++id) planes.emplace_back(id, &images[static_cast<std::size_t>(id)]);
        info.kind = kPageInfoKind;
        info.horizontalResolution = info.verticalResolution = 600;
        info.pageWidth = kWidth;
        info.pageHeight = kHeight;
    }
    RasterFormat format;
    std::vector<pageprint::Image> images;
    pageprint::Planes planes;
    PageInfo info{};
};

// Reads the stream back as the printer does: the page the job printed,
// ejected.
printer::PrintedPage ReadBack(const RecordingStream& stream) {
    ZEMVI_RENDER_PRINTER model(ZEMVI_RENDER_HEAD);
    if (!model.Run(stream.Bytes())) {
        std::fprintf(stderr, "render fuzz: the printer model: %s\n", model.Error().c_str());
        Require(false, "the module wrote a stream the printer cannot read");
    }
    Require(model.Pages().size() == 1 && model.Pages()[0].ejected, "a printed page is not one ejected page");
    return model.Pages()[0];
}

// A page the module reported printed shows exactly the dots of `images`
// (plane id and image) at `dpi`: success with dots missing would be a lost
// page reported as printed.
void RequireDotsFed(const printer::PrintedPage& printed, const pageprint::Planes& images, int dpi,
                    const char* page) {
    for (const auto& [id, image] : images) {
        std::uint64_t missing = 0, extra = 0;
        int firstRow = -1;
        pageprint::VisitDots(printed, id, *image, dpi, dpi, [&](int row, bool ink, int fired) {
            if (ink == (fired != 0)) return;
            ++(ink ? missing : extra);
            if (firstRow < 0) firstRow = row;
        });
        if (missing + extra == 0) continue;
        std::fprintf(stderr, "render fuzz: the %s, plane %d: %llu dots fed never printed, %llu printed never fed, from row %d\n",
                     page, id, static_cast<unsigned long long>(missing), static_cast<unsigned long long>(extra), firstRow);
        Require(false, "the module reported a page printed whose dots are not the ones fed");
    }
}

// One page on `media` at the host's `qualityCode`: whether a print mode took
// it.  Error 13 is the only failure a page may end with.
bool Render(const Page& page, int media, int qualityCode) {
    RecordingStream stream;
    CPenMap penMap;
    const JobOptions options{};
    CZemviJobWriter writer(Profile(), kModel, Profile().jobWriterMode);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, &options);
    PageInfo info = page.info;
    try {
        writer.StartPage(media, &info, qualityCode, page.format);
    } catch (const CZeltException& e) {
        Require(e.GetErrorCode() == 13, "a page that found no print mode failed with another error than 13");
        return false;
    }
    bool printed = true;
    try {
        pageprint::SendRows(writer, page.format, page.planes);
        writer.EndPage();
    } catch (const CZeltException& e) {
        Require(e.GetErrorCode() == 13, "a page failed with another error than 13");
        printed = false;
    }
    if (!printed) return true;
    writer.EndJob();
    RequireDotsFed(ReadBack(stream), page.planes, 600, "four-plane page");
    return true;
}

// A grey page as zemvi-render sends it: the module object with one black
// plane at `dpi`, the tool's host properties and quality setting, a band of
// kBandRows rows at a time.  Whether a print mode took it.
constexpr int kBandRows = 32;

bool RenderBlack(const pageprint::Image& image, int media, int quality, int dpi) {
    HostProperties properties;
    properties.ints[HostProperty::Media] = media;
    properties.enums[HostProperty::PrintQuality] = quality;
    // A paper a little larger than the image, as the tool's is.
    properties.floats[HostProperty::PaperWidth] = static_cast<float>(image.width + 8) / static_cast<float>(dpi);
    properties.floats[HostProperty::PaperHeight] = static_cast<float>(image.height + 8) / static_cast<float>(dpi);
    properties.enums[HostProperty::PlaneLayout] = 2;
    JobSettings settings;
    RecordingStream stream;
    PageRasterSource source(1, 0, (image.width + 7) / 8, image.height, Resolution{dpi, dpi}, kBandRows);
    CRenderModule module(Profile());
    Require(module.SetHost(&properties, &stream) == 0 && module.Attach(&settings, &source) == 0 &&
                module.StartJob() == 0,
            "the module refused a job");
    // The tool stops at the first call that does not answer 0.
    try {
        if (module.StartPage() != 0) return false;
        for (int row = 0; row < image.height; row += source.BandCapacity()) {
            const int rows = std::min(source.BandCapacity(), image.height - row);
            for (int r = 0; r < rows; ++r) {
                const auto& bytes = image.rows[static_cast<std::size_t>(row + r)];
                std::copy(bytes.begin(), bytes.end(), source.BandRow(0, r));
            }
            source.SelectBand(rows);
            if (module.RenderBand(row + rows >= image.height) != 0) return false;
        }
        if (module.EndPage() != 0) return false;
    } catch (const CZeltException& e) {
        Require(e.GetErrorCode() == 13, "a black page failed with another error than 13");
        return false;
    }
    Require(module.EndJob() == 0, "a job whose page printed did not end");
    RequireDotsFed(ReadBack(stream), {{0, &image}}, dpi, "black page");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input = std::span<const std::uint8_t>(data, size);
#ifdef ZEMVI_RENDER_OVERRIDE_FILE
    const MemoryFile file(data, size);
    ZEMVI_RENDER_OVERRIDE_FILE().SetPath(file.Path());
    // A file the loader refuses leaves the compiled-in databases, which the
    // module's own tests print.
    if (!DatFileSet::ForModel(Profile().engineProfile(), kModel).OverridePresent()) return 0;
#endif
    static const Page page;
    // The first media and quality that has a print mode prints each page.
    [] {
        for (const int media : {0, 2}) {
            for (const int quality : {1, 0, 2, -1, -2}) {
                if (Render(page, media, quality)) return;
            }
        }
    }();
    static const pageprint::Image black = pageprint::Draw(pageprint::Picture::InkOnTheEdges, kWidth, kHeight, 5u);
    for (const int media : {0, 2}) {
        for (const int quality : {1, 0, 5}) {
            for (const int dpi : {600, 1200}) {
                if (RenderBlack(black, media, quality, dpi)) return 0;
            }
        }
    }
    return 0;
}
