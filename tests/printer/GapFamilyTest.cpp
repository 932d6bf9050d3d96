// Every module, quality and media that changes the print mode prints a family
// of narrow pages: two inked blocks with a blank gap of every length from one
// row to two swaths between them, the blocks starting and ending at every row
// phase of a swath.  The printer model reads each stream alone and places
// every fired row by its sweep's position and nozzle; each page must print
// every dot once, every row at its place, every inked row under all the
// passes its mode's shingler records give its pen, and no engine check may
// fail.  A mode that refuses a page it took fails the family.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "dalmor/DalmorShinglerFactory.h"
#include "kestrin/KestrinProfile.h"
#include "kestrin/KestrinShinglerFactory.h"
#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "printer/StreamPrinter.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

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
// (orvel's model 2), the host quality codes of settings 0 to 5, the media it
// knows, and the pages its families print (raster plane ids).
struct Module {
    std::string name;
    std::vector<int> qualityCodes;
    int mediaCount;  // media 0 to this: each has a print mode
    std::vector<std::vector<int>> pages;
    // Whether a dot's passes share it out, each firing it on one pass only
    // (orvel's modes fire a dot on several).
    bool dotsFireOnce;
};

const std::vector<Module>& Modules() {
    // Dalmor's colour pens take rows at another resolution than its black
    // pen: its pages here are black ones.
    static const std::vector<Module> modules = {
        {"orvel", {1, 0, -2, 2, 2, -1}, 10, {{0, 1, 2, 3}}, false},
        {"kestrin", {1, 0, -2, 2, 2, -1}, 9, {{0}, {0, 1, 2, 3}}, true},
        {"dalmor", {1, 0, -2, 2, 2, -1}, 6, {{0}}, true},
    };
    return modules;
}

const Module& ModuleNamed(const std::string& name) {
    return *std::find_if(Modules().begin(), Modules().end(), [&](const Module& m) { return m.name == name; });
}

struct Job {
    std::string module;
    std::vector<int> planes;
    int qualityCode = 0;
    int media = 0;
    int dpiX = 600;
    int dpiY = 600;
};

// The sweeps each page row of pen `slot` takes under the mode's records: the
// fewest passes of the shinglers that serve the pen, where a shingler's
// passes count its data rows, several to a page row when its vertical mask
// resolution is finer than the page's `rowsPerInch`; 0 when none serves it.
int RecordedPasses(const CPrintModeFactory& factory, const EngineProfile& engine, int slot, int rowsPerInch) {
    int passes = 0;
    const auto take = [&](int count, int maskRows) {
        if (count <= 0) return;
        if (maskRows > rowsPerInch) count = std::max(count * rowsPerInch / maskRows, 1);
        passes = passes == 0 ? count : std::min(passes, count);
    };
    if (const auto* kestrin = dynamic_cast<const KestrinShinglerFactory*>(factory.GetShinglerSet())) {
        for (int selector = 1; selector < KestrinShinglerFactory::kSelectors; ++selector) {
            for (int i = 0; i < KestrinShinglerFactory::kMasksPerSlot; ++i) {
                const CFirmwareShingler* shingler = kestrin->GetShingler(selector, i);
                if (shingler != nullptr && shingler->GetPenId() == slot) {
                    take(shingler->GetRowPasses(), shingler->Values().secondMaskResolution);
                }
            }
        }
    } else if (const auto* dalmor = dynamic_cast<const DalmorShinglerFactory*>(factory.GetShinglerSet())) {
        // Its shinglers serve planes; slot 0 is the black pen's plane.
        for (int selector = 1; selector < DalmorShinglerFactory::kSelectors; ++selector) {
            for (int i = 0; i < DalmorShinglerFactory::kObjects; ++i) {
                const DalmorPlaneShingler* shingler = dalmor->GetObject(selector, i);
                if (shingler != nullptr && shingler->GetPlaneId() == slot) {
                    take(shingler->GetPassCount(), shingler->Values().secondMaskResolution);
                }
            }
        }
    } else {
        for (int selector = engine.machine.firstShingleSelector; selector < engine.machine.shingleSelectors; ++selector) {
            for (const auto& shingler : factory.GetShinglers(selector)) {
                if (shingler != nullptr && shingler->GetPenId() == slot) {
                    take(shingler->GetRowPasses(), shingler->Values().secondMaskResolution);
                }
            }
        }
    }
    return passes;
}

