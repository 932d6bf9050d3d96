// Every module, quality and media that changes the print mode prints a family
// of narrow pages: two inked blocks with a blank gap of every length from one
// row to two swaths between them, the blocks starting and ending at every row
// phase of a swath.  The printer model reads each stream alone and places
// every fired row by its sweep's position and nozzle; each page must print
// every dot once, every row at its place, every inked row under all the
// passes of its mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "kestrin/KestrinProfile.h"
#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "printer/StreamPrinter.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

using pageprint::Image;

constexpr int kWidth = 32;

// The sanitizer tree runs many times slower: there the families take every
// fourth gap length, orvel's (much the longest) every eighth; the other trees
// take them all.
#if defined(__SANITIZE_ADDRESS__)
#define ZEMVI_GAPS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMVI_GAPS_SANITIZED 1
#endif
#endif
#ifdef ZEMVI_GAPS_SANITIZED
constexpr int kGapStride = 4;
constexpr int kOrvelGapStride = 8;
#else
constexpr int kGapStride = 1;
constexpr int kOrvelGapStride = 1;
#endif

// The module as zemvi-render drives it: its job writer, the printer model
// (orvel's model 2), the host quality codes of settings 0 to 5, the planes
// a colour page sends.
struct Module {
    std::string name;
    std::vector<int> qualityCodes;
    int mediaCount;
};

const std::vector<Module>& Modules() {
    static const std::vector<Module> modules = {
        {"orvel", {1, 0, -2, 2, 2, -1}, 10},
        {"kestrin", {1, 0, -2, 2, 2, -1}, 10},
        {"dalmor", {1, 0, -2, 2, 2, -1}, 6},
    };
    return modules;
}

struct Job {
    std::string module;
    int qualityCode = 0;
    int media = 0;
    int dpiX = 600;
    int dpiY = 600;
};

std::vector<int> PlanesOf(const Job& job) {
    // Dalmor's colour pens take rows at another resolution than its black
    // pen: its pages here are black ones.
    if (job.module == "dalmor") return {0};
    return {0, 1, 2, 3};
}

// The stream of one page of `planes` (id, image), or empty when the module
// refuses the job.
std::vector<std::uint8_t> Render(const Job& job, const pageprint::Planes& planes) {
    ModuleProfile profile = job.module == "orvel" ? OrvelProfile() : job.module == "kestrin" ? KestrinProfile()
                                                                                             : DalmorProfile();
    if (job.module == "dalmor") profile.engineProfile = DalmorEngineProfile;
    const bool orvel = job.module == "orvel";
    RasterFormat format = orvel ? RasterFormat() : RasterFormat(7, true);
    PlaneTable table{};
    for (const auto& [id, image] : planes) {
        table[static_cast<std::size_t>(id)] = {1, static_cast<std::uint16_t>(job.dpiX), static_cast<std::uint16_t>(job.dpiY), 0, id};
    }
    format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 ? 1 : 4);
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = static_cast<std::uint16_t>(job.dpiX);
    page.verticalResolution = static_cast<std::uint16_t>(job.dpiY);
    page.pageWidth = planes[0].second->width;
    page.pageHeight = planes[0].second->height;
    RecordingStream stream;
    CPenMap penMap = orvel ? CPenMap() : CPenMap(7);
    const int model = orvel ? 2 : 0;
    // The host's variant of dalmor's job kinds is 1, with kind 0 (a document).
    const int mode = job.module == "dalmor" ? 1 : profile.jobWriterMode;
    const std::unique_ptr<CZemviJobWriterBase> made = profile.makeJobWriter(profile, model, mode);
    auto& writer = dynamic_cast<CZemviJobWriter&>(*made);
    try {
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
        writer.StartPage(job.media, &page, job.qualityCode, format);
        pageprint::SendRows(writer, format, planes);
        writer.EndPage();
        writer.EndJob();
    } catch (const CZeltException&) {
        return {};
    }
    return stream.Bytes();
}

