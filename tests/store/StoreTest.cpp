// The raster store: where rows land, what the combined trackers hold, how
// rows are released, and the answers of its queries, on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "StoreFixture.h"
#include "support/AssertRecorder.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;

const EngineProfile& Orvel() { return OrvelEngineProfile(); }
const EngineProfile& Kestrin() { return KestrinEngineProfile(); }

Runs Blank(TestStore& s, int blankId) {
    const CBlankTracker* t = s->GetBlankTracker(blankId);
    return t != nullptr ? BlankRuns(*t) : Runs{};
}
Runs Lines(TestStore& s, int plane) {
    const CLineTracker* t = s->GetLineTracker(plane);
    return t != nullptr ? LineRuns(*t) : Runs{};
}

class BothStores : public testing::TestWithParam<const EngineProfile* (*)()> {
protected:
    const EngineProfile& Profile() const { return *GetParam()(); }
};

const EngineProfile* OrvelPtr() { return &OrvelEngineProfile(); }
const EngineProfile* KestrinPtr() { return &KestrinEngineProfile(); }

TEST_P(BothStores, PageStartsWithOneHundredBlankRowsAboveLocationZero) {
    AssertRecorder checks;
    TestStore s(Profile());  // native 1200, rows at 600: two page locations a row
    s.Row({0});
    EXPECT_EQ(s->GetPosition(), 2);
    EXPECT_EQ(Lines(s, 0), (Runs{{0, 0}}));
    EXPECT_EQ(Blank(s, BlankK), (Runs{{-200, -2}}));
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(1)), (Runs{{-200, 0}}));
    EXPECT_EQ(Blank(s, BlankColor), (Runs{{-200, 0}}));
    EXPECT_EQ(Blank(s, BlankAll), (Runs{{-200, -2}}));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

// Named, so that the cases' names do not change with where the functions load.
INSTANTIATE_TEST_SUITE_P(Modules, BothStores, testing::Values(&OrvelPtr, &KestrinPtr),
                         [](const auto& test) { return test.param == &OrvelPtr ? "orvel" : "kestrin"; });

TEST(RasterStore, ThreePlaneHeadStartsAtLocationZeroWithoutBlankRowsAbove) {
    AssertRecorder checks;
    TestStore s(DalmorEngineProfile());
    s.Row({0});
    EXPECT_EQ(s->GetPosition(), 2);
    EXPECT_EQ(Lines(s, 0), (Runs{{0, 0}}));
    EXPECT_EQ(Blank(s, BlankK), Runs{});
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(1)), (Runs{{0, 0}}));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    AssertRecorder unprinted;
}