// One page through the module's job writer.
struct Rendered {
    bool taken = false;      // the module had a print mode for the page
    std::string refusal;     // why a page it took failed
    std::map<int, int> passes;  // by pen slot, from the mode's records
    std::vector<std::string> checks;  // engine checks that failed
    std::vector<std::uint8_t> stream;
};

Rendered Render(const Job& job, const pageprint::Planes& planes) {
    Rendered rendered;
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
    AssertRecorder checks;
    try {
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
        writer.StartPage(job.media, &page, job.qualityCode, format);
    } catch (const CZeltException&) {
        return rendered;
    }
    rendered.taken = true;
    if (const CSwathCutter* cutter = writer.SwathManager().Cutter()) {
        for (const auto& [id, image] : planes) {
            rendered.passes[id] = RecordedPasses(cutter->GetFactory(), cutter->GetProfile(), id, job.dpiY);
        }
    }
    try {
        pageprint::SendRows(writer, format, planes);
        writer.EndPage();
        writer.EndJob();
    } catch (const CZeltException& e) {
        rendered.refusal = "the module failed the page with error " + std::to_string(e.GetErrorCode());
    }
    rendered.checks = checks.Messages();
    rendered.stream = stream.Bytes();
    return rendered;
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
    for (const int id : job.planes) {
        Image image(kWidth, s.height);
        Fill(image, s.aStart, s.aEnd, id);
        Fill(image, s.bStart, s.bEnd, id);
        images.push_back(std::move(image));
    }
    return images;
}

pageprint::Planes PlanesFor(const Job& job, const std::vector<Image>& images) {
    pageprint::Planes planes;
    for (std::size_t i = 0; i < job.planes.size(); ++i) planes.emplace_back(job.planes[i], &images[i]);
    return planes;
}

struct Printed {
    Rendered rendered;
    bool ran = false;
    std::string error;
    std::vector<printer::PrintedPage> pages;
    std::vector<printer::AnnouncedSweep> sweeps;
};

Printed Print(const Job& job, const std::vector<Image>& images) {
    Printed printed;
    printed.rendered = Render(job, PlanesFor(job, images));
    if (!printed.rendered.taken || !printed.rendered.refusal.empty()) return printed;
    printer::StreamPrinter printer(job.module, 2);
    printed.ran = printer.Run(printed.rendered.stream);
    printed.error = printer.Error();
    printed.pages = printer.Pages();
    printed.sweeps = printer.Sweeps();
    return printed;
}

printer::Head HeadOf(const Job& job) {
    return job.module == "orvel" ? printer::OrvelHead(2) : job.module == "kestrin" ? printer::KestrinHead()
                                                                                   : printer::DalmorHead();
}

// Sweeps over each page row of `slot`, at the page's vertical resolution;
// the first sweep whose first nozzle lies between two page rows, if any,
// goes to `between`.
std::map<std::int64_t, int> Coverage(const Job& job, const Printed& printed, int slot, std::string& between) {
    const printer::Head head = HeadOf(job);
    const std::int64_t rowStep = 4800 / job.dpiY;
    std::map<std::int64_t, int> under;
    for (const printer::AnnouncedSweep& sweep : printed.sweeps) {
        const auto found = sweep.pens.find(slot);
        if (found == sweep.pens.end()) continue;
        const printer::AnnouncedPen& pen = found->second;
        const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
        const std::int64_t top = std::int64_t{sweep.verticalPosition} + h.nozzleOffset +
                                 std::int64_t{pen.firstNozzle} * (4800 / h.nozzlesPerInch) - head.pageTop;
        if (top % rowStep != 0 && between.empty()) {
            between = "a sweep's first nozzle at " + std::to_string(top) + "/4800 inch, between two rows";
        }
        if (sweep.rows.count(slot) == 0) continue;
        const std::int64_t penRows = std::int64_t{sweep.rows.at(slot)} * job.dpiY / pen.dataYResolution;
        for (std::int64_t j = 0; j < penRows; ++j) ++under[top / rowStep + j];
    }
    return under;
}

std::string RowList(const std::set<int>& set) {
    std::string text;
    int shown = 0;
    for (const int y : set) {
        if (++shown > 6) return text.append(" ...");
        text += ' ';
        text += std::to_string(y);
    }
    return text;
}