// Ink in a pattern that differs by plane, so masks and passes show.
void Fill(Image& image, int from, int to, int id) {
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if ((x * 7 + y * 3 + id) % 5 != 0) image.Set(x, y);
        }
    }
}

struct Shape {
    int aStart, aEnd, bStart, bEnd, height;
};

// Block A starts at row phase g of the swath and ends at phase 5g + 1 of
// the next; block B comes g rows later and is 1 + 3g mod swath rows tall.
Shape ShapeOf(int gap, int swath) {
    Shape s{};
    s.aStart = gap % swath;
    s.aEnd = swath + (gap * 5 + 1) % swath;
    s.bStart = s.aEnd + gap;
    s.bEnd = s.bStart + (gap * 3) % swath + 1;
    s.height = s.bEnd + 8;
    return s;
}

std::vector<Image> Images(const Job& job, const Shape& s) {
    std::vector<Image> images;
    for (const int id : PlanesOf(job)) {
        Image image(kWidth, s.height);
        Fill(image, s.aStart, s.aEnd, id);
        Fill(image, s.bStart, s.bEnd, id);
        images.push_back(std::move(image));
    }
    return images;
}

pageprint::Planes PlanesFor(const Job& job, const std::vector<Image>& images) {
    pageprint::Planes planes;
    const std::vector<int> ids = PlanesOf(job);
    for (std::size_t i = 0; i < ids.size(); ++i) planes.emplace_back(ids[i], &images[i]);
    return planes;
}

struct Printed {
    bool rendered = false;
    bool ran = false;
    std::string error;
    std::vector<printer::PrintedPage> pages;
    std::vector<printer::AnnouncedSweep> sweeps;
};

Printed Print(const Job& job, const std::vector<Image>& images) {
    Printed printed;
    const std::vector<std::uint8_t> stream = Render(job, PlanesFor(job, images));
    printed.rendered = !stream.empty();
    if (!printed.rendered) return printed;
    printer::StreamPrinter printer(job.module, 2);
    printed.ran = printer.Run(stream);
    printed.error = printer.Error();
    printed.pages = printer.Pages();
    printed.sweeps = printer.Sweeps();
    return printed;
}

printer::Head HeadOf(const Job& job) {
    return job.module == "orvel" ? printer::OrvelHead(2) : job.module == "kestrin" ? printer::KestrinHead()
                                                                                   : printer::DalmorHead();
}

// Sweeps over each page row of `slot`, at the page's vertical resolution.
std::map<std::int64_t, int> Coverage(const Job& job, const Printed& printed, int slot) {
    const printer::Head head = HeadOf(job);
    std::map<std::int64_t, int> under;
    for (const printer::AnnouncedSweep& sweep : printed.sweeps) {
        const auto found = sweep.pens.find(slot);
        if (found == sweep.pens.end() || sweep.rows.count(slot) == 0) continue;
        const printer::AnnouncedPen& pen = found->second;
        const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
        const std::int64_t top = std::int64_t{sweep.verticalPosition} + h.nozzleOffset +
                                 std::int64_t{pen.firstNozzle} * (4800 / h.nozzlesPerInch) - head.pageTop;
        const std::int64_t rowStep = 4800 / job.dpiY;
        const std::int64_t penRows = std::int64_t{sweep.rows.at(slot)} * job.dpiY / pen.dataYResolution;
        for (std::int64_t j = 0; j < penRows; ++j) ++under[top / rowStep + j];
    }
    return under;
}

