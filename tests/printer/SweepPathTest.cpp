// The job writer's sweep path end to end: hand-made sweeps over a page of
// bands go out as load sweep, sweep pens and (one sweep late) sweep data, and
// the printer model, reading only the stream, prints the page that was fed.
#include <gtest/gtest.h>

#include <algorithm>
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

// A job writer with a page open and sweeps queued by hand.
struct Rig {
    void StartPage(const std::vector<int>& planes, int width, int height, std::uint16_t rasterX = kDpi) {
        PlaneTable table{};
        for (int id : planes) table[static_cast<std::size_t>(id)] = {1, rasterX, kDpi, 0, id};
        format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 ? 0 : 4);
        page.horizontalResolution = page.verticalResolution = kDpi;
        page.pageWidth = width;
        page.pageHeight = height;
        rowBytes = static_cast<std::uint32_t>(width / 8 * rasterX / kDpi);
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
    void QueueTwoPassSweeps(const std::vector<std::uint32_t>& pens, int height,
                            void (*adjust)(PenSpec&, int pass) = nullptr) {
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
                    if (adjust != nullptr) adjust(spec, pass);
                    specs.push_back(spec);
                }
                supply.sweeps.push_back(MakeSweep(cutter, store, 2 * top, n % 2 == 0 ? 2 : 1, specs));
            }
        }
    }
    printer::PrinterModel Print(std::uint8_t subSweeps = 1) {
        printer::Head head;
        for (printer::HeadSlot& slot : head.slots) {
            slot.nozzlesPerInch = 600;
            slot.subSweeps = subSweeps;
        }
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
    CZemviJobWriter writer{OrvelProfile(), 3, 1};  // a model whose print mode takes 600 dpi rows
    RasterFormat format;
    PageInfo page{};
    SweepPage sweepPage;
    std::uint32_t rowBytes = 0;
    // Two passes' masks: odd and even checkerboard cells.
    const std::array<std::vector<std::uint8_t>, 2> masks = {
        MaskSet(16, 8, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(0, r, c); }),
        MaskSet(16, 8, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(1, r, c); })};
};

class SweepPath : public ::testing::Test, protected Rig {};

void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int passes) {
    if (page.planes.count(slot) == 0) {
        // Nothing fired: right only for a blank image.
        for (const auto& row : image.rows) {
            ASSERT_EQ(std::count(row.begin(), row.end(), 0), static_cast<std::ptrdiff_t>(row.size())) << "slot " << slot;
        }
        return;
    }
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

// Two planes whose pens sit apart on the head: the nearer plane's rows get
// zero groups in front, the other's behind (swapped right to left), and the
// announced data columns put both back where the host drew them.
TEST_F(SweepPath, PlanesOffsetOnTheHeadLandOnTheirOwnColumns) {
    const int width = 256, height = 40;
    const Image black = TestImage(width, height, 2);
    const Image cyan = TestImage(width, height, 3);
    StartPage({0, 1}, width, height);
    sweepPage.modelPlaneOffsets = {0, 16, 0, 0, 0, 0};  // 1/300 inch: 32 dots
    penMap.SetEntry(1, 0, 3);
    QueueTwoPassSweeps({0, 1}, height);
    Feed({{0, &black}, {1, &cyan}});
    writer.EndPage();

    printer::PrinterModel model = Print();
    ASSERT_EQ(model.Pages().size(), 1u);
    const printer::PrintedPage& printed = model.Pages()[0];
    EXPECT_EQ(printed.dotsOutsidePage, 0u);
    EXPECT_EQ(printed.dotsOutsideData, 0u);
    ExpectPrinted(printed, 0, black, 1);
    ExpectPrinted(printed, 1, cyan, 1);
    ASSERT_FALSE(model.Sweeps().empty());
    const printer::AnnouncedSweep& first = model.Sweeps()[0];
    EXPECT_EQ(first.pens.at(0).dataStart + 32 * 8, first.pens.at(1).dataStart);

    // Each sweep's data comes after the next sweep's load packets.
    const std::vector<std::string> log = model.PacketLog();
    const std::vector<std::string> opening = {"load page", "load sweep", "sweep pens", "load sweep", "sweep pens",
                                              "sweep data"};
    ASSERT_GE(log.size(), 4 + opening.size());
    EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.begin() + 5 + static_cast<std::ptrdiff_t>(opening.size())),
              opening);
    EXPECT_EQ(log.back(), "eject page");
}

