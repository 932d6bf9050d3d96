// The three-pen raster store: black, colour and photo rows land at their pen
// offsets (black's second row of a row time half a row lower), and the
// combined blank trackers agree with an independent per-location model of
// the three pens at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "../store/StoreFixture.h"
#include "support/AssertRecorder.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;
// These numbers serve as the pen, as its plane in the line trackers and as the index into the
// offset arrays. Blank trackers have ids of their own, reached through BlankIdOfPlane.
constexpr int kBlack = 0;
constexpr int kColour = 1;
constexpr int kPhoto = 2;
// A row value of all ones counts as blank, just as 0 does; the tests feed both so that neither
// form is mistaken for data.
constexpr std::uint16_t kBlankAllOnes = 0xFFFF;

const EngineProfile& Dalmor() { return DalmorEngineProfile(); }

Runs Blank(TestStore& s, int blankId) { return BlankRuns(*s->GetBlankTracker(blankId)); }
Runs Lines(TestStore& s, int plane) { return LineRuns(*s->GetLineTracker(plane)); }

// Black at twice the row resolution, fed twice a row time.
StoreDesc HalfRows(int rowStep, std::int32_t black, std::int32_t photo) {
    StoreDesc desc;
    // Page locations run at 1200 per inch, so a row step of 2 means 600 rows for colour and photo
    // and 1200 for black, whose own step is then 1.
    const auto base = static_cast<std::uint16_t>(1200 / rowStep);
    desc.baseResolution = base;
    // The first two places both belong to black, so one AddRaster call carries two black rows
    // followed by one colour and one photo row.
    desc.planeMap = {0, 0, 1, 2, 3};
    desc.storeInfo = {{0, 600, static_cast<std::uint16_t>(2 * base), 1, 0}, {0, 600, base, 1, 1}, {0, 600, base, 1, 2}};
    desc.offsets = {black, 0, photo, 0, 0, 0};
    return desc;
}

void Row(TestStore& s, std::array<std::uint16_t, 6> values) {
    // One byte is enough as raster data because these tests look at positions and blankness, which
    // follow from the values passed with it.
    static const char raster = 0;
    s->AddRaster(&raster, values);
}

// The three row times start at positions 0, 2 and 4. Black lands 16 higher, its second row one
// location below the first: the first call puts data at -16 and a blank at -15, the second a blank
// at -14 and data at -13. Photo lands 8 lower, at 8, 10 and 12.
TEST(ThreePenStore, RowsLandAtEachPensOffsetWithTheHalfRowBlackBelow) {
    AssertRecorder checks;
    TestStore s(Dalmor(), HalfRows(2, -16, 8));
    EXPECT_EQ(s->GetRowStep(), 2);
    EXPECT_EQ(s->GetPgLocsPerIR(kBlack), 1);
    // Places: black, half-row black, colour, photo.
    Row(s, {1, 0, 1, kBlankAllOnes});
    Row(s, {0, 1, 0, 1});
    Row(s, {1, 1, kBlankAllOnes, 0});
    // Runs as {first row, last row}.
    EXPECT_EQ(Lines(s, kBlack), (Runs{{-16, -16}, {-13, -11}}));
    EXPECT_EQ(Blank(s, BlankK), (Runs{{-15, -14}}));
    EXPECT_EQ(Lines(s, kColour), (Runs{{0, 0}}));
    // Runs end at the start of their last row, so blank colour rows at 2 and 4 read as {2, 4}
    // although the second also covers location 5.
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(kColour)), (Runs{{2, 4}}));
    EXPECT_EQ(Lines(s, kPhoto), (Runs{{10, 10}}));
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(kPhoto)), (Runs{{8, 8}, {12, 12}}));
    EXPECT_EQ(s->GetPosition(), 6);
    // The last row filled, a row step above the position, less the largest
    // offset magnitude, black's 16.
    EXPECT_EQ(s->GetFilledPgLoc(), 6 - 2 - 16);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

TEST(ThreePenStore, FilledLocationIsThePositionLessTheLargestOffset) {
    struct Case {
        std::int32_t black;
        std::int32_t photo;
        std::int32_t filled;
    };
    // Two rows of step 2: the last row filled is at 2.
    for (const Case& c : {Case{0, 0, 2}, Case{-16, 8, 2 - 16}, Case{4, -12, 2 - 12}, Case{-2, 6, 2 - 6}}) {
        // The sign of an offset does not matter here, only the larger magnitude of the two: 4 and
        // -12 take 12 from the last row filled, giving -10.
        SCOPED_TRACE(testing::Message() << c.black << " " << c.photo);
        TestStore s(Dalmor(), HalfRows(2, c.black, c.photo));
        Row(s, {1, 1, 1, 1});
        Row(s, {1, 1, 1, 1});
        EXPECT_EQ(s->GetFilledPgLoc(), c.filled);
        s->SetEndOfPage(1);
        // Ending the page drops the deduction for the offsets, since no pen can receive further
        // rows.
        EXPECT_EQ(s->GetFilledPgLoc(), s->GetPosition());
    }
}