// What went wrong on one page, in a line; empty when it printed right.
std::string Check(const Job& job, const std::vector<Image>& images, const Printed& printed, int passes) {
    std::ostringstream wrong;
    if (!printed.rendered) return "the module refused the page";
    if (!printed.ran) return "the printer stops: " + printed.error;
    if (printed.pages.size() != 1 || !printed.pages[0].ejected) return "not one ejected page";
    const printer::PrintedPage& page = printed.pages[0];
    if (page.dotsOutsidePage != 0) wrong << page.dotsOutsidePage << " dots off the page; ";
    const std::vector<int> ids = PlanesOf(job);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Image& image = images[i];
        const auto found = page.planes.find(ids[i]);
        std::set<int> missing, extra;
        if (found == page.planes.end()) {
            for (int y = 0; y < image.height; ++y) {
                if (!image.RowBlank(y)) missing.insert(y);
            }
        } else {
            // A pen finer than the page prints each of the page's dots on
            // several of its own; one coarser, the dots it takes in.
            const printer::PrintedPlane& plane = found->second;
            const auto span = [](int at, int dots, int fine) {
                const int from = at * dots / fine;
                return std::pair<int, int>{from, std::max(from + 1, (at + 1) * dots / fine)};
            };
            for (int y = 0; y < plane.height; ++y) {
                const auto [y0, y1] = span(y, job.dpiY, plane.yResolution);
                for (int x = 0; x < plane.width; ++x) {
                    const auto [x0, x1] = span(x, job.dpiX, plane.xResolution);
                    bool ink = false;
                    for (int iy = y0; iy < std::min(y1, image.height); ++iy) {
                        for (int ix = x0; ix < std::min(x1, image.width); ++ix) ink = ink || image.Bit(ix, iy);
                    }
                    // How often a dot fires is the passes' business (checked
                    // below): here, that it fires where the page has ink only.
                    const bool fired = plane.Fired(x, y) != 0;
                    if (ink && !fired) missing.insert(y0);
                    if (!ink && fired) extra.insert(y0);
                }
            }
        }
        const auto rows = [](const std::set<int>& set) {
            std::string text;
            int shown = 0;
            for (const int y : set) {
                if (++shown > 6) return text.append(" ...");
                text += ' ';
                text += std::to_string(y);
            }
            return text;
        };
        if (!missing.empty()) wrong << "pen " << ids[i] << " misses dots on rows" << rows(missing) << "; ";
        if (!extra.empty()) wrong << "pen " << ids[i] << " fires extra dots on rows" << rows(extra) << "; ";
        if (passes == 0) continue;
        const std::map<std::int64_t, int> under = Coverage(job, printed, ids[i]);
        std::set<int> short_;
        for (int y = 0; y < image.height; ++y) {
            if (image.RowBlank(y)) continue;
            const auto at = under.find(y);
            if (at == under.end() || at->second < passes) short_.insert(y);
        }
        if (!short_.empty()) wrong << "pen " << ids[i] << " rows under fewer than " << passes << " sweeps:" << rows(short_) << "; ";
    }
    return wrong.str();
}

// A print mode's shape from a probe page of one tall block: the page
// resolution it takes, its swath in page rows, the sweeps over each of its
// rows (its passes), and a fingerprint
// of its sweeps (positions, directions, nozzles) that tells modes apart.
struct Probe {
    bool found = false;
    Job job;
    int swath = 0;
    int passes = 0;
    std::string fingerprint;
};