// Data at twice the raster's resolution: each raster dot fires two dots.
TEST_F(SweepPath, ExpandedRasterFiresTwoDotsPerPixel) {
    const int width = 128, height = 24;
    const Image image = TestImage(width, height, 4);
    StartPage({0}, width, height);
    QueueTwoPassSweeps({0}, height, [](PenSpec& spec, int) {
        spec.dataXResolution = 1200;
        spec.firingResolution = 1200;
    });
    Feed({{0, &image}});
    writer.EndPage();

    printer::PrinterModel model = Print();
    Image wide(2 * width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!image.Bit(x, y)) continue;
            wide.Set(2 * x, y);
            wide.Set(2 * x + 1, y);
        }
    }
    ASSERT_EQ(model.Pages().size(), 1u);
    EXPECT_EQ(model.Pages()[0].planes.at(0).xResolution, 1200);
    ExpectPrinted(model.Pages()[0], 0, wide, 1);
}

// Two bits per dot: the pen sends a mask parameter block ahead of its data,
// the load sweep describes it, and each dot with any level set fires.
TEST_F(SweepPath, TwoBitDotsSendTheirMaskBlock) {
    const int width = 128, height = 24;
    const Image image = TestImage(width, height, 5);
    // The raster carries two bits per dot: level 1 where the image has ink.
    Image levels(2 * width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.Bit(x, y)) levels.Set(2 * x + 1, y);
        }
    }
    // The print mode's raster is 600 dpi; its two-bit dots are 300 dpi wide.
    StartPage({0}, 2 * width, height);
    static std::vector<std::uint8_t> block(256);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    // Two-bit masks: both bits of a dot follow the dot's checker cell.
    static const std::array<std::vector<std::uint8_t>, 2> twoBitMasks = {
        MaskSet(16, 16, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(0, r, c / 2); }),
        MaskSet(16, 16, 1, [](std::uint32_t, std::uint32_t r, std::uint32_t c) { return Checker(1, r, c / 2); })};
    QueueTwoPassSweeps({0}, height, [](PenSpec& spec, int pass) {
        spec.bitsPerDot = 2;
        spec.dataXResolution = kDpi / 2;
        spec.firingResolution = kDpi / 2;
        spec.maskSet = twoBitMasks[static_cast<std::size_t>(pass)].data();
        spec.packedMask = block.data();
        spec.blockSize = 256;
    });
    Feed({{0, &levels}});
    writer.EndPage();

    printer::PrinterModel model = Print();
    ASSERT_EQ(model.Pages().size(), 1u);
    ExpectPrinted(model.Pages()[0], 0, image, 1);
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        if (sweep.pens.empty()) continue;
        ASSERT_TRUE(sweep.pens.at(0).maskRecord);
        EXPECT_EQ(sweep.pens.at(0).subSweeps, 1);
        EXPECT_EQ(sweep.headerSize, 128u);  // 16 rows × 64 columns at one bit per level
        // Left to right sends the block's first half, right to left its second.
        EXPECT_EQ(sweep.data[0], sweep.direction == 0 ? 0 : 128);
    }
}

// Two sub-sweeps: each block's rows go out as two interleaved streams.
TEST_F(SweepPath, TwoSubSweepsInterleaveTwoStreams) {
    const int width = 128, height = 24;
    const Image image = TestImage(width, height, 6);
    StartPage({0}, width, height);
    QueueTwoPassSweeps({0}, height, [](PenSpec& spec, int) { spec.subSweeps = 2; });
    Feed({{0, &image}});
    writer.EndPage();

    printer::PrinterModel model = Print(2);
    ASSERT_EQ(model.Pages().size(), 1u);
    ExpectPrinted(model.Pages()[0], 0, image, 1);
}

// Noise codes to more than its raw size; the sweep still goes out whole, as
// coded data of the announced length, and prints every dot.
TEST_F(SweepPath, DataThatCodesLargerThanRawIsSentWhole) {
    const int width = 512, height = 16;
    Image noise(width, height);
    std::mt19937 random(8);
    for (auto& row : noise.rows) {
        for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
    }
    StartPage({0}, width, height);
    supply.sweeps.push_back(MakeSweep(cutter, store, 0, 2, {[] {
                                          PenSpec spec;
                                          spec.lastRow = 30;
                                          spec.lastNozzle = 15;
                                          spec.subSweeps = 2;  // two streams: fillers and links on every block
                                          return spec;
                                      }()}));
    Feed({{0, &noise}});
    writer.EndPage();

    printer::PrinterModel model = Print(2);
    ASSERT_EQ(model.Sweeps().size(), 1u);
    const printer::AnnouncedSweep& sweep = model.Sweeps()[0];
    EXPECT_TRUE(sweep.coded);
    EXPECT_GT(sweep.codedBytes, sweep.rawBytes);
    EXPECT_EQ(sweep.data.size(), sweep.headerSize + sweep.codedBytes);
    ExpectPrinted(model.Pages()[0], 0, noise, 1);
}