TEST(ThreePenStore, MissingRatesTakeThePenBeforeAndColourPlusPhotoStepsWithItsFinest) {
    struct Case {
        std::vector<StoreInfoEntry> info;
        std::array<std::int32_t, 3> rates;
        std::int32_t colourPhotoStep;
        std::int32_t allStep;
    };
    // A rate is 1200 divided by the vertical resolution, so 1200, 600 and 300 give 1, 2 and 4
    // locations per row. A combined tracker steps with the smallest rate among its pens: colour 2
    // and photo 4 make 2, and black's 1 brings the tracker of all pens down to 1.
    const Case cases[] = {
        {{{0, 600, 1200, 1, 0}}, {1, 1, 1}, 1, 1},                          // colour takes black's, photo colour's
        {{{0, 600, 1200, 1, 0}, {0, 600, 300, 1, 1}}, {1, 4, 4}, 4, 1},     // photo takes colour's
        {{{0, 600, 1200, 1, 0}, {0, 600, 600, 1, 1}, {0, 600, 300, 1, 2}}, {1, 2, 4}, 2, 1},
    };
    for (const Case& c : cases) {
        StoreDesc desc;
        desc.baseResolution = 300;
        desc.storeInfo = c.info;
        desc.planeMap = {0, 1, 2, 3};
        TestStore s(Dalmor(), desc);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(s->GetPgLocsPerIR(p), c.rates[static_cast<std::size_t>(p)]) << p;
        EXPECT_EQ(s->GetBlankTracker(BlankColor)->GetStep(), c.colourPhotoStep);
        EXPECT_EQ(s->GetBlankTracker(BlankAll)->GetStep(), c.allStep);
    }
}

TEST(ThreePenStore, PageEndIsFinalAndLaterRowsAreRefused) {
    AssertRecorder checks;
    TestStore s(Dalmor(), HalfRows(2, -4, 6));
    Row(s, {1, 1, 1, 1});
    s->SetEndOfPage(1);
    const std::int32_t position = s->GetPosition();
    // One row time moves the position to 2, and the page end adds the largest downward offset,
    // photo's 6. Black's -4 points upward and adds nothing.
    EXPECT_EQ(position, 2 + 6);
    const Runs photo = Blank(s, s->BlankIdOfPlane(kPhoto));
    // Clearing the flag must not reopen the page: flag, position and photo's blank runs all stay
    // as the first call left them.
    s->SetEndOfPage(0);
    EXPECT_EQ(s->IsEndOfPage(), 0);
    EXPECT_EQ(s->GetPosition(), position);
    EXPECT_EQ(Blank(s, s->BlankIdOfPlane(kPhoto)), photo);
    Row(s, {1, 1, 1, 1});
    EXPECT_TRUE(checks.Fired("Can't add rasters after end of page"));
    EXPECT_EQ(s->GetPosition(), position);
}

TEST(ThreePenStore, HalfRowsNeedAStepThatHalves) {
    AssertRecorder checks;
    // With a row step of 1, black would need 2400 rows per inch, half a location per row, which
    // whole page locations cannot express.
    TestStore s(Dalmor(), HalfRows(1, 0, 0));
    EXPECT_TRUE(checks.Fired("Plane map can not be used"));
}

// Per page location and pen: unknown (-1), data (0) or blank (1).
class PenModel {
public:
    // Shifts locations so that rows above the page get an index of zero or more. A location below
    // -200 would wrap around in the unsigned index; the offsets used here go no lower than -64.
    static constexpr int kTop = -200;
    void Put(int pen, std::int32_t first, std::int32_t count, bool blank) {
        for (std::int32_t at = first; at < first + count; ++at) {
            auto& cell = State(pen, at);
            // Each pen may settle a location once only, so an overlap in the test's own feeding
            // fails here instead of hiding a disagreement. The assertion leaves Put alone, not the
            // calling test.
            ASSERT_EQ(cell, -1) << "pen " << pen << " location " << at << " fed twice";
            cell = blank ? 1 : 0;
        }
    }
    // 1 blank in all pens, 0 data in one, -1 not settled yet.
    int Combined(std::initializer_list<int> pens, std::int32_t first, std::int32_t count) {
        int result = 1;
        for (std::int32_t at = first; at < first + count; ++at) {
            for (int pen : pens) {
                const int cell = State(pen, at);
                // An unsettled location outweighs data already found, so a row counts as known
                // only when all the pens have covered the whole of it.
                if (cell == -1) return -1;
                if (cell == 0) result = 0;
            }
        }
        return result;
    }

private:
    std::int8_t& State(int pen, std::int32_t at) {
        auto& cells = cells_[static_cast<std::size_t>(pen)];
        const auto i = static_cast<std::size_t>(at - kTop);
        // New cells start out unknown. Growing the vector can move it, so the returned reference
        // holds only until the next call for the same pen.
        if (cells.size() <= i) cells.resize(i + 1, -1);
        return cells[i];
    }
    std::array<std::vector<std::int8_t>, 3> cells_;
};