// What went wrong on one page, in a line; empty when it printed right.
std::string Check(const Job& job, const std::vector<Image>& images, const Printed& printed) {
    std::ostringstream wrong;
    if (!printed.rendered.taken) return "the module has no print mode for the page";
    if (!printed.rendered.refusal.empty()) return printed.rendered.refusal;
    if (!printed.ran) return "the printer stops: " + printed.error;
    if (printed.pages.size() != 1 || !printed.pages[0].ejected) return "not one ejected page";
    if (!printed.rendered.checks.empty()) wrong << "check failed: " << printed.rendered.checks.front() << "; ";
    const printer::PrintedPage& page = printed.pages[0];
    if (page.dotsOutsidePage != 0) wrong << page.dotsOutsidePage << " dots off the page; ";
    for (std::size_t i = 0; i < job.planes.size(); ++i) {
        const int id = job.planes[i];
        const Image& image = images[i];
        std::set<int> missing, extra, twice;
        // The passes share a dot out: it fires on one of them.
        pageprint::VisitDots(page, id, image, job.dpiX, job.dpiY, [&](int row, bool ink, int fired) {
            if (ink && fired == 0) missing.insert(row);
            if (!ink && fired != 0) extra.insert(row);
            if (fired > 1 && ModuleNamed(job.module).dotsFireOnce) twice.insert(row);
        });
        if (!missing.empty()) wrong << "pen " << id << " misses dots on rows" << RowList(missing) << "; ";
        if (!extra.empty()) wrong << "pen " << id << " fires extra dots on rows" << RowList(extra) << "; ";
        if (!twice.empty()) wrong << "pen " << id << " fires dots twice on rows" << RowList(twice) << "; ";
        std::string between;
        const std::map<std::int64_t, int> under = Coverage(job, printed, id, between);
        if (!between.empty()) wrong << "pen " << id << ": " << between << "; ";
        const auto passes = printed.rendered.passes.find(id);
        if (passes == printed.rendered.passes.end() || passes->second == 0) {
            wrong << "pen " << id << " has no shingler in its mode's records; ";
            continue;
        }
        // Where two swaths meet a row may pass under one sweep more.
        const int least = passes->second, most = passes->second + 1;
        std::set<int> short_, over;
        int fewest = most;
        for (int y = 0; y < image.height; ++y) {
            if (image.RowBlank(y)) continue;
            const auto at = under.find(y);
            const int n = at == under.end() ? 0 : at->second;
            fewest = std::min(fewest, n);
            if (n < least) short_.insert(y);
            if (n > most) over.insert(y);
        }
        if (!short_.empty()) {
            wrong << "pen " << id << " rows under fewer than " << least << " sweeps (" << fewest << "):" << RowList(short_) << "; ";
        }
        if (!over.empty()) wrong << "pen " << id << " rows under more than " << most << " sweeps:" << RowList(over) << "; ";
    }
    return wrong.str();
}

// A print mode's shape from a probe page of one tall block: the page
// resolution it takes, its swath in page rows, and a fingerprint of its
// sweeps (positions, directions, nozzles) that tells modes apart.
struct Probe {
    bool found = false;
    std::string fault;  // a page the mode took and did not print right
    Job job;
    int swath = 0;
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
        // A resolution the mode does not take is the next one's turn; a page
        // it took must print.
        if (!printed.rendered.taken) continue;
        probe.found = true;
        probe.job = job;
        probe.fault = Check(job, images, printed);
        if (!probe.fault.empty()) return probe;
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
        return probe;
    }
    return probe;
}

struct FamilyCase {
    std::string module;
    std::vector<int> planes;
    int quality;  // the tool's setting, 0 to 5
    int part = 0;  // the gaps of this remainder ...
    int parts = 1;  // ... of this divisor, so the long families run side by side
};

std::string PlanesName(const std::vector<int>& planes) { return planes.size() == 1 ? "black" : "black_and_colour"; }

void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << c.module << " " << PlanesName(c.planes) << " quality " << c.quality;
}

class GapFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(GapFamily, EveryDotUnderAllItsPassesAndEveryRowAtItsPlace) {
    const FamilyCase& c = GetParam();
    const Module& module = ModuleNamed(c.module);
    const int qualityCode = module.qualityCodes[static_cast<std::size_t>(c.quality)];
    // Only media that change what the cutter does print the family; every
    // media must have a mode that prints its probe.
    std::set<std::string> seen;
    std::vector<Probe> probes;
    for (int media = 0; media < module.mediaCount; ++media) {
        Job job;
        job.module = c.module;
        job.planes = c.planes;
        job.qualityCode = qualityCode;
        job.media = media;
        const Probe probe = ProbeOf(job);
        if (!probe.found) {
            ADD_FAILURE() << "media " << media << ": no print mode takes the page at any resolution";
        } else if (!probe.fault.empty()) {
            ADD_FAILURE() << "media " << media << " (" << probe.job.dpiX << "x" << probe.job.dpiY
                          << " dpi), the probe page: " << probe.fault;
        } else if (seen.insert(probe.fingerprint).second) {
            probes.push_back(probe);
        }
    }
    ASSERT_FALSE(probes.empty()) << "no media prints at this quality";
    std::vector<std::string> failures;
    for (const Probe& probe : probes) {
        ASSERT_GT(probe.swath, 0);
        const int stride = c.parts * (c.module == "orvel" ? kOrvelGapStride : kGapStride);
        for (int gap = 1 + c.part; gap <= 2 * probe.swath; gap += stride) {
            const Shape shape = ShapeOf(gap, probe.swath);
            const std::vector<Image> images = Images(probe.job, shape);
            const std::string wrong = Check(probe.job, images, Print(probe.job, images));
            if (!wrong.empty()) {
                std::ostringstream line;
                line << "media " << probe.job.media << " (" << probe.job.dpiX << "x" << probe.job.dpiY << " dpi, swath "
                     << probe.swath << " rows), gap " << gap << " (blocks " << shape.aStart << "-" << shape.aEnd - 1
                     << " and " << shape.bStart << "-" << shape.bEnd - 1 << "): " << wrong;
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
        for (const std::vector<int>& planes : module.pages) {
            for (const int quality : {0, 1, 2, 3, 5}) {
                for (int part = 0; part < parts; ++part) cases.push_back({module.name, planes, quality, part, parts});
            }
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<FamilyCase>& param) {
    const FamilyCase& c = param.param;
    std::string name = c.module;
    // Appended piece by piece: gcc 12 warns falsely of overlapping copies in
    // a literal added to a temporary string.
    if (ModuleNamed(c.module).pages.size() > 1) name.append("_").append(PlanesName(c.planes));
    name.append("_quality_").append(std::to_string(c.quality));
    if (c.parts > 1) name.append("_part_").append(std::to_string(c.part));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modules, GapFamily, ::testing::ValuesIn(FamilyCases()), CaseName);

// A full Letter page (11 inches of rows) of short bars below blank bands of
// many heights, some taller than two swaths, down to the page's foot: the
// skips add up over the page, and each bar below one must still print whole
// and at its rows.
Image BarsBelowBlankBands(int rowsPerInch) {
    constexpr int kBlank[] = {3, 40, 91, 92, 129, 200, 64, 300, 700, 127, 1000};
    constexpr int kBar[] = {1, 2, 3, 5, 4};
    const int height = 11 * rowsPerInch;
    Image image(kWidth, height);
    int y = 0;
    for (int i = 0;; ++i) {
        y += kBlank[i % std::size(kBlank)];
        const int bar = kBar[i % std::size(kBar)];
        if (y + bar > height) break;
        Fill(image, y, y + bar, 0);
        y += bar;
    }
    return image;
}

class FullPage : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FullPage, BarsBelowBlankBandsPrintWholeAtTheirRows) {
    const FamilyCase& c = GetParam();
    Job job;
    job.module = c.module;
    job.planes = c.planes;
    job.qualityCode = ModuleNamed(c.module).qualityCodes[static_cast<std::size_t>(c.quality)];
    const Probe probe = ProbeOf(job);
    ASSERT_TRUE(probe.found) << "no print mode takes the page";
    ASSERT_EQ(probe.fault, "");
    const Image bars = BarsBelowBlankBands(probe.job.dpiY);
    const std::vector<Image> images(c.planes.size(), bars);
    EXPECT_EQ(Check(probe.job, images, Print(probe.job, images)), "");
}

std::vector<FamilyCase> FullPageCases() {
    std::vector<FamilyCase> cases;
    for (const std::vector<int>& planes : ModuleNamed("kestrin").pages) {
        for (const int quality : {0, 1, 2, 3, 5}) cases.push_back({"kestrin", planes, quality});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modules, FullPage, ::testing::ValuesIn(FullPageCases()), CaseName);

}  // namespace
