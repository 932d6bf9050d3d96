// The swath manager's sweep hand-out: the sweep record's fields, windows that
// start between the plane's rows, the release of bands every plane is past,
// and the bands a sweep reads.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "printer/SweepFixture.h"
#include "zemvi_encap/CZeltException.h"

using namespace sweepfixture;

namespace {

class HandOut : public ::testing::Test {
protected:
    HandOut() {
        PlaneTable table{};
        table[0] = {1, 600, 600, 0, 0};
        table[1] = {1, 600, 600, 0, 1};
        format.Set(2, table, 4);
        page.config = store->GetConfig();
        page.format = format;
        page.verticalOrigin = 300;
        manager.SetupPage(PageSetup{});
    }
    void Start() { manager.StartSweeps(page, &supply); }
    // Bands with data in plane 0 for rows [first, first + count).
    void AddBands(std::uint32_t blankFirst, int count) {
        manager.AddBlankRows(blankFirst);
        CRasterBandList list;
        const std::uint8_t row[8] = {0x80, 0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < count; ++i) {
            auto band = std::make_unique<CRasterBand>(format, 8);
            band->StoreLine(0, 0, 0, row, 8, CRasterLine::kCopy);
            list.Append(std::move(band));
        }
        manager.AddRasters(list);
    }
    PenSpec Pen(std::uint32_t id = 0) const {
        PenSpec spec;
        spec.penId = id;
        spec.plane = static_cast<std::uint8_t>(id);
        spec.firstRow = 20;
        spec.lastRow = 40;
        spec.lastNozzle = 9;
        spec.firingResolution = 300;
        return spec;
    }
    const SweepRecord& Next(std::int32_t position, std::uint32_t direction, const std::vector<PenSpec>& pens,
                            std::uint32_t speed = 30) {
        supply.sweeps.push_back(MakeSweep(cutter, store, position, direction, pens, speed));
        EXPECT_TRUE(manager.NextSweep());
        return manager.GetSweepRecord();
    }

    TestStore store{OrvelEngineProfile()};
    FakeCutter cutter{store};
    QueuedSupply supply;
    RasterFormat format;
    SweepPage page;
    CSwathManager manager{2, 1};
};

}  // namespace

TEST(PenIdToSlot, IdsAboveTheSlotsFoldIntoSlotZero) {
    EXPECT_EQ(PenIdToSlot(0), 0);
    EXPECT_EQ(PenIdToSlot(1), 1);
    EXPECT_EQ(PenIdToSlot(17), 17);
    EXPECT_EQ(PenIdToSlot(18), 0);
    EXPECT_EQ(PenIdToSlot(27), 0);
}

TEST_F(HandOut, NoSupplyNoSweep) {
    EXPECT_FALSE(manager.NextSweep());
    Start();
    EXPECT_FALSE(manager.NextSweep());  // the supply has none ready
}

TEST_F(HandOut, PageWideFields) {
    page.mediaSpeed.Set8(52, 0x52);
    page.mediaSpeed.Set8(56, 0x56);
    page.mediaSpeed.Set8(55, 1);
    page.mediaSpeed.Set32(104, 4096);
    page.mediaDryTime.Set8(0, 0xD7);
    page.speedTableChoice = 1;
    Start();
    const SweepRecord& r = Next(100, 2, {Pen()}, 0x1FF);
    EXPECT_EQ(r.verticalPosition, 300 + 2 * 100);  // 1/2400: two per 1200 dpi page location
    EXPECT_EQ(r.carriageSpeed, 0xFF);              // the speed's low byte
    EXPECT_EQ(r.returnSpeed, 0xFF);                // no return speed: the carriage speed
    EXPECT_EQ(r.mediaByte52, 0x52);
    EXPECT_EQ(r.mediaByte56, 0x56);
    EXPECT_EQ(r.nearbyData, 1);
    EXPECT_EQ(r.dryTime, 0xD7);
    EXPECT_EQ(r.inkFluxWindow, 4096);
    EXPECT_EQ(r.speedTableChoice, 1);
    EXPECT_EQ(r.nativeHorizontalResolution, 1200);
    EXPECT_EQ(r.firstPlane, 1);  // slot 0 present, its plane's first nozzle at offset 0
}

TEST_F(HandOut, NearbyDataOnAlternatingMediaIsZero) {
    page.mediaSpeed.Set8(55, 0);
    page.alternatingMedia = true;
    Start();
    EXPECT_EQ(Next(0, 2, {Pen()}).nearbyData, 0);
}

