// Renders Letter pages through a module's job writer (page set-up, swath
// cutter and state machine, masking, coding, spooler) to a stream that drops
// the bytes: orvelmod at 600 dpi (model 3's print mode) and 1200 dpi (model
// 2's resource print mode), black and colour; kestrinmod at 600 dpi (normal
// quality, 2 passes), black and black plus colour; dalmormod at 600 dpi on
// photo media, black and all three pens (colour rows at half the vertical
// resolution, as its colour pens print them); each with a dense and a sparse
// image.  Each module's pages go through the job writer its jobs use.  Each
// page's time comes with a reference measured in the same run: one memcpy of
// the page's raster, so the ratio says what the module costs beyond touching
// the raster once, and the last ratio what it costs beyond one copy per pass.
// The reference is many copies of the same bytes, taken between the rounds
// of the page so that both see the same state of the machine.  Times are CPU
// seconds of the process, medians (of the rounds, and of the copies).  The module's memory is the most the page held at once beyond what
// it held before (counted by this program's allocator); the stream is what
// the page sent, so a page that prints far less than its raster shows.  With
// --digest it times nothing and prints a digest of each page's stream
// instead, so a change that must keep the bytes can be checked on full pages.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "kestrin/KestrinProfile.h"
#include "orvel/OrvelProfile.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CZemviJobWriterBase.h"
#include "zemvi_encap/ModuleProfile.h"

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

}  // namespace

// Every allocation is counted by the size the C library gave it.  These are
// the replacement operators themselves, so malloc and free do match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    const std::int64_t now = liveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

class NullStream final : public COutputStream {
public:
    explicit NullStream(bool withDigest) : digest_(withDigest) {}
    std::uint32_t Write(std::uint32_t length, const std::uint8_t* data) override {
        bytes += length;
        if (digest_) {
            // FNV-1a over the whole stream.
            for (std::uint32_t i = 0; i < length; ++i) digest = (digest ^ data[i]) * 0x100000001B3ull;
        }
        return length;
    }
    std::atomic<std::uint64_t> bytes{0};
    std::uint64_t digest = 0xCBF29CE484222325ull;

private:
    bool digest_;
};

// CPU time of the whole process, the spooler's writer thread included: on a
// shared machine wall time also counts the time other processes hold a core.
double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What sets one module's pages apart: its profile and the job writer's
// model and mode, the slots of its pen map and raster format, and the planes
// of a black and of a colour page with their raster-format codes.
struct Module {
    const char* name;
    const char* printMode;  // for the heading
    const ModuleProfile& (*profile)();
    int model;
    int mode;
    int passes;  // of the print mode the pages get (orvel's is in database 4)
    int slots;
    bool countPlanesBySpan;
    std::vector<int> blackIds;
    int blackCode;
    std::vector<int> colourIds;
    int colourCode;
    const char* colourName;
    int media = 0;  // the host's media code of the pages
    int colourRowStep = 1;  // page rows per colour row: 2 when colour pens print half the rows per inch
};

const Module kOrvel{"orvel",  "resource print mode of model 2", OrvelProfile, 2, 1, 2, kMaxPlaneSlots, false, {0}, 0,
                    {1, 4, 2}, 4, "colour (CMY)"};
// Model 2 prints 1200 dpi rows only; model 3's print mode takes 600.
const Module kOrvel600{"orvel", "print mode of model 3", OrvelProfile, 3, 1, 2, kMaxPlaneSlots, false, {0}, 0,
                       {1, 4, 2}, 4, "colour (CMY)"};
const Module kKestrin{"kestrin", "print mode of model 0", KestrinProfile, 0, 1, 2, 7, true, {0}, 1, {0, 1, 2, 3}, 4,
                      "black+colour (KCMY)"};
const Module kDalmor{"dalmor", "photo-media print mode", DalmorProfile, 0, 1, 1, 7, true, {0}, 1, {0, 1, 2, 3, 4, 5, 6},
                     4, "three pens (KCMYcmy)", 3, 2};

struct Case {
    const Module* module;
    int dpi;
    bool colour;
    bool dense;

    const std::vector<int>& Ids() const { return colour ? module->colourIds : module->blackIds; }
    int Code() const { return colour ? module->colourCode : module->blackCode; }
    // Page rows per row of the plane (black is plane 0).
    int RowStep(int id) const { return colour && id != 0 ? module->colourRowStep : 1; }
};

// A page's planes: raster plane id and its rows.  A band holds one row of
// the plane with the fewest rows and the rows of the others beside it.
struct Page {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    int bandStep = 1;  // page rows per band
    std::vector<int> ids;
    std::vector<int> steps;                         // per plane, page rows per row
    std::vector<std::vector<std::uint8_t>> planes;  // whole page per plane
    std::vector<bool> blank;                        // per band: no plane has ink (the host knows this)