// {row step, half rows}, offset set, seed.
class ThreePenInvariant : public testing::TestWithParam<std::tuple<std::pair<int, bool>, int, unsigned>> {};

TEST_P(ThreePenInvariant, CombinedTrackersAgreeWithTheModelAtEveryRow) {
    const int rowStep = std::get<0>(GetParam()).first;
    const bool halfRows = std::get<0>(GetParam()).second;
    const int offsetSet = std::get<1>(GetParam());
    const unsigned seed = std::get<2>(GetParam());
    // Offsets in black rows and colour rows, as the cutter rounds them.
    const std::array<std::pair<int, int>, 5> multiples = {{{0, 0}, {-3, 1}, {5, -2}, {-8, 4}, {2, 3}}};
    const int blackStep = halfRows ? rowStep / 2 : rowStep;
    // Multiples are scaled by each pen's own step, which keeps the offsets on whole rows. Set 3
    // with row step 8 and half rows gives black -8 * 4 = -32 and photo 4 * 8 = 32.
    const std::int32_t black = multiples[static_cast<std::size_t>(offsetSet)].first * blackStep;
    const std::int32_t photo = multiples[static_cast<std::size_t>(offsetSet)].second * rowStep;
    StoreDesc desc = HalfRows(rowStep, black, photo);
    // Without half rows each pen has a single place, and black drops to the same resolution as the
    // other two.
    if (!halfRows) {
        desc.planeMap = {0, 1, 2, 3};
        desc.storeInfo[0].verticalResolution = static_cast<std::uint16_t>(1200 / rowStep);
    }
    AssertRecorder checks;
    TestStore s(Dalmor(), desc);
    ASSERT_EQ(s->GetPgLocsPerIR(kBlack), blackStep);
    PenModel model;
    std::mt19937 rng(seed);
    const std::array<std::int32_t, 3> offset = {black, 0, photo};

    auto check = [&](const char* when) {
        struct Combined {
            int id;
            std::initializer_list<int> pens;
        };
        for (const Combined& c : {Combined{BlankColor, {kColour, kPhoto}}, Combined{BlankAll, {kBlack, kColour, kPhoto}}}) {
            const CBlankTracker& t = *s->GetBlankTracker(c.id);
            const std::int32_t step = t.GetStep();
            std::int32_t lo = INT32_MAX;
            for (int pen : c.pens) lo = std::min(lo, offset[static_cast<std::size_t>(pen)]);
            // Starts at the highest pen's offset and runs 64 locations past the position, beyond
            // the largest offset of 40, so rows that no pen has reached yet are compared too.
            for (std::int32_t row = lo; row < s->GetPosition() + 64; row += step) {
                const int expected = model.Combined(c.pens, row, step);
                const int held = t.IsBlank(LineRange{0, row, row + step - 1, step});
                // The tracker answers only blank or not, so the model's data and unsettled results
                // both have to read as 0. A row must not be called blank before the last of its
                // pens has arrived.
                ASSERT_EQ(held, expected == 1 ? 1 : 0) << when << " tracker " << c.id << " row " << row;
            }
        }
    };
    static const char raster = 0;
    for (int t = 0; t < 120; ++t) {
        // Read before the rows go in, because feeding them advances the position and the model
        // needs the place where they start.
        const std::int32_t position = s->GetPosition();
        if (std::uniform_int_distribution<int>(0, 6)(rng) == 0) {
            const int n = std::uniform_int_distribution<int>(1, 12)(rng);
            s->SkipBlankRasters(n);
            // Skipped row times cover n * rowStep locations for every pen, black included, whether
            // it has one row or two in each.
            for (int pen = 0; pen < 3; ++pen) model.Put(pen, offset[static_cast<std::size_t>(pen)] + position, n * rowStep, true);
        } else {
            const std::array<std::uint16_t, 3> kinds = {0, 1, kBlankAllOnes};
            auto pick = [&] { return kinds[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 2)(rng))]; };
            std::array<std::uint16_t, 6> values{};
            const std::size_t places = halfRows ? 4 : 3;
            for (std::size_t i = 0; i < places; ++i) values[i] = pick();
            s->AddRaster(&raster, values);
            auto blank = [](std::uint16_t v) { return v == 0 || v == kBlankAllOnes; };
            // The index moves on in plane map order: black, black's half row if there is one,
            // colour, photo. Reordering these calls would give a pen another pen's value.
            std::size_t i = 0;
            model.Put(kBlack, black + position, blackStep, blank(values[i++]));
            if (halfRows) model.Put(kBlack, black + position + blackStep, blackStep, blank(values[i++]));
            model.Put(kColour, position, rowStep, blank(values[i++]));
            model.Put(kPhoto, photo + position, rowStep, blank(values[i++]));
        }
        check("rows");
    }
    // Below the last row time every pen is blank, in whole rows of its own,
    // down to the lowest pen's last location.
    const std::int32_t position = s->GetPosition();
    const std::int32_t bottom = position + std::max({black, photo, 0});
    s->SetEndOfPage(1);
    for (int pen = 0; pen < 3; ++pen) {
        const std::int32_t from = offset[static_cast<std::size_t>(pen)] + position;
        const std::int32_t step = pen == kBlack ? blackStep : rowStep;
        // Rounds up to whole rows of the pen. With row step 8, half rows and offset set 2, black
        // lies 20 below the position, so colour has 20 locations to fill and gets 24. The pen that
        // already reaches the bottom gets none.
        if (bottom > from) model.Put(pen, from, (bottom - from + step - 1) / step * step, true);
    }
    check("page end");
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
}

