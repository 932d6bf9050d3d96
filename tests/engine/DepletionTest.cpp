// orvel's 2-bit draft modes lay several drops of black on a 600 dpi pixel.
// On the media whose directory entry asks for black depletion, the highest of
// them are left out: every inked pixel still prints, with fewer drops than
// the same page gets on plain paper, and nothing fires outside the ink.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/AssertRecorder.h"

namespace {

constexpr int kModel = 2;
constexpr int kDraft = -1;  // host quality code of draft: 600 dpi, 2-bit
constexpr int kDpi = 600;

// A solid block inside blank margins.
printer::PageImage Block() {
    printer::PageImage image(256, 320);
    for (int y = 40; y < 280; ++y) {
        for (int x = 32; x < 224; ++x) image.Set(x, y);
    }
    return image;
}

// The drops each fed pixel got: one count a pixel, 0 for blank pixels that
// stayed blank, -1 for any that fired.
std::set<int> DropsPerPixel(int media, const printer::PageImage& image) {
    AssertRecorder checks;
    const printer::PrinterModel model =
        pageprint::PrintPage(OrvelProfile(), kModel, media, kDraft, {{0, &image}}, kDpi, printer::OrvelHead(kModel));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    std::set<int> counts;
    if (model.Pages().size() != 1 || model.Pages()[0].planes.count(0) == 0) {
        ADD_FAILURE() << "media " << media << " printed no black";
        return counts;
    }
    const printer::PrintedPlane& plane = model.Pages()[0].planes.at(0);
    const int fx = plane.xResolution / kDpi;
    const int fy = plane.yResolution / kDpi;
    std::map<std::pair<int, int>, int> drops;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) drops[{x / fx, y / fy}] += plane.Fired(x, y);
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int fired = drops[{x, y}];
            counts.insert(image.Bit(x, y) ? fired : (fired != 0 ? -1 : 0));
        }
    }
    return counts;
}

TEST(Depletion, TheHeavyInkMediaGetFewerDropsOfBlackOnEveryPixel) {
    const printer::PageImage image = Block();
    const std::set<int> plain = DropsPerPixel(0, image);
    const std::set<int> depleted = DropsPerPixel(2, image);  // its entry asks for depletion
    // Blank pixels stay blank; each inked pixel gets one number of drops.
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(depleted.size(), 2u);
    EXPECT_EQ(*plain.begin(), 0);
    EXPECT_EQ(*depleted.begin(), 0);
    EXPECT_GT(*depleted.rbegin(), 0);
    EXPECT_LT(*depleted.rbegin(), *plain.rbegin());
}

}  // namespace