    int Bands() const { return height / bandStep; }
    const std::uint8_t* Row(std::size_t plane, int row) const {
        return planes[plane].data() + static_cast<std::size_t>(row) * rowBytes;
    }

    std::size_t RasterBytes() const {
        std::size_t bytes = 0;
        for (const auto& plane : planes) bytes += plane.size();
        return bytes;
    }
};

Page MakePage(const Case& c) {
    Page page;
    page.width = static_cast<int>(8.5 * c.dpi);
    page.height = 11 * c.dpi;
    page.rowBytes = (page.width + 31) / 32 * 4;
    page.ids = c.Ids();
    for (int id : page.ids) {
        page.steps.push_back(c.RowStep(id));
        page.bandStep = std::max(page.bandStep, c.RowStep(id));
    }
    std::mt19937 random(7);
    for (std::size_t p = 0; p < page.ids.size(); ++p) {
        const int step = page.steps[p];
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(page.rowBytes) * (page.height / step), 0);
        for (int y = 0; y < page.height / step; ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * page.rowBytes;
            // Sparse: lines of text-like specks, an eighth of the rows.
            if (!c.dense && y * step % (c.dpi / 6) >= c.dpi / 48) continue;
            for (int b = 0; b < page.width / 8; ++b) {
                row[b] = static_cast<std::uint8_t>(c.dense ? random() : (b % 5 < 3 ? random() & random() : 0));
            }
        }
        page.planes.push_back(std::move(bytes));
    }
    page.blank.assign(static_cast<std::size_t>(page.Bands()), true);
    for (std::size_t p = 0; p < page.planes.size(); ++p) {
        for (int y = 0; y < page.height / page.steps[p]; ++y) {
            const std::uint8_t* row = page.Row(p, y);
            if (std::any_of(row, row + page.rowBytes, [](std::uint8_t b) { return b != 0; })) {
                page.blank[static_cast<std::size_t>(y * page.steps[p] / page.bandStep)] = false;
            }
        }
    }
    return page;
}

struct Result {
    double seconds = 0;
    std::int64_t memory = 0;
    std::uint64_t streamBytes = 0;
    std::uint64_t digest = 0;
};