TEST_F(HandOut, Directions) {
    struct Case {
        std::string name;
        bool oneDirection;
        std::uint32_t mediaWord;
        std::vector<std::uint32_t> kinds;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"kind 3 alternates from 1", false, 0, {3, 3, 3}, {0, 1, 0}},
        {"kind 5 alternates too", false, 0, {5, 5}, {0, 1}},
        {"kind 4 keeps the last", false, 0, {2, 4, 1, 4}, {0, 0, 1, 1}},
        {"unknown kinds give 0", false, 0, {0, 6, 9}, {0, 0, 0}},
        {"one-direction flag forces 1", true, 0, {2, 3, 2}, {1, 1, 1}},
        {"the media word overrides", true, 2, {1, 3}, {0, 0}},
    };
    for (const Case& c : cases) {
        CSwathManager fresh{2, 1};
        fresh.SetupPage(PageSetup{});
        SweepPage p = page;
        p.oneDirection = c.oneDirection;
        p.mediaSpeed.Set32(0, c.mediaWord);
        fresh.StartSweeps(p, &supply);
        std::vector<std::uint8_t> got;
        for (std::uint32_t kind : c.kinds) {
            supply.sweeps.push_back(MakeSweep(cutter, store, 0, kind, {Pen()}));
            ASSERT_TRUE(fresh.NextSweep());
            got.push_back(fresh.GetSweepRecord().direction);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(HandOut, PenFields) {
    static const std::uint8_t order[4 * 2] = {0, 1, 1, 0, 1, 0, 0, 1};
    page.largestDivision = 2;
    page.divisionOrder = order;
    page.divisionOrderRows = 4;
    page.divisionOrderColumns = 2;
    page.modelPlaneOffsets = {0, 384, 0, 0, 0, 0};
    Start();
    PenSpec black = Pen(0);
    black.firstRow = -4;  // above the store's first row
    black.lastRow = 41;
    black.firstNozzle = 0x10002;  // the record keeps the low half
    black.division = 0;
    PenSpec cyan = Pen(1);
    cyan.division = 0;
    // Position -3 in a table of 4 rows reads row 1.
    const SweepRecord& r = Next(-3, 2, {black, cyan});

    EXPECT_EQ(r.penPresent[0], 1);
    EXPECT_EQ(r.penPresent[1], 1);
    EXPECT_EQ(r.penPresent[2], 0);
    EXPECT_EQ(r.firstNozzle[0], 2);
    EXPECT_EQ(r.lastNozzle[0], 9);
    EXPECT_EQ(r.nozzlesPerInch[0], 600);
    EXPECT_EQ(r.effectiveNozzlePitch[0], 600);  // one partition
    EXPECT_EQ(r.penHorizontalResolution[0], 300);
    // Band rows: page locations over the 1200/600 ratio, the last rounded down.
    EXPECT_EQ(r.firstBandRow[0], -2);
    EXPECT_EQ(r.lastBandRow[0], 20);
    EXPECT_EQ(r.firstBandRow[1], 10);
    // Division 0 becomes row 1's entry 0: division 1 of 2.
    EXPECT_EQ(r.divisionOffset[0], 1 * 4800 / (300 * 2));
    EXPECT_EQ(r.divisionOffset[1], 1 * 4800 / (300 * 2));
    EXPECT_EQ(r.rasterColumnsPerPenDot[1], 2);  // 600 raster columns over 300 pen dots
    EXPECT_EQ(r.maskColumnOffset[1], 2 * 1 / 2);
    EXPECT_EQ(r.horizontalOffset[0], 0);
    EXPECT_EQ(r.horizontalOffset[1], 600 / 300 * 384);
    EXPECT_EQ(r.dataHorizontalResolution[0], 600);
    EXPECT_EQ(r.maskWordC[0], 0x5678);
    EXPECT_EQ(r.maskWordD[0], 0x1234);

    // Position 4 reads row 0, where division 0 stays 0.
    EXPECT_EQ(Next(4, 2, {black}).divisionOffset[0], 0);
}

// The printer fires a pen's first data row from its first nozzle.  A window
// that starts between the plane's rows (two page locations each) would send
// the row above it, half a row off its place: the page fails instead.
TEST_F(HandOut, AWindowThatStartsBetweenThePlanesRowsFailsThePage) {
    for (const auto& [first, fails] : {std::pair{20, false}, {21, true}, {-4, false}, {-3, true}}) {
        CSwathManager fresh{2, 1};
        fresh.SetupPage(PageSetup{});
        fresh.StartSweeps(page, &supply);
        PenSpec pen = Pen();
        pen.firstRow = first;
        supply.sweeps.push_back(MakeSweep(cutter, store, 0, 2, {pen}));
        std::uint32_t code = 0;
        try {
            EXPECT_TRUE(fresh.NextSweep()) << first;
        } catch (const CZeltException& e) {
            code = e.GetErrorCode();
        }
        EXPECT_EQ(code, fails ? 13u : 0u) << "window from page location " << first;
    }
}

TEST_F(HandOut, MaskBlocks) {
    struct Case {
        std::string name;
        std::uint16_t bitsPerDot;
        std::uint32_t maskRows;
        std::uint32_t maskColumns;
        std::uint16_t subSweeps;
        std::uint32_t direction;
        std::int32_t length;
        std::uint32_t half;  // which half of the block, 0 or 1
    };
    const std::vector<Case> cases = {
        {"one bit per dot: no block", 1, 16, 64, 2, 2, 0, 0},
        {"two bits, left to right", 2, 16, 64, 2, 2, 128, 0},
        {"two bits, right to left", 2, 16, 64, 2, 1, 128, 1},
        // 4 rows of 10 columns at one bit per level (two levels): 5 bytes, a word each
        {"odd sizes round to words", 4, 12, 10, 3, 2, 3 * 8, 0},
    };
    static std::vector<std::uint8_t> block(1024);
    for (const Case& c : cases) {
        CSwathManager fresh{2, 1};
        fresh.SetupPage(PageSetup{});
        fresh.StartSweeps(page, &supply);
        PenSpec pen = Pen();
        pen.bitsPerDot = c.bitsPerDot;
        pen.maskRows = c.maskRows;
        pen.maskColumns = c.maskColumns;
        pen.subSweeps = c.subSweeps;
        pen.packedMask = block.data();
        pen.blockSize = 512;
        supply.sweeps.push_back(MakeSweep(cutter, store, 0, c.direction, {pen}));
        ASSERT_TRUE(fresh.NextSweep());
        const SweepRecord& r = fresh.GetSweepRecord();
        EXPECT_EQ(r.maskBlockPresent[0], c.length != 0 ? 1 : 0) << c.name;
        EXPECT_EQ(r.maskBlockLength[0], c.length) << c.name;
        EXPECT_EQ(r.subSweeps[0], c.subSweeps) << c.name;
        if (c.length == 0) continue;
        EXPECT_EQ(r.maskBlock[0], block.data() + c.half * 256) << c.name;
        EXPECT_EQ(r.subSweepRows[0], c.maskRows / c.subSweeps) << c.name;
        EXPECT_EQ(r.maskColumns[0], c.maskColumns) << c.name;
    }
}

// A sweep reading band rows 10 to 20 while the index holds 12 to 30: fillers
// for 10 and 11, then the stored bands.
TEST_F(HandOut, CollectBandsFillsRowsNoBandHolds) {
    Start();
    AddBands(12, 19);
    Next(0, 2, {Pen()});
    const CRasterBandList& list = manager.CollectBands();
    ASSERT_EQ(list.Count(), 11u);
    EXPECT_TRUE(list.GetAt(0)->IsEmpty());
    EXPECT_TRUE(list.GetAt(1)->IsEmpty());
    EXPECT_EQ(list.GetAt(2), manager.BandIndex().GetAt(12));
    EXPECT_EQ(list.GetAt(10), manager.BandIndex().GetAt(20));
}

// Once every plane with data is past a band, the next sweep releases it.
TEST_F(HandOut, BandsLeaveWhenEveryPlaneIsPast) {
    Start();
    AddBands(0, 10);
    // The sweep printed page locations 0 to 9 of plane 0: band rows 0 to 4.
    std::unique_ptr<CSweep> first = MakeSweep(cutter, store, 0, 2, {Pen()});
    const LineRange done[] = {LineRange{0, 0, 9, 1}};
    first->SetRanges(done);
    supply.sweeps.push_back(std::move(first));
    supply.sweeps.push_back(MakeSweep(cutter, store, 0, 2, {Pen()}));
    ASSERT_TRUE(manager.NextSweep());
    EXPECT_EQ(manager.BandIndex().Count(), 10u);  // the first sweep releases nothing
    ASSERT_TRUE(manager.NextSweep());
    ASSERT_EQ(supply.freed.size(), 1u);
    EXPECT_EQ(supply.freed[0].second, done[0]);
    EXPECT_EQ(manager.BandIndex().Count(), 5u);
    EXPECT_EQ(manager.BandIndex().SmallestCounter(), 5);
}