// Makes 60 runs of 120 row times each. Row step 1 appears only without half rows, since it cannot
// be halved.
INSTANTIATE_TEST_SUITE_P(RowStepsAndOffsets, ThreePenInvariant,
                         testing::Combine(testing::Values(std::pair{1, false}, std::pair{2, false}, std::pair{2, true},
                                                          std::pair{4, true}, std::pair{8, false}, std::pair{8, true}),
                                          testing::Values(0, 1, 2, 3, 4), testing::Values(1u, 2u)));

}  // namespace

namespace {

// Three pens at 600 rows on a native 1200, each in four divisions.
StoreDesc FourDivisions() {
    StoreDesc desc;
    desc.baseResolution = 600;
    desc.planeMap = {0, 1, 2, 3};
    desc.storeInfo = {{0, 600, 600, 4, 0}, {0, 600, 600, 4, 1}, {0, 600, 600, 4, 2}};
    desc.offsets = {0, 0, 0, 0, 0, 0};
    return desc;
}

// The division of the plane's first run; -1 without one.
int HeadDivision(TestStore& s, int plane) {
    // Covers both a plane without a tracker and a tracker without runs, so a failed setup shows as
    // -1 and not as a crash.
    const CLineTracker* lines = s->GetLineTracker(plane);
    const CLineTrackerElement* head = lines != nullptr ? lines->Head() : nullptr;
    return head != nullptr ? head->division : -1;
}

}  // namespace

// Both windows hold the same two rows, at 0 and 2, but carry different divisions, 1 for black and
// 3 for colour. The number of passes added beforehand decides which division wins.
TEST(ThreePenStore, TheLessPrintedWindowTakesTheOthersDivisionAndEqualOnesKeepTheirs) {
    const LineRange black{0, 0, 3, 2};
    const LineRange colour{1, 0, 3, 2};
    const std::array<LineRange, 2> windows{black, colour};
    const std::array<int, 2> divisions{1, 3};
    {
        TestStore s(Dalmor(), FourDivisions());
        Row(s, {1, 1, 1, 0, 0, 0});
        Row(s, {1, 1, 1, 0, 0, 0});
        // Two passes for black against one for colour make colour the less printed window, so it
        // moves from division 3 to black's 1.
        s->AddPass(black, 1);
        s->AddPass(black, 1);
        s->AddPass(colour, 3);
        // Created after the passes, so that it records only what SetDivision reports.
        AssertRecorder checks;
        EXPECT_EQ(s->SetDivision(2, windows, divisions), 1);
        EXPECT_EQ(HeadDivision(s, 1), 1);
        EXPECT_TRUE(checks.Messages().empty());
    }
    TestStore s(Dalmor(), FourDivisions());
    Row(s, {1, 1, 1, 0, 0, 0});
    Row(s, {1, 1, 1, 0, 0, 0});
    s->AddPass(black, 1);
    s->AddPass(colour, 3);
    AssertRecorder checks;
    // With one pass each there is no less printed window to change. The call returns
    // kDivisionsKept, both planes keep their own division, and the difference is reported in
    // exactly one message.
    EXPECT_EQ(s->SetDivision(2, windows, divisions), CRasterInputStore::kDivisionsKept);
    EXPECT_EQ(HeadDivision(s, 0), 1);
    EXPECT_EQ(HeadDivision(s, 1), 3);
    EXPECT_EQ(checks.Messages(), std::vector<std::string>{"If they're equal in count they should be equal in divisions"});
}