Result RenderPage(const Page& page, const Case& c, bool digest) {
    const Module& module = *c.module;
    const int dpi = c.dpi;
    NullStream stream(digest);
    CPenMap penMap(module.slots);
    Result result;
    {
        const std::unique_ptr<CZemviJobWriterBase> job =
            module.profile().makeJobWriter(module.profile(), module.model, module.mode);
        CZemviJobWriterBase& writer = *job;
        RasterFormat format(module.slots, module.countPlanesBySpan);
        PlaneTable table{};
        for (std::size_t p = 0; p < page.ids.size(); ++p) {
            const int id = page.ids[p];
            table[static_cast<std::size_t>(id)] = {1, static_cast<std::uint16_t>(dpi),
                                                   static_cast<std::uint16_t>(dpi / page.steps[p]), 0, id};
        }
        format.Set(static_cast<int>(page.ids.size()), table, c.Code());
        PageInfo info{};
        info.kind = kPageInfoKind;
        info.horizontalResolution = info.verticalResolution = static_cast<std::uint16_t>(dpi);
        info.pageWidth = page.width;
        info.pageHeight = page.height;
        writer.StartJob(&stream, 1, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
        const std::int64_t before = liveBytes.load();
        peakBytes = before;
        const double start = Seconds();
        writer.StartPage(module.media, &info, 0, format);
        constexpr int kBandRows = 64;
        std::uint32_t blank = 0;
        for (int y0 = 0; y0 < page.Bands(); y0 += kBandRows) {
            CRasterBandList list;
            for (int y = y0; y < std::min(page.Bands(), y0 + kBandRows); ++y) {
                if (page.blank[static_cast<std::size_t>(y)]) {
                    ++blank;
                    continue;
                }
                if (blank != 0) {
                    if (list.Count() != 0) writer.AddRasters(&list);
                    writer.BlankLines(blank);
                    blank = 0;
                }
                auto band = std::make_unique<CRasterBand>(format, static_cast<std::uint32_t>(page.rowBytes));
                for (std::size_t p = 0; p < page.ids.size(); ++p) {
                    const int subRows = page.bandStep / page.steps[p];
                    for (int sub = 0; sub < subRows; ++sub) {
                        band->StoreLine(page.ids[p], 0, sub, page.Row(p, y * subRows + sub),
                                        static_cast<std::uint32_t>(page.rowBytes), CRasterLine::kCopy);
                    }
                }
                list.Append(std::move(band));
            }
            if (list.Count() != 0) writer.AddRasters(&list);
        }
        writer.EndPage();
        result.seconds = Seconds() - start;
        result.memory = peakBytes.load() - before;
        writer.EndJob();
    }
    result.streamBytes = stream.bytes;
    result.digest = stream.digest;
    return result;
}

// Seconds of each of `copies` memcpys of the page's raster into one buffer.
void CopySeconds(const Page& page, std::vector<std::uint8_t>& into, int copies, std::vector<double>& seconds) {
    for (int copy = 0; copy < copies; ++copy) {
        const double start = Seconds();
        std::size_t at = 0;
        for (const auto& plane : page.planes) {
            std::memcpy(into.data() + at, plane.data(), plane.size());
            at += plane.size();
        }
        seconds.push_back(Seconds() - start);
        if (into[into.size() / 2] == 0x5A) std::puts("");  // keep the copy
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // bench_page [rounds] [--digest] [--only TEXT]: TEXT picks the pages
    // whose name holds it (for a profiler).
    int rounds = 5;
    bool digest = false;
    std::string only;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--digest") == 0) {
            digest = true;
        } else if (std::strcmp(argv[a], "--only") == 0 && a + 1 < argc) {
            only = argv[++a];
        } else {
            rounds = std::max(1, std::atoi(argv[a]));
        }
    }
    const Case cases[] = {Case{&kOrvel600, 600, false, true}, Case{&kOrvel600, 600, false, false},
                          Case{&kOrvel600, 600, true, true},  Case{&kOrvel600, 600, true, false},
                          Case{&kOrvel, 1200, false, true},   Case{&kOrvel, 1200, false, false},
                          Case{&kOrvel, 1200, true, true},    Case{&kOrvel, 1200, true, false},
                          Case{&kKestrin, 600, false, true},  Case{&kKestrin, 600, false, false},
                          Case{&kKestrin, 600, true, true},   Case{&kKestrin, 600, true, false},
                          Case{&kDalmor, 600, false, true},   Case{&kDalmor, 600, false, false},
                          Case{&kDalmor, 600, true, true},    Case{&kDalmor, 600, true, false}};
    auto nameOf = [](const Case& c) {
        return std::string(c.module->name) + " " + std::to_string(c.dpi) + " dpi " +
               (c.colour ? c.module->colourName : "black") + " " + (c.dense ? "dense" : "sparse");
    };
    if (digest) {
        for (const Case c : cases) {
            if (nameOf(c).find(only) == std::string::npos) continue;
            const Result result = RenderPage(MakePage(c), c, true);
            std::printf("%-42s %12llu bytes  %016llx\n", nameOf(c).c_str(),
                        static_cast<unsigned long long>(result.streamBytes),
                        static_cast<unsigned long long>(result.digest));
        }
        return 0;
    }
    const Module* heading = nullptr;
    for (const Case c : cases) {
        if (nameOf(c).find(only) == std::string::npos) continue;
        const Module& module = *c.module;
        if (heading != &module) {
            std::printf("%s%smod, %s (%d pass%s), Letter, median of %d pages\n", heading != nullptr ? "\n" : "",
                        module.name, module.printMode, module.passes, module.passes == 1 ? "" : "es", rounds);
            const std::string copies = std::to_string(module.passes) + (module.passes == 1 ? " copy" : " copies");
            std::printf("%-42s %8s %9s %10s %9s %9s %9s %10s %9s\n", "page", "pages/s", "raster", "raster", "memcpy",
                        "ratio", "ratio", "memory", "stream");
            std::printf("%-42s %8s %9s %10s %9s %9s %9s %10s %9s\n", "", "", "MB", "MB/s", "ms", "1 copy",
                        copies.c_str(), "MB", "MB");
            heading = &module;
        }
        const Page page = MakePage(c);
        // Warm the copy's buffer, then copy between the rounds of the page.
        constexpr int kCopiesPerRound = 8;
        std::vector<std::uint8_t> into(page.RasterBytes(), 1);
        std::vector<double> copies, times;
        Result last;
        for (int r = 0; r < rounds; ++r) {
            CopySeconds(page, into, kCopiesPerRound / 2, copies);
            last = RenderPage(page, c, false);
            times.push_back(last.seconds);
            CopySeconds(page, into, kCopiesPerRound / 2, copies);
        }
        Result median = last;
        median.seconds = Median(times);
        const double copy = Median(copies);
        const double mb = static_cast<double>(page.RasterBytes()) / 1e6;
        std::printf("%-42s %8.2f %9.1f %10.1f %9.2f %9.1f %9.1f %10.1f %9.1f\n", nameOf(c).c_str(),
                    1.0 / median.seconds,
                    mb, mb / median.seconds, copy * 1e3, median.seconds / copy, median.seconds / (module.passes * copy),
                    static_cast<double>(median.memory) / 1e6, static_cast<double>(median.streamBytes) / 1e6);
    }
    return 0;
}
