// Two blocks of ink with a blank stretch between them, of every length from
// one row to two swaths, the blocks starting and ending at every row phase of
// a sweep: the cutter skips the stretch and moves the paper to the next
// block.  Below it every row must still get all its passes, and every sweep
// must put its pens' rows on the page's rows, not between two of them.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "KestrinPagePrint.h"
#include "printer/ModuleHead.h"
#include "printer/PageImage.h"
#include "printer/PagePrint.h"
#include "printer/PrinterModel.h"
#include "support/AssertRecorder.h"

namespace {

using Image = printer::PageImage;

constexpr int kWidth = 16;      // narrow: the rows are what is tested
constexpr int kSwathRows = 64;  // rows the paper moves a sweep
constexpr int kRowDpi = 600;

struct Blocks {
    int top, first, gap, second;
    int Height() const { return top + first + gap + second + 3; }
};

// The gap's lengths, with block heights that walk through every row phase of
// the swath as the gap grows (37 and 13 share no factor with 64).
std::vector<Blocks> Family() {
    std::vector<Blocks> family;
    for (int gap = 1; gap <= 2 * kSwathRows; ++gap) {
        family.push_back({gap % 5, 20 + gap * 37 % kSwathRows, gap, 10 + gap * 13 % kSwathRows});
    }
    return family;
}

Image Draw(const Blocks& b) {
    Image image(kWidth, b.Height());
    for (int y = b.top; y < b.top + b.first; ++y) {
        for (int x = 0; x < kWidth; ++x) image.Set(x, y);
    }
    const int second = b.top + b.first + b.gap;
    for (int y = second; y < second + b.second; ++y) {
        for (int x = 0; x < kWidth; ++x) image.Set(x, y);
    }
    return image;
}

// What went wrong on one page, in a few words; empty when nothing did.
std::string Faults(const printer::PrinterModel& model, const pageprint::Planes& planes, int passes, int most) {
    const printer::Head& head = printer::KestrinHead();
    const std::int64_t row = 4800 / kRowDpi;
    if (model.Pages().size() != 1) return "no page";
    const printer::PrintedPage& page = model.Pages()[0];
    for (const auto& [slot, image] : planes) {
        const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
        std::vector<int> under(static_cast<std::size_t>(image->height));
        for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
            const auto pen = sweep.pens.find(slot);
            if (pen == sweep.pens.end()) continue;
            const std::int64_t pitch = 4800 / h.nozzlesPerInch;
            const std::int64_t top = sweep.verticalPosition + h.nozzleOffset +
                                     std::int64_t{pen->second.firstNozzle} * pitch - head.pageTop;
            if (top % row != 0) {
                return "slot " + std::to_string(slot) + ": a sweep's first nozzle at " + std::to_string(top) +
                       "/4800 inch, between two rows";
            }
            const std::int64_t rows = (pen->second.lastNozzle - pen->second.firstNozzle) * pitch / row + 1;
            for (std::int64_t j = top / row; j < top / row + rows; ++j) {
                if (j >= 0 && j < image->height) ++under[static_cast<std::size_t>(j)];
            }
        }
        const auto plane = page.planes.find(slot);
        for (int y = 0; y < image->height; ++y) {
            const int n = under[static_cast<std::size_t>(y)];
            if (!image->RowBlank(y) && (n < passes || n > most)) {
                return "slot " + std::to_string(slot) + " row " + std::to_string(y) + " under " +
                       std::to_string(under[static_cast<std::size_t>(y)]) + " sweeps";
            }
            for (int x = 0; x < kWidth; ++x) {
                const int fired = plane == page.planes.end() || y >= plane->second.height ? 0 : plane->second.Fired(x, y);
                if (fired != (image->Bit(x, y) ? 1 : 0)) {
                    return "slot " + std::to_string(slot) + " dot " + std::to_string(x) + "," + std::to_string(y) +
                           " fired " + std::to_string(fired) + " times";
                }
            }
        }
    }
    return {};
}

