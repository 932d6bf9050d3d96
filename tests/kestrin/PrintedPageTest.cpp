// Kestrin pages printed end to end: the job writer finds the print mode of
// its compiled-in databases, cuts the page into sweeps and codes them, and
// the printer model, reading only the stream with kestrin's head, prints
// each pen.  What it printed must be the bitmap the module was fed, dot for
// dot, and nothing off the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KestrinPagePrint.h"
#include "printer/ModuleHead.h"
#include "printer/PageImage.h"
#include "printer/PagePrint.h"
#include "printer/PrinterModel.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

using Image = printer::PageImage;

// Ink on the page's first and last rows and columns, a diagonal, a blank
// band in the middle and random specks elsewhere: rows at both ends of a
// sweep, rows no sweep needs and columns at the data's edges.
Image Draw(int width, int height, unsigned seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        const bool band = y >= height / 3 && y < height / 2;
        for (int x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1 || x == y;
            if (edge || (!band && random() % 3 == 0)) image.Set(x, y);
        }
    }
    return image;
}

struct Layout {
    const char* name;
    int code;  // raster-format code
    std::vector<int> slots;
};

constexpr int kWidth = 256;
constexpr int kHeight = 480;

// A page layout, the database the job mode chooses, and a quality the host
// asks for; each case prints the layout on every media that database has.
struct Case {
    Layout layout;
    std::uint32_t jobMode;  // 16 chooses the alternate database
    int qualityCode;
};

class KestrinPrintedPage : public ::testing::TestWithParam<Case> {};

// The sweeps every row of ink lies under, by the host's quality code: -2 and
// -1 (superdraft, draft) one pass; 0 (normal) 2 advancing passes with the
// masker's masks, rows where two swaths meet under a third; 1 (best) 4 with
// the masker's masks; 2 (marvelous) 2 with stored ones.  Superdraft takes
// its pages at 300 columns an inch, the other qualities at 600.
int PassesOf(int qualityCode) {
    constexpr int kPasses[] = {1, 1, 2, 4, 2};
    return kPasses[qualityCode + 2];
}
int MostPassesOf(int qualityCode) { return qualityCode == 0 ? 3 : PassesOf(qualityCode); }
std::uint16_t DpiOf(int qualityCode) { return qualityCode == -2 ? 300 : 600; }

TEST_P(KestrinPrintedPage, PrintsTheFedBitmapDotForDot) {
    const Case& c = GetParam();
    const int media = c.jobMode == 16 ? 7 : 9;
    std::vector<Image> images;
    for (int slot : c.layout.slots) images.push_back(Draw(kWidth, kHeight, static_cast<unsigned>(slot + 1)));
    pageprint::Planes planes;
    for (std::size_t i = 0; i < c.layout.slots.size(); ++i) planes.emplace_back(c.layout.slots[i], &images[i]);
    for (int m = 0; m < media; ++m) {
        SCOPED_TRACE("media " + std::to_string(m));
        std::vector<std::string> failed;
        const AssertHook previous = SetAssertHook([&](const AssertFailure& f) {
            failed.push_back(std::string(f.message) + " at " + f.file + ":" + std::to_string(f.line));
        });
        const printer::PrinterModel model =
            kestrinprint::PrintPage(c.jobMode, m, c.qualityCode, c.layout.code, DpiOf(c.qualityCode), planes);
        SetAssertHook(previous);
        for (const std::string& f : failed) ADD_FAILURE() << "check failed: " << f;
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_TRUE(page.ejected);
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        EXPECT_EQ(page.dotsOutsideData, 0u);
        for (const auto& [slot, image] : planes) {
            ASSERT_EQ(page.planes.count(slot), 1u) << "slot " << slot << " printed nothing";
            pageprint::ExpectPrinted(page, slot, *image, 1);
            pageprint::ExpectPasses(model, printer::KestrinHead(), slot, *image, PassesOf(c.qualityCode),
                                    MostPassesOf(c.qualityCode));
        }
    }
}

std::vector<Case> Cases() {
    const Layout layouts[] = {{"black", 1, {0}}, {"black_and_colour", 4, {0, 1, 2, 3}}, {"colour", 4, {1, 2, 3}}};
    std::vector<Case> cases;
    for (const Layout& layout : layouts) {
        for (const std::uint32_t jobMode : {0u, 16u}) {
            for (int quality = -2; quality <= 2; ++quality) cases.push_back({layout, jobMode, quality});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, KestrinPrintedPage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             const Case& c = param.param;
                             std::string quality = c.qualityCode < 0 ? "m" : "";
                             quality += std::to_string(c.qualityCode < 0 ? -c.qualityCode : c.qualityCode);
                             return std::string(c.layout.name) + (c.jobMode == 16 ? "_alternate" : "_primary") +
                                    "_quality_" + quality;
                         });

}  // namespace