Probe ProbeOf(Job job) {
    Probe probe;
    const bool orvel = job.module == "orvel";
    for (const int dpi : orvel ? std::vector<int>{1200, 600} : std::vector<int>{600, 300}) {
        job.dpiX = dpi;
        job.dpiY = job.module == "kestrin" ? 600 : dpi;
        const Shape s{0, 0, 40, 440, 480};
        std::vector<Image> images = Images(job, s);
        const Printed printed = Print(job, images);
        if (!printed.rendered || !printed.ran) continue;
        probe.found = true;
        probe.job = job;
        std::ostringstream fingerprint;
        for (const printer::AnnouncedSweep& sweep : printed.sweeps) {
            fingerprint << sweep.verticalPosition << "/" << int{sweep.direction};
            for (const auto& [slot, pen] : sweep.pens) {
                fingerprint << "," << slot << ":" << pen.firstNozzle << "-" << pen.lastNozzle << "@" << pen.dataYResolution;
                if (sweep.rows.count(slot) != 0) {
                    probe.swath = std::max<int>(probe.swath, static_cast<int>(sweep.rows.at(slot) * job.dpiY / pen.dataYResolution));
                }
            }
            fingerprint << ";";
        }
        probe.fingerprint = fingerprint.str();
        if (job.module != "dalmor") {
            const std::map<std::int64_t, int> under = Coverage(job, printed, PlanesOf(job)[0]);
            // The fewest sweeps over a row of the block: some modes lay an
            // extra sweep over part of it.
            probe.passes = 1 << 30;
            for (int y = s.bStart; y < s.bEnd; ++y) probe.passes = std::min(probe.passes, under.count(y) != 0 ? under.at(y) : 0);
        }
        return probe;
    }
    return probe;
}

struct FamilyCase {
    std::string module;
    int quality;  // the tool's setting, 0 to 5
    int part = 0;  // the gaps of this remainder ...
    int parts = 1;  // ... of this divisor, so the long families run side by side
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.module << " quality " << c.quality; }

class GapFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(GapFamily, EveryDotUnderAllItsPassesAndEveryRowAtItsPlace) {
    const FamilyCase& c = GetParam();
    const Module& module = *std::find_if(Modules().begin(), Modules().end(), [&](const Module& m) { return m.name == c.module; });
    const int qualityCode = module.qualityCodes[static_cast<std::size_t>(c.quality)];
    // Only media that change what the cutter does print the family.
    std::set<std::string> seen;
    std::vector<Probe> probes;
    for (int media = 0; media < module.mediaCount; ++media) {
        Job job;
        job.module = c.module;
        job.qualityCode = qualityCode;
        job.media = media;
        const Probe probe = ProbeOf(job);
        if (probe.found && seen.insert(probe.fingerprint).second) probes.push_back(probe);
    }
    ASSERT_FALSE(probes.empty()) << "no media prints at this quality";
    std::vector<std::string> failures;
    for (const Probe& probe : probes) {
        ASSERT_GT(probe.swath, 0);
        const int stride = c.parts * (c.module == "orvel" ? kOrvelGapStride : kGapStride);
        for (int gap = 1 + c.part; gap <= 2 * probe.swath; gap += stride) {
            const Shape shape = ShapeOf(gap, probe.swath);
            const std::vector<Image> images = Images(probe.job, shape);
            const std::string wrong = Check(probe.job, images, Print(probe.job, images), probe.passes);
            if (!wrong.empty()) {
                std::ostringstream line;
                line << "media " << probe.job.media << " (" << probe.job.dpiX << "x" << probe.job.dpiY << " dpi, swath "
                     << probe.swath << " rows, " << probe.passes << " passes), gap " << gap << " (blocks " << shape.aStart
                     << "-" << shape.aEnd - 1 << " and " << shape.bStart << "-" << shape.bEnd - 1 << "): " << wrong;
                failures.push_back(line.str());
            }
        }
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

std::vector<FamilyCase> FamilyCases() {
    std::vector<FamilyCase> cases;
    for (const Module& module : Modules()) {
        // Settings 3 and 4 ask for the same quality.
        // Orvel's swaths are the tallest: its families run in parts.
        const int parts = module.name == "orvel" ? 16 : 1;
        for (const int quality : {0, 1, 2, 3, 5}) {
            for (int part = 0; part < parts; ++part) cases.push_back({module.name, quality, part, parts});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modules, GapFamily, ::testing::ValuesIn(FamilyCases()),
                         [](const ::testing::TestParamInfo<FamilyCase>& param) {
                             const FamilyCase& c = param.param;
                             return c.module + "_quality_" + std::to_string(c.quality) +
                                    (c.parts > 1 ? "_part_" + std::to_string(c.part) : "");
                         });

}  // namespace
