// The job writer's sweep path end to end: hand-made sweeps over a page of
// bands go out as load sweep, sweep pens and (one sweep late) sweep data, and
// the printer model, reading only the stream, prints the page that was fed.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "orvel/OrvelProfile.h"
#include "printer/PrinterModel.h"
#include "printer/SweepFixture.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZemviJobWriter.h"

using namespace sweepfixture;

namespace {

constexpr std::uint16_t kDpi = 600;
constexpr std::int32_t kPageTop = 600;  // the page origin, 1/8 inch, in 1/4800

// One plane's page image, a bit per dot, rows of whole bytes.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> rows;

    Image(int w, int h) : width(w), height(h), rows(static_cast<std::size_t>(h), std::vector<std::uint8_t>(
                                                                                   static_cast<std::size_t>(w / 8))) {}
    bool Bit(int x, int y) const {
        return (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
    }
    void Set(int x, int y) {
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
};

// Sparse dots, a blank band in the middle, ink on all four edges.
Image TestImage(int width, int height, unsigned seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        if (y >= height / 2 - 3 && y < height / 2 + 3) continue;
        for (int x = 0; x < width; ++x) {
            if (random() % 5 == 0 || x == 0 || x == width - 1 || y == 0 || y == height - 1) image.Set(x, y);
        }
    }
    return image;
}

// Pass masks: odd and even checkerboard cells of the nozzle row and column.
std::uint32_t Checker(std::uint32_t set, std::uint32_t row, std::uint32_t column) {
    return ((row + column / 3) % 2) ^ set;
}

class SweepPath : public ::testing::Test {
protected:
    void StartPage(const std::vector<int>& planes, int width, int height) {
        PlaneTable table{};
        for (int id : planes) table[static_cast<std::size_t>(id)] = {1, kDpi, kDpi, 0, id};
        format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 ? 0 : 4);
        page.horizontalResolution = page.verticalResolution = kDpi;
        page.pageWidth = width;
        page.pageHeight = height;
        rowBytes = static_cast<std::uint32_t>(width / 8);
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
        writer.StartPage(0, &page, 0, format);
        sweepPage.config = store->GetConfig();
        sweepPage.format = format;
        sweepPage.verticalOrigin = 300;
    }
    void Feed(const std::vector<std::pair<int, const Image*>>& planes) {
        writer.SwathManager().StartSweeps(sweepPage, &supply);
        CRasterBandList list;
        for (int y = 0; y < planes[0].second->height; ++y) {
            auto band = std::make_unique<CRasterBand>(format, rowBytes);
            for (const auto& [id, image] : planes) {
                band->StoreLine(id, 0, 0, image->rows[static_cast<std::size_t>(y)].data(), rowBytes,
                                CRasterLine::kCopy);
            }
            list.Append(std::move(band));
        }
        writer.AddRasters(&list);
    }
    // Two complementary passes per band of 16 nozzle rows, alternating
    // direction, over the whole page and one band past its end.
    void QueueTwoPassSweeps(const std::vector<std::uint32_t>& pens, int height) {
        for (int top = 0, n = 0; top < height + 16; top += 16) {
            for (int pass = 0; pass < 2; ++pass, ++n) {
                std::vector<PenSpec> specs;
                for (std::uint32_t id : pens) {
                    PenSpec spec;
                    spec.penId = id;
                    spec.plane = static_cast<std::uint8_t>(id);
                    spec.firstRow = 2 * top;
                    spec.lastRow = 2 * (top + 15);
                    spec.firstNozzle = 0;
                    spec.lastNozzle = 15;
                    spec.maskSet = masks[static_cast<std::size_t>(pass)].data();
                    spec.maskRows = 16;
                    spec.maskColumns = 64;
                    specs.push_back(spec);
                }
                supply.sweeps.push_back(MakeSweep(cutter, store, 2 * top, n % 2 == 0 ? 2 : 1, specs));
            }
        }
    }
    printer::PrinterModel Print() {
        printer::Head head;
        for (printer::HeadSlot& slot : head.slots) slot.nozzlesPerInch = 600;
        head.pageTop = kPageTop;
        printer::PrinterModel model(head);
        EXPECT_TRUE(model.Run(stream.Bytes())) << model.Error();
        return model;
    }

    TestStore store{OrvelEngineProfile()};
    FakeCutter cutter{store};
    QueuedSupply supply;
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer{OrvelProfile(), 2, 1};
    RasterFormat format;
    PageInfo page{};
    SweepPage sweepPage;
    std::uint32_t rowBytes = 0;
    // Two passes' masks: odd and even checkerboard cells.
    const std::array<std::vector<std::uint8_t>, 2> masks = {
        MaskSet(16, 8, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(0, r, c); }),
        MaskSet(16, 8, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(1, r, c); })};
};

void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int passes) {
    ASSERT_EQ(page.planes.count(slot), 1u);
    const printer::PrintedPlane& plane = page.planes.at(slot);
    ASSERT_GE(plane.width, image.width);
    ASSERT_GE(plane.height, image.height);
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const bool ink = x < image.width && y < image.height && image.Bit(x, y);
            if (plane.Fired(x, y) != (ink ? passes : 0) && ++wrong < 5) {
                ADD_FAILURE() << "slot " << slot << " dot " << x << "," << y << " fired " << int(plane.Fired(x, y));
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST_F(SweepPath, TwoComplementaryPassesPrintTheImageOnce) {
    const int width = 256, height = 40;
    const Image image = TestImage(width, height, 1);
    StartPage({0}, width, height);
    QueueTwoPassSweeps({0}, height);
    Feed({{0, &image}});
    writer.EndPage();
    writer.EndJob();

    printer::PrinterModel model = Print();
    ASSERT_EQ(model.Pages().size(), 1u);
    const printer::PrintedPage& printed = model.Pages()[0];
    EXPECT_TRUE(printed.ejected);
    EXPECT_EQ(printed.sweeps, 8);
    EXPECT_EQ(printed.dotsOutsidePage, 0u);
    EXPECT_EQ(printed.dotsOutsideData, 0u);
    ExpectPrinted(printed, 0, image, 1);
}