TEST(RasterStore, RowsLandAtOffsetPlusPositionForEachResolutionRatio) {
    struct Case {
        std::uint16_t native;
        std::int32_t base;
        std::int32_t offset;
        int rowStep;
    };
    const Case cases[] = {{1200, 600, 0, 2}, {2400, 600, 0, 4}, {2400, 1200, 6, 2}, {1200, 1200, -3, 1},
                          {2400, 300, 16, 8}, {2400, 600, -8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.native << "/" << c.base << " offset " << c.offset);
        AssertRecorder checks;
        StoreDesc desc;
        desc.baseResolution = c.base;
        desc.offsets = {0, c.offset, 0, 0, 0, 0};
        TestStore s(Orvel(), desc, HeadDesc{c.native, {600, 600, 600, 600, 600, 600}});
        EXPECT_EQ(s->GetRowStep(), c.rowStep);
        EXPECT_EQ(s->GetPgLocsPerIR(1), c.rowStep);
        s.Row({1});
        s.Row({1});
        s.Row();
        s.Row({1});
        const int r = c.rowStep;
        EXPECT_EQ(Lines(s, 1), (Runs{{c.offset, c.offset + r}, {c.offset + 3 * r, c.offset + 3 * r}}));
        EXPECT_EQ(Blank(s, s->BlankIdOfPlane(1)),
                  (Runs{{c.offset - 100 * r, c.offset - r}, {c.offset + 2 * r, c.offset + 2 * r}}));
        EXPECT_EQ(s->GetPosition(), 4 * r);
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

TEST(RasterStore, PlaneMissingFromTheMapGetsABlankRow) {
    TestStore s(Orvel(), TwoPlanes(1));
    s.Row({0, 1});
    for (int p = 2; p < 6; ++p) EXPECT_EQ(Blank(s, s->BlankIdOfPlane(p)), (Runs{{-200, 0}})) << p;
    EXPECT_EQ(Blank(s, BlankColor), (Runs{{-200, -2}}));
}

TEST(RasterStore, ColourRowsAndBlankColorSitBelowBlackByTheOffset) {
    AssertRecorder checks;
    StoreDesc desc;
    desc.offsets = {0, 8, 8, 8, 8, 8};
    TestStore s(Orvel(), desc);
    s.Row();
    EXPECT_EQ(Blank(s, BlankK).back().second, 0);
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(3)).back().second, 8);
    EXPECT_EQ(Blank(s, BlankColor).back().second, 8);
    // Only where every plane has a blank row: the colour planes' page starts 8 lower.
    EXPECT_EQ(Blank(s, BlankAll), (Runs{{-192, 0}}));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

TEST(RasterStore, MissingPlaneRatesFollowTheModuleRule) {
    // Planes 0 at 600 (2 page locations a row) and 1 at 300 (4) on 1200.
    const std::vector<StoreInfoEntry> info = {{0, 600, 600, 1, 0}, {0, 300, 300, 1, 1}};
    StoreDesc desc;
    desc.storeInfo = info;
    desc.planeMap = {0, 1, 6};
    TestStore orvel(Orvel(), desc);
    TestStore kestrin(Kestrin(), desc);
    // orvel: planes without store info take the finest rate; kestrin: the
    // rate of the plane before them.
    EXPECT_EQ(orvel->GetPgLocsPerIR(2), 2);
    EXPECT_EQ(kestrin->GetPgLocsPerIR(2), 4);
    EXPECT_EQ(kestrin->GetPgLocsPerIR(3), 4);

    AssertRecorder checks;
    EXPECT_EQ(orvel->GetPgLocsPerIR(7), 4);  // plane 1's
    EXPECT_TRUE(checks.Fired("resolutions must match"));
    EXPECT_EQ(orvel->GetPgLocsPerIR(6), 2);  // all planes: the finest row
    StoreDesc four = desc;
    four.storeInfo = {{0, 600, 600, 1, 0}, {0, 300, 300, 1, 1}, {0, 600, 600, 1, 2}};
    four.planeMap = {0, 1, 2, 4};
    TestStore kestrin2(Kestrin(), four);
    EXPECT_EQ(kestrin2->GetPgLocsPerIR(5), 2);  // the smallest colour rate
}

TEST(RasterStore, EndOfPageAddsBlanksAndTakesExactlyThemBack) {
    for (const EngineProfile* profile : {&Orvel(), &Kestrin()}) {
        AssertRecorder checks;
        StoreDesc desc;
        desc.offsets = {0, 8, 4, 8, 8, 8};
        TestStore s(*profile, desc);
        s.Row({0});
        s.Row({1});
        s.Row();
        s.Row({0, 2});
        auto snapshot = [&] {
            std::vector<Runs> all;
            for (int id = 0; id < s->PlaneCount() + 3; ++id) all.push_back(Blank(s, id));
            for (int p = 0; p < s->PlaneCount(); ++p) all.push_back(Lines(s, p));
            return all;
        };
        const auto before = snapshot();
        const std::int32_t position = s->GetPosition();
        s->SetEndOfPage(1);
        EXPECT_EQ(s->GetPosition(), position + 8);
        // Black is blank down to the lowest plane's last row.
        EXPECT_EQ(Blank(s, BlankK).back(), (std::pair<int, int>{position, position + 6}));
        EXPECT_EQ(s->GetFilledPgLoc(), position + 8);
        s->SetEndOfPage(0);
        EXPECT_EQ(s->GetPosition(), position);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

// Rows of every plane are released from the top as sweeps finish with them,
// and the blank runs above the first unswept row go with them.
TEST(RasterStore, ReleasesPrintedRowsInPageOrder) {
    AssertRecorder checks;
    StoreDesc desc;
    desc.planeMap = {0, 6};
    desc.storeInfo = {{0, 600, 600, 1, 0}};
    TestStore s(Orvel(), desc);
    for (int row = 0; row < 12; ++row) {
        if (row < 3 || (row >= 6 && row < 9)) {
            s.Row({0});
        } else {
            s.Row();
        }
    }
    EXPECT_EQ(Lines(s, 0), (Runs{{0, 4}, {12, 16}}));
    const LineRange first{0, 0, 4, 2};
    s->AddPass(first, 0);
    LineRange swept;
    s->MarkSwept(first, swept, 1);
    EXPECT_EQ(swept, first);
    int found = 0;
    EXPECT_EQ(s->GetFirstUnsweptPgLoc(0, found), 12);
    s->FreeLines(0, swept);
    EXPECT_EQ(Lines(s, 0), (Runs{{12, 16}}));
    EXPECT_EQ(Blank(s, BlankK).front().first, 6);  // the run before the first unswept row stays

    const LineRange second{0, 12, 16, 2};
    s->AddPass(second, 0);
    s->MarkSwept(second, swept, 1);
    s->FreeLines(0, swept);
    EXPECT_TRUE(Lines(s, 0).empty());
    EXPECT_EQ(s->GetFirstUnsweptPgLoc(0, found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

// Plane 0 data at rows 0..2 and 10..11 (page locations 0..4, 20..22) of a
// 600-row page on 1200; colour data at row 5 only.
class StoreQueries : public testing::Test {
protected:
    StoreQueries() : s(Orvel(), TwoPlanes(4)) {
        for (int row = 0; row < 16; ++row) {
            std::initializer_list<int> none = {};
            if (row < 3 || row == 10 || row == 11) {
                s.Row({0});
            } else if (row == 5) {
                s.Row({1});
            } else {
                s.Row(none);
            }
        }
    }
    TestStore s;
};

TEST_F(StoreQueries, DataAndBlankRunQueries) {
    int found = 0;
    EXPECT_EQ(s->GetFirstDataPgLoc(0, found), 0);
    EXPECT_EQ(s->GetFirstDataPgLoc(7, found), 10);
    EXPECT_EQ(s->GetFirstDataPgLocAny(found), 0);
    EXPECT_EQ(s->GetDataAtOrAfter(0, 5, found), 20);
    EXPECT_EQ(s->GetDataAtOrAfter(7, 5, found), 10);
    EXPECT_EQ(s->GetRunEnd(0, 1), 4);
    EXPECT_EQ(s->HasLineAt(0, 20), 1);
    EXPECT_EQ(s->HasLineAt(6, 10), 1);
    EXPECT_EQ(s->HasLineAt(7, 20), 0);
    EXPECT_EQ(s->IsRangeCovered(LineRange{7, 9, 12, 1}), 1);
    EXPECT_EQ(s->IsRangeCovered(LineRange{0, 6, 18, 1}), 0);

    // All-planes blank runs: -200..-2, 6..8, 12..18, 24..30.  The answer is
    // the run before the one that reaches the location.
    EXPECT_EQ(s->GetBlankRunStart(14), 6);
    EXPECT_EQ(s->GetBlankRunStart(30), 12);
    EXPECT_EQ(s->GetBlankRunStart(2), -200);
    EXPECT_EQ(s->GetBlankRunStart(-300), -9999);

    // The first row after a gap of at least n page locations in all planes.
    EXPECT_EQ(s->FindBlankAfter(0, BlankAll, 4, 5, found, 0), 20);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(s->FindBlankAfter(0, BlankAll, 12, 5, found, 0), -9999);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(s->FindBlankAfter(0, BlankAll, 4, -6, found, 0), -6);
    // Colour starts a run at 10 behind the gap at 6; a gap must start below
    // black nozzle 5 (page location 8 with the heads at 0) when one is named.
    s->SetAdvanceCounters(std::array<std::int32_t, 6>{});
    EXPECT_EQ(s->FindBlankAfter(6, BlankAll, 4, 5, found, 0), 10);
    EXPECT_EQ(s->FindBlankAfter(6, BlankAll, 4, 5, found, 5), 20);
    EXPECT_EQ(s->FindBlankAfter(6, BlankAll, 4, 5, found, 4), 20);  // nozzle 4 is at 6: not below it
    EXPECT_EQ(s->FindBlankAfter(6, BlankAll, 4, 5, found, 3), 10);

    s->SetLookAheadLimit(18);
    EXPECT_EQ(s->GetDataEndBeforeBlank(0), 5);  // black's blank run 6..19 reaches the limit
}

TEST_F(StoreQueries, BlankWindowEndsBeforeTheLastGapInReach) {
    struct Case {
        int first, minLength, rows, blankId, clipId;
        int result, last;
    };
    // All-planes gaps 6..8, 12..18, 24..30; black gaps 6..18, 24..30;
    // colour blank except at 10.
    const Case cases[] = {
        {0, 8, 20, BlankAll, 8, 1, 11},          // the gap at 12 is the last in reach
        {0, 8, 30, BlankAll, 8, 1, 23},          // ... and with more rows the one at 24
        {0, 10, 30, BlankAll, 8, 0, -1},         // no gap that long
        {0, 4, 30, BlankK, 8, 1, 23},
        {0, 4, 30, BlankK, BlankColor, 1, 5},    // colour has data at 10: rows stop at 8
        {0, 8, 30, BlankAll, BlankColor, 0, -1}, // inside colour's blank stretch no gap is long enough
        {12, 4, 30, BlankAll, BlankColor, 0, -1},// colour's blank stretch starts at the window, not before it
        {12, 4, 30, BlankK, BlankColor, 1, 23},
    };
    for (const Case& c : cases) {
        LineRange w{0, c.first, -1, 2};
        EXPECT_EQ(s->FindBlankWindow(w, c.minLength, 0, c.rows, c.blankId, c.clipId), c.result)
            << c.first << "/" << c.minLength << "/" << c.rows << "/" << c.blankId << "/" << c.clipId;
        EXPECT_EQ(w.last, c.last);
    }
}

TEST_F(StoreQueries, DataOutsideWindowsDistanceAndPageEnd) {
    std::array<LineRange, 6> windows{};
    for (int p = 0; p < 6; ++p) windows[static_cast<std::size_t>(p)] = LineRange{static_cast<std::uint8_t>(p), 0, -1, 2};
    windows[0] = LineRange{0, 0, 4, 2};
    EXPECT_EQ(s->HasDataOutsideWindows(windows, 4), 0);
    EXPECT_EQ(s->HasDataOutsideWindows(windows, 6), 1);  // colour row 10 is within 6 of row 4
    windows[1] = LineRange{1, 10, 10, 2};
    EXPECT_EQ(s->HasDataOutsideWindows(windows, 2), 0);
    EXPECT_EQ(s->HasDataOutsideWindows(windows, 16), 1);  // black at 20

    EXPECT_EQ(s->GetPosition(), 32);
    EXPECT_EQ(s->GetBufferedDistance(), 33);  // black data from 0
    s->SetLastPrintedPgLoc(10);
    s->SetLastPrintedPgLoc(4);  // only ever raised
    EXPECT_EQ(s->GetLastPrintedPgLoc(), 10);
    EXPECT_EQ(s->GetFilledPgLoc(), 30);

    // 11 inches at 600: 6600 rows; on 1200 the last usable location is 13199.
    EXPECT_EQ(s->GetLastUsablePgLoc(), 13199);
    EXPECT_EQ(s->ContainsPageEnd(LineRange{0, 13000, 13199, 2}), 1);
    EXPECT_EQ(s->ContainsPageEnd(LineRange{0, 13200, 13300, 2}), 0);
    EXPECT_EQ(s->ContainsPageEnd(LineRange{0, -4, 13300, 2}), 0);
}

TEST(RasterStore, LastUsableLocationTakesTheIntegerQuotientFirst) {
    struct Case {
        std::uint16_t native;
        std::array<std::int32_t, 8> geometry;
        std::int32_t last;
    };
    const Case cases[] = {
        {1200, {600, 600, 6600, 5100, 0, 0, 0, 0}, 13199},
        {1200, {600, 600, 6600, 5100, 0, 0, 100, 50}, 12899},
        {1200, {600, 700, 700, 5100, 0, 0, 0, 0}, 699},     // 1200 / 700 is 1 first
        {1200, {600, 2400, 2400, 5100, 0, 0, 0, 0}, 1199},  // finer than native
        {1200, {600, 0, 2400, 5100, 0, 0, 0, 0}, -1},       // no resolution: nothing usable
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        StoreDesc desc;
        desc.geometry = c.geometry;
        TestStore s(Orvel(), desc, HeadDesc{c.native, {600, 600, 600, 600, 600, 600}});
        EXPECT_EQ(s->GetLastUsablePgLoc(), c.last) << c.geometry[1];
    }
}

TEST(RasterStore, NozzlePlacesAndAdvanceCounters) {
    TestStore s(Orvel(), {}, HeadDesc{2400, {300, 600, 1200, 600, 600, 600}});
    const std::array<std::int32_t, 6> start{-100, 50, 50, 50, 50, 50};
    s->SetAdvanceCounters(start);
    EXPECT_EQ(s->GetNozzlePgLoc(1, 0), -100);
    EXPECT_EQ(s->GetNozzlePgLoc(11, 0), -100 + 10 * 8);
    EXPECT_EQ(s->GetNozzlePgLoc(11, 2), 50 + 10 * 2);
    s->Advance(24);
    EXPECT_EQ(s->GetAdvanceCounter(1), 74);
    AssertRecorder checks;
    EXPECT_EQ(s->GetAdvanceCounter(7), 74);
    EXPECT_TRUE(checks.Fired("doh!"));
}

TEST(RasterStore, DivisionsAreMatchedToTheMostPrintedWindow) {
    TestStore s(Orvel(), TwoPlanes(4));
    s.Row({0, 1});
    s.Row({0, 1});
    const LineRange black{0, 0, 3, 2};
    const LineRange colour{1, 0, 3, 2};
    s->AddPass(black, 1);
    s->AddPass(black, 1);
    s->AddPass(colour, 3);
    const std::array<LineRange, 2> windows{black, colour};
    const std::array<int, 2> divisions{1, 3};
    AssertRecorder checks;
    EXPECT_EQ(s->SetDivision(2, windows, divisions), 1);
    const CLineTracker* colourLines = s->GetLineTracker(1);
    ASSERT_TRUE(colourLines != nullptr && colourLines->Head() != nullptr);
    EXPECT_EQ(colourLines->Head()->division, 1);
    EXPECT_TRUE(checks.Messages().empty());
    // A store value scales the mask cycle by passes.
    EXPECT_EQ(s->GetDivisionForRange(black, 1), (2 + 1) % 4);
    s->SetStoreValue(2);
    EXPECT_EQ(s->GetDivisionForRange(black, 1), (1 + 1) % 4);
}

TEST(RasterStore, InputItCannotUseIsRefused) {
    AssertRecorder checks;
    TestConfig config(Orvel(), {});
    CRasterInputStore store(&config.Config(), Orvel());
    const std::uint8_t noEnd[] = {0, 1, 2};
    const std::uint8_t twice[] = {0, 0, 6};
    const std::uint8_t stray[] = {0, 9, 6};
    EXPECT_FALSE(store.SetPlaneMap(3, noEnd, 600, 1200));
    EXPECT_FALSE(store.SetPlaneMap(3, twice, 600, 1200));
    EXPECT_FALSE(store.SetPlaneMap(3, stray, 600, 1200));
    const std::uint8_t good[] = {0, 6};
    EXPECT_FALSE(store.SetPlaneMap(2, good, 0, 1200));
    EXPECT_FALSE(store.SetPlaneMap(2, good, 2400, 1200));  // rows finer than the heads
    EXPECT_TRUE(store.SetPlaneMap(2, good, 600, 1200));

    const std::vector<StoreInfoEntry> zeroRes = {{0, 600, 0, 1, 0}};
    const std::vector<StoreInfoEntry> badPlane = {{0, 600, 600, 1, 6}};
    RasterStoreInfo a(1200, zeroRes, 0, 600);
    RasterStoreInfo b(1200, badPlane, 0, 600);
    EXPECT_FALSE(store.Configure(&a));
    EXPECT_FALSE(store.Configure(&b));
    EXPECT_FALSE(store.Configure(nullptr));

    const char raster = 0;
    const std::uint16_t values[] = {1};
    store.AddRaster(&raster, values);  // not configured: nothing happens
    EXPECT_TRUE(checks.Fired("Must configure raster block before adding"));
    EXPECT_EQ(store.GetPosition(), 0);

    const std::vector<StoreInfoEntry> ok = {{0, 600, 600, 1, 0}};
    RasterStoreInfo info(1200, ok, 0, 600);
    EXPECT_TRUE(store.Configure(&info));
    store.AddRaster(nullptr, values);
    EXPECT_TRUE(checks.Fired("Raster to add can not be SCNull"));
    store.SkipBlankRasters(0);
    EXPECT_TRUE(checks.Fired("Should be positive!"));
    store.SetEndOfPage(1);
    store.AddRaster(&raster, values);
    EXPECT_TRUE(checks.Fired("Can't add rasters after end of page"));
    const CLineTracker* black = store.GetLineTracker(0);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->GetRunCount(), 0);
}

TEST(RasterStore, PlaneAndBlankIdsOfEachModule) {
    struct Case {
        const EngineProfile* profile;
        std::vector<std::pair<int, int>> planeToBlank;  // plane, blank id
    };
    const Case cases[] = {
        {&Orvel(), {{0, 1}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {7, 2}}},
        {&Kestrin(), {{0, 1}, {1, 3}, {2, 4}, {3, 5}, {5, 2}}},
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        TestStore s(*c.profile);
        for (auto [plane, blankId] : c.planeToBlank) {
            EXPECT_EQ(s->BlankIdOfPlane(plane), blankId) << plane;
            if (plane < s->PlaneCount()) {
                EXPECT_EQ(s->PlaneOfBlankId(blankId), plane) << blankId;
            }
        }
        EXPECT_TRUE(checks.Messages().empty());
        EXPECT_EQ(s->PlaneOfBlankId(BlankColor), 0);
        EXPECT_EQ(s->IsBlankCombined(BlankK, LineRange{0, 0, 1, 2}), 1);
        EXPECT_TRUE(checks.Fired("Invalid input plane"));
        EXPECT_TRUE(checks.Fired("Invalid blank plane"));
    }
}

TEST(RasterStore, AllColourFormsSpreadOverTheColourPlanes) {
    TestStore s(Orvel());
    s.Row({0, 1, 2});
    s.Row({0, 1, 2});
    AssertRecorder checks;
    s->SetPlaneRange(7, 0, 2, 2);  // every colour plane gets the line set
    EXPECT_TRUE(checks.Fired("doh!"));
    EXPECT_EQ(s->GetPlaneRange(5), (LineRange{5, 0, 2, 2}));
    EXPECT_EQ(s->GetPlaneRange(7), (LineRange{1, 0, 2, 2}));  // read as plane 1's
    EXPECT_EQ(s->GetPlaneRange(6), LineRange::Default(Orvel()));

    s->AddPass(LineRange{1, 0, 2, 2}, 0);
    s->AddPass(LineRange{2, 0, 2, 2}, 0);
    s->ScalePasses(LineRange{7, 0, 2, 2}, 2, 1, 1);  // passes := 1 + 2 x passes
    int moved = 0;
    for (int p : {1, 2}) {
        const CLineTracker* t = s->GetLineTracker(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetPassesAndMoved(LineRange{static_cast<std::uint8_t>(p), 0, 2, 2}, moved), 3) << p;
    }
    const CLineTracker* black = s->GetLineTracker(0);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->GetPassesAndMoved(LineRange{0, 0, 2, 2}, moved), 0);  // black is not colour
    AssertRecorder unprinted;
}

TEST(RasterStore, PassScalingOverAllPlanesChangesNoPlane) {
    // The three-plane head has no all-colour id: "all planes" must not be
    // taken for it.
    for (const EngineProfile* profile : {&Orvel(), &DalmorEngineProfile()}) {
        TestStore s(*profile);
        s.Row({0, 1, 2});
        s.Row({0, 1, 2});
        for (std::uint8_t p = 0; p < 3; ++p) s->AddPass(LineRange{p, 0, 2, 2}, 0);
        AssertRecorder checks;
        s->ScalePasses(LineRange{static_cast<std::uint8_t>(profile->planeAll), 0, 2, 2}, 3, 1, 0);
        EXPECT_TRUE(checks.Fired("what plane do you want??"));
        for (std::uint8_t p = 0; p < 3; ++p) {
            int moved = 0;
            EXPECT_EQ(s->GetLineTracker(p)->GetPassesAndMoved(LineRange{p, 0, 2, 2}, moved), 1) << int{p};
        }
        AssertRecorder unprinted;
    }
}

// Rows at the head's own row pitch, odd offsets and a
// skip as long as the offset span once left single rows out of the colour
// tracker, so that one blank stretch came out as three.
TEST(RasterStore, CombinedTrackerKeepsOneRunAcrossASkipAtTheNativeRowPitch) {
    AssertRecorder checks;
    StoreDesc desc;
    desc.baseResolution = 1200;  // one page location a row
    desc.offsets = {0, 8, 5, 8, 8, 8};
    TestStore s(Orvel(), desc);
    s.Row();
    s.Row();
    s->SkipBlankRasters(5);
    s.Row();
    s.Row();
    s->SetEndOfPage(1);
    // Planes at offset 8 begin 92 rows above location 0.
    EXPECT_EQ(Blank(s, BlankColor), (Runs{{-92, 16}}));
    EXPECT_EQ(Blank(s, BlankAll), (Runs{{-92, 16}}));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

// Random rows in every plane, at every row pitch: after every call a combined
// tracker holds exactly the rows that all its members hold so far, and after
// the page end every row where they all are blank.
class CombinedInvariant : public testing::TestWithParam<std::tuple<int, int, unsigned>> {};

TEST_P(CombinedInvariant, CombinedTrackersFollowTheirMembers) {
    // Lambdas below capture the row step: plain locals, not bindings.
    const int rowStep = std::get<0>(GetParam());
    const int offsetSet = std::get<1>(GetParam());
    const unsigned seed = std::get<2>(GetParam());
    const std::array<std::array<std::int32_t, 6>, 6> offsets = {{{0, 0, 0, 0, 0, 0},
                                                                 {0, 8, 8, 4, 8, 8},
                                                                 {4, 0, 8, 2, 6, 6},
                                                                 {0, -6, 4, -2, 0, -6},
                                                                 {0, 8, 5, 8, 8, 8},
                                                                 {3, -5, 7, 1, 12, -1}}};
    for (const EngineProfile* profile : {&Orvel(), &Kestrin()}) {
        SCOPED_TRACE(profile->kind == EngineKind::Orvel ? "orvel" : "kestrin");
        AssertRecorder checks;
        std::mt19937 rng(seed);
        StoreDesc desc;
        desc.baseResolution = 1200 / rowStep;
        desc.offsets = offsets[static_cast<std::size_t>(offsetSet)];
        TestStore s(*profile, desc);
        const int planes = s->PlaneCount();
        const auto& o = desc.offsets;
        const std::int32_t colourLo = *std::min_element(o.begin() + 1, o.begin() + planes);
        const std::int32_t allLo = std::min(colourLo, o[0]);
        auto blankIn = [&](int id, int row) {
            return s->GetBlankTracker(id)->IsBlank(LineRange{0, row, row + rowStep - 1, rowStep}) != 0;
        };
        auto allOwn = [&](int from, int to, int row) {
            for (int p = from; p < to; ++p)
                if (!blankIn(s->BlankIdOfPlane(p), row)) return false;
            return true;
        };
        // Combined rows lie on the grid of the lowest offset; a row is settled
        // once the member that lags most has received it.
        auto check = [&](std::int32_t settledEnd, const char* when) {
            const std::int32_t top = -100 * rowStep;
            for (int row = top + colourLo; row + rowStep <= settledEnd + colourLo; row += rowStep)
                EXPECT_EQ(blankIn(BlankColor, row), allOwn(1, planes, row)) << when << " colour row " << row;
            // One module keeps "all" over black and the colour tracker.
            const bool overColour = profile->store.blankAllFromBlackAndColour;
            for (int row = top + allLo; row + rowStep <= settledEnd + allLo; row += rowStep) {
                const bool all = overColour ? blankIn(BlankK, row) && blankIn(BlankColor, row) : allOwn(0, planes, row);
                EXPECT_EQ(blankIn(BlankAll, row), all) << when << " all row " << row;
            }
        };
        for (int t = 0; t < 150; ++t) {
            if (std::uniform_int_distribution<int>(0, 6)(rng) == 0) {
                s->SkipBlankRasters(std::uniform_int_distribution<int>(1, 16)(rng));
            } else {
                std::array<std::uint16_t, 6> values{};
                for (int p = 0; p < planes; ++p) values[static_cast<std::size_t>(p)] = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
                static const char raster = 0;
                s->AddRaster(&raster, values);
            }
            check(s->GetPosition(), "rows");
        }
        auto snapshot = [&] {
            std::vector<Runs> all;
            for (int id = 0; id < planes + 3; ++id) all.push_back(Blank(s, id));
            return all;
        };
        const auto before = snapshot();
        const std::int32_t position = s->GetPosition();
        s->SetEndOfPage(1);
        // Every plane is blank below its last row down to the lowest plane's.
        check(s->GetPosition() + *std::max_element(o.begin(), o.begin() + planes) - allLo, "page end");
        // Taking the page end back leaves every tracker as it was.
        s->SetEndOfPage(0);
        EXPECT_EQ(s->GetPosition(), position);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

INSTANTIATE_TEST_SUITE_P(RowPitchesAndOffsets, CombinedInvariant,
                         testing::Combine(testing::Values(1, 2, 4, 8), testing::Values(0, 1, 2, 3, 4, 5),
                                          testing::Values(1u, 2u, 3u)));

}  // namespace