struct Case {
    const char* name;
    int code;  // raster-format code
    std::vector<int> slots;
    int qualityCode;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " at quality " << c.qualityCode; }

class KestrinGapFamily : public ::testing::TestWithParam<Case> {};

TEST_P(KestrinGapFamily, EveryRowGetsAllItsPassesOnThePagesRows) {
    const Case& c = GetParam();
    // By quality code -2 .. 2; at 0 the rows where two swaths meet pass
    // under a third sweep.
    constexpr int kPasses[] = {1, 1, 2, 4, 2};
    constexpr int kMost[] = {1, 1, 3, 4, 2};
    int failed = 0;
    for (const Blocks& b : Family()) {
        const Image image = Draw(b);
        pageprint::Planes planes;
        for (int slot : c.slots) planes.emplace_back(slot, &image);
        AssertRecorder checks;
        const auto dpi = static_cast<std::uint16_t>(c.qualityCode == -2 ? 300 : 600);
        const printer::PrinterModel model = kestrinprint::PrintPage(0, 0, c.qualityCode, c.code, dpi, planes);
        std::string fault = Faults(model, planes, kPasses[c.qualityCode + 2], kMost[c.qualityCode + 2]);
        if (fault.empty() && !checks.Messages().empty()) fault = "check failed: " + checks.Messages().front();
        if (!fault.empty() && ++failed <= 3) {
            ADD_FAILURE() << "gap " << b.gap << " (blocks " << b.first << " and " << b.second << " rows from row "
                          << b.top << "): " << fault;
        }
    }
    EXPECT_EQ(failed, 0);
}

// A full Letter page (11 inches of rows) of short bars below blank bands of
// many heights, some taller than two swaths, down to the page's foot: the
// skips add up over the page, and each bar below one must still print whole
// and at its rows.
Image BarsBelowBlankBands() {
    constexpr int kHeight = 11 * kRowDpi;
    constexpr int kBlank[] = {3, 40, 91, 92, 129, 200, 64, 300, 700, 127, 1000};
    constexpr int kBar[] = {1, 2, 3, 5, 4};
    Image image(kWidth, kHeight);
    int y = 0;
    for (int i = 0;; ++i) {
        y += kBlank[i % std::size(kBlank)];
        const int bar = kBar[i % std::size(kBar)];
        if (y + bar > kHeight) break;
        for (int row = y; row < y + bar; ++row) {
            for (int x = 0; x < kWidth; ++x) image.Set(x, row);
        }
        y += bar;
    }
    return image;
}

class KestrinFullPage : public ::testing::TestWithParam<Case> {};

TEST_P(KestrinFullPage, BarsBelowBlankBandsPrintWholeAtTheirRows) {
    const Case& c = GetParam();
    constexpr int kPasses[] = {1, 1, 2, 4, 2};
    constexpr int kMost[] = {1, 1, 3, 4, 2};
    static const Image image = BarsBelowBlankBands();
    pageprint::Planes planes;
    for (int slot : c.slots) planes.emplace_back(slot, &image);
    AssertRecorder checks;
    const auto dpi = static_cast<std::uint16_t>(c.qualityCode == -2 ? 300 : 600);
    const printer::PrinterModel model = kestrinprint::PrintPage(0, 0, c.qualityCode, c.code, dpi, planes);
    EXPECT_EQ(Faults(model, planes, kPasses[c.qualityCode + 2], kMost[c.qualityCode + 2]), "");
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int quality = -2; quality <= 2; ++quality) {
        cases.push_back({"black", 1, {0}, quality});
        cases.push_back({"black_and_colour", 4, {0, 1, 2, 3}, quality});
    }
    return cases;
}

// Built by appending: g++ 12 at -O3 misreads a prepended literal as an
// overlapping copy.
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    const int q = param.param.qualityCode;
    std::string name = std::string(param.param.name) + "_quality_";
    if (q < 0) name += 'm';
    name += std::to_string(q < 0 ? -q : q);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modes, KestrinGapFamily, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Modes, KestrinFullPage, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