// Random pages, planes, head offsets, nozzle counts, resolutions, sub-sweeps
// and directions: whatever the sweeps, one pass with no mask prints the page
// exactly, and two complementary passes print it once.
TEST(SweepPathProperty, RandomSweepsPrintThePage) {
    std::mt19937 random(31337);
    for (int round = 0; round < 100; ++round) {
        Rig rig;
        const int width = 8 * (4 + static_cast<int>(random() % 40));
        const int height = 4 + static_cast<int>(random() % 30);
        const bool twoPlanes = random() % 2 != 0;
        const int nozzles = 4 + static_cast<int>(random() % 12);
        const bool twoPasses = random() % 2 != 0;
        const std::uint16_t dataX = random() % 3 == 0 ? 1200 : 600;
        const std::uint16_t subSweeps = random() % 2 != 0 ? 2 : 1;
        const std::uint32_t firstNozzle = random() % 4;  // the head's unused nozzles above the sweep's
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << width << "x" << height << " planes "
                                        << (twoPlanes ? 2 : 1) << " nozzles " << nozzles << " passes "
                                        << (twoPasses ? 2 : 1) << " data " << dataX << " sub-sweeps " << subSweeps);
        const Image black = TestImage(width, height, static_cast<unsigned>(random()));
        const Image cyan = TestImage(width, height, static_cast<unsigned>(random()));
        rig.StartPage(twoPlanes ? std::vector<int>{0, 1} : std::vector<int>{0}, width, height);
        rig.sweepPage.modelPlaneOffsets = {0, 16 * static_cast<std::uint32_t>(random() % 3), 0, 0, 0, 0};
        std::vector<std::uint32_t> pens = {0};
        if (twoPlanes) pens.push_back(1);
        for (int top = 0, n = 0; top < height + nozzles; top += nozzles) {
            for (int pass = 0; pass < (twoPasses ? 2 : 1); ++pass, ++n) {
                std::vector<PenSpec> specs;
                for (std::uint32_t id : pens) {
                    PenSpec spec;
                    spec.penId = id;
                    spec.plane = static_cast<std::uint8_t>(id);
                    spec.firstRow = 2 * top;
                    spec.lastRow = 2 * (top + nozzles - 1);
                    spec.firstNozzle = firstNozzle;
                    spec.lastNozzle = firstNozzle + static_cast<std::uint32_t>(nozzles - 1);
                    spec.dataXResolution = dataX;
                    spec.firingResolution = static_cast<std::int16_t>(dataX);
                    spec.subSweeps = subSweeps;
                    if (twoPasses) spec.maskSet = rig.masks[static_cast<std::size_t>(pass)].data();
                    specs.push_back(spec);
                }
                // The sweep's position is where nozzle 0 stands: two page
                // locations a nozzle above the first row printed.
                const auto position = static_cast<std::int32_t>(2 * top - 2 * static_cast<int>(firstNozzle));
                rig.supply.sweeps.push_back(MakeSweep(rig.cutter, rig.store, position, random() % 2 != 0 ? 2 : 1, specs));
            }
        }
        std::vector<std::pair<int, const Image*>> planes = {{0, &black}};
        if (twoPlanes) planes.push_back({1, &cyan});
        rig.Feed(planes);
        rig.writer.EndPage();

        printer::PrinterModel model = rig.Print(static_cast<std::uint8_t>(subSweeps));
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& printed = model.Pages()[0];
        EXPECT_EQ(printed.dotsOutsidePage, 0u);
        EXPECT_EQ(printed.dotsOutsideData, 0u);
        for (const auto& [id, image] : planes) {
            if (dataX == 600) {
                ExpectPrinted(printed, id, *image, 1);
                continue;
            }
            Image wide(2 * width, height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (!image->Bit(x, y)) continue;
                    wide.Set(2 * x, y);
                    wide.Set(2 * x + 1, y);
                }
            }
            ExpectPrinted(printed, id, wide, 1);
        }
    }
}

// Page after page: each page's bands are gone at its end, its sweeps' data
// is all out before its eject, and every page prints the same.
TEST_F(SweepPath, EveryPageReleasesItsBandsAndPrintsWhole) {
    const int width = 128, height = 24;
    const Image image = TestImage(width, height, 9);
    StartPage({0}, width, height);
    for (int n = 0; n < 5; ++n) {
        if (n > 0) writer.StartPage(0, &page, 0, format);
        QueueTwoPassSweeps({0}, height);
        Feed({{0, &image}});
        EXPECT_FALSE(writer.SwathManager().BandIndex().Empty());
        writer.EndPage();
        EXPECT_TRUE(writer.SwathManager().BandIndex().Empty()) << "page " << n;
    }
    writer.EndJob();

    printer::PrinterModel model = Print();
    ASSERT_EQ(model.Pages().size(), 5u);
    for (const printer::PrintedPage& printed : model.Pages()) {
        EXPECT_TRUE(printed.ejected);
        ExpectPrinted(printed, 0, image, 1);
    }
}
