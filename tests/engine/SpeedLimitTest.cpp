// orvel's compiled-in print modes carry an ink-flux limit: a sweep that
// would fire more drops over a stretch of the page than the pens can refill
// at full speed goes slower; a sparse one keeps the mode's speed.  Either
// way every dot prints where it was fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/AssertRecorder.h"

namespace {

constexpr int kModeSpeed = 20;  // the carriage speed the modes' print elements give

printer::PageImage Page(int percent) {
    printer::PageImage image(1200, 600);
    std::mt19937 random(7);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (static_cast<int>(random() % 100) < percent) image.Set(x, y);
        }
    }
    return image;
}

struct Mode {
    int model, media, qualityCode;
};

int SlowestSweep(const Mode& mode, const printer::PageImage& image) {
    AssertRecorder checks;
    const printer::PrinterModel model = pageprint::PrintPage(OrvelProfile(), mode.model, mode.media, mode.qualityCode,
                                                             {{0, &image}}, 1200, printer::OrvelHead(mode.model));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    EXPECT_EQ(model.Pages().size(), 1u);
    if (model.Pages().empty()) return 0;
    pageprint::ExpectPrinted(model.Pages()[0], 0, image, 1);
    int slowest = 255;
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) slowest = std::min<int>(slowest, sweep.carriageSpeed);
    return slowest;
}

TEST(SpeedLimit, ADenseSweepGoesSlowerThanASparseOne) {
    const printer::PageImage solid = Page(100);
    const printer::PageImage sparse = Page(5);
    // The one-pass modes of models 0 and 1, whose pens are 720 nozzles tall,
    // on plain paper and on media 2.
    for (const Mode& mode : {Mode{0, 0, 2}, Mode{1, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "model " << mode.model << ", media " << mode.media);
        const int dense = SlowestSweep(mode, solid);
        EXPECT_GT(dense, 0);
        EXPECT_LT(dense, kModeSpeed);
        EXPECT_EQ(SlowestSweep(mode, sparse), kModeSpeed);
    }
}

}  // namespace
