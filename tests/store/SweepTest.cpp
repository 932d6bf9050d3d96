// Sweeps: pen limits, windows per plane, divisions, marking rows printed in
// the store, overlap bookkeeping, masks, merging and release.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "StoreFixture.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

namespace {

// Stands in for the cutter that CSweep asks for its store, its passes per row and the values it
// copies into SweepInfo. A test feeds rows to a TestStore, builds pens with Pen and Built, and
// lets Make create the sweep against this fake. It then checks the sweep's windows and the store's
// line trackers, because a sweep made with markLines set also records its passes in the store.
// Rows left over are released through FreeAll at the end.
class FakeCutter : public CSweepSource {
public:
    explicit FakeCutter(TestStore& store) : store_(store) {}
    CRasterInputStore* GetStore() override { return &*store_; }
    // A selector without an entry needs one pass, so a single marking sweep finishes its rows
    // unless the test sets passes first.
    int GetPlaneShingleField(std::uint32_t selector) override {
        const auto it = passes.find(selector);
        return it != passes.end() ? it->second : 1;
    }
    // 77 here and 5 and 6 below differ from each other and from the 9 that Make passes, so a
    // swapped slot in SweepInfo::values shows up.
    std::int32_t GetSweepValue() const override { return 77; }
    void GetSweepPair(std::int32_t& a, std::int32_t& b) const override {
        a = 5;
        b = 6;
    }
    std::map<std::uint32_t, int> passes;

private:
    // Held by reference, so the store has to be declared before the cutter and outlive it.
    TestStore& store_;
};

// A division of -1 asks the sweep to work one out from the store, while zero or more is the pen's
// own choice. A range with last below first, such as 0 to -1, is empty and lets a test build pens
// without feeding rows.
std::unique_ptr<SweepPen> Pen(std::uint32_t id, std::uint8_t plane, std::int32_t first, std::int32_t last,
                              std::int32_t step, std::int32_t division = -1, std::uint32_t selector = 0) {
    auto pen = std::make_unique<SweepPen>();
    pen->penId = id;
    pen->range = LineRange{plane, first, last, step};
    pen->division = division;
    pen->shingleSelector = selector;
    return pen;
}

// Keeps pens, ids and planes parallel: entry i of each vector describes the same pen, as
// CSweep::Create receives them separately.
struct Built {
    SweepPens pens;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> planes;
    // The id and plane are read before the move, since the pen pointer is null afterwards.
    void Add(std::unique_ptr<SweepPen> pen) {
        ids.push_back(pen->penId);
        planes.push_back(pen->range.plane);
        pens.push_back(std::move(pen));
    }
};

// Takes the Built by value because the pens are moved into the sweep; a caller with a named Built
// has to move it, as unique_ptr cannot be copied. The result is null when Create refuses the pens.
std::unique_ptr<CSweep> Make(FakeCutter& cutter, TestStore& store, Built b, int markLines, std::int32_t overlap = 0,
                             std::int16_t flag = 0) {
    return CSweep::Create(cutter, SweepMotion{30, 20, 1, 100}, std::move(b.pens),
                          store->GetConfig(), b.ids, b.planes, markLines, overlap, flag, 9);
}

// Throws for a missing plane, so that the test fails with a message instead of dereferencing null.
const CLineTracker& LinesOf(TestStore& s, int plane) {
    const CLineTracker* t = s->GetLineTracker(plane);
    if (t == nullptr) throw std::logic_error("no such plane");
    return *t;
}

// Looks only at the first run of the plane; -1 means that no run is stored.
int FirstDivision(TestStore& s, int plane) {
    const CLineTrackerElement* run = LinesOf(s, plane).Head();
    return run != nullptr ? run->division : -1;
}

// Every row carries data on planes 0 and 1. With TwoPlanes the rows lie two locations apart, so
// eight rows fill locations 0, 2, ... 14.
void Feed(TestStore& s, int rows) {
    for (int r = 0; r < rows; ++r) s.Row({0, 1});
}

// The range is far wider than any page fed here, so both planes end up empty. Rows may be freed
// here that were never printed, and the local recorder is there for the checks this can raise.
// Tests that expect no messages therefore look at their own recorder before calling this.
void FreeAll(TestStore& s) {
    AssertRecorder unprinted;
    for (int p = 0; p < 2; ++p) s->FreeLines(p, LineRange{static_cast<std::uint8_t>(p), -1000, 100000, 2});
}

TEST(Sweep, PenLimitOfEachModuleIsRefusedNotOverrun) {
    struct Case {
        const EngineProfile* profile;
        int limit;
    };
    const Case cases[] = {{&OrvelEngineProfile(), 28}, {&KestrinEngineProfile(), 22}, {&DalmorEngineProfile(), 7}};
    for (const Case& c : cases) {
        TestStore store(*c.profile);
        FakeCutter cutter(store);
        // Tries the limit itself and one pen more, for example 22 and 23, to pin the boundary from
        // both sides.
        for (int count : {c.limit, c.limit + 1}) {
            // A new recorder for each count keeps the message of a refused sweep from being seen
            // in the next case.
            AssertRecorder checks;
            Built b;
            // The empty range 0 to -1 and the fixed division 0 keep the store out of it, so only
            // the number of pens can decide the outcome.
            for (int i = 0; i < count; ++i) b.Add(Pen(static_cast<std::uint32_t>(i), 0, 0, -1, 1, 0));
            auto sweep = Make(cutter, store, std::move(b), 0);
            EXPECT_EQ(sweep != nullptr, count == c.limit) << count;
            EXPECT_EQ(checks.Fired("Sweep contains more than the supported number of pens"), count > c.limit);
            if (sweep) {
                SweepInfo info;
                sweep->GetInfo(info);
                EXPECT_EQ(static_cast<int>(info.penCount), c.limit);
            }
        }
    }
}

TEST(Sweep, WindowsCountPlanesAndPensKeepOrGetDivisions) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    Built b;
    // Both pens cover the same rows of plane 0, which is why two pens give only one window below.
    // The first leaves its division open and the second brings its own.
    b.Add(Pen(1, 0, 0, 14, 2, -1));
    b.Add(Pen(2, 0, 0, 14, 2, 0));
    auto sweep = Make(cutter, store, std::move(b), 0);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->GetRangeCount(), 1);
    EXPECT_EQ(sweep->GetPenCount(), 2);
    SweepInfo info;
    sweep->GetInfo(info);
    // No run printed yet: the mask-row formula has no division to start from.
    EXPECT_EQ(info.pens[0]->division, 0);
    EXPECT_EQ(info.pens[1]->division, 0);
    EXPECT_EQ(info.values, (std::array<std::int32_t, 4>{5, 6, 77, 9}));
    EXPECT_EQ(info.direction, 1u);
    EXPECT_EQ(info.position, 100);

    AssertRecorder checks;
    EXPECT_EQ(sweep->FindPenShingleSelector(2), 0u);
    // An unknown pen id gives the fallback selector 8 along with a message, not a failure the
    // caller could tell from the value alone.
    EXPECT_EQ(sweep->FindPenShingleSelector(42), 8u);
    EXPECT_TRUE(checks.Fired("doh, didn't find pen in for loop!"));
    FreeAll(store);
}

TEST(Sweep, ComputedDivisionFollowsThePassesAlreadyPrinted) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    store->AddPass(LineRange{0, 0, 14, 2}, 2);  // the run's first pass fixed division 2
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, 14, 2, -1));
    auto sweep = Make(cutter, store, std::move(b), 0);
    SweepInfo info;
    sweep->GetInfo(info);
    // One pass is already recorded and the run started at division 2, so the open division becomes
    // (1 + 2) % 4 = 3.
    EXPECT_EQ(info.pens[0]->division, (1 + 2) % 4);
    FreeAll(store);
}

TEST(Sweep, NeighbouringPlanesAreMatchedToTheMorePrintedOne) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    // Only plane 0 has a pass, with division 1, so plane 1 is the one that has to give way.
    store->AddPass(LineRange{0, 0, 14, 2}, 1);
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, 14, 2, 1));
    b.Add(Pen(2, 1, 0, 14, 2, 3));
    auto sweep = Make(cutter, store, std::move(b), 0);
    ASSERT_NE(sweep, nullptr);
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.pens[0]->division, 1);
    // The pen asked for division 3 but takes 1 from plane 0. An explicit division is thus not
    // final when neighbouring planes are matched.
    EXPECT_EQ(info.pens[1]->division, 1);
    // The matching also reaches the store: the run of plane 1 now holds division 1, although this
    // sweep was made without marking lines.
    EXPECT_EQ(FirstDivision(store, 1), 1);
    FreeAll(store);
}

TEST(Sweep, MarkingCountsPassesAndTakesTheFinishedRows) {
    AssertRecorder checks;
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    cutter.passes[0] = 2;  // two passes finish a row
    // Each call prints locations 0 to 6 once more, so the second call supplies the second of the
    // two passes.
    auto first = [&] {
        Built b;
        b.Add(Pen(1, 0, 0, 6, 2));
        return Make(cutter, store, std::move(b), 1);
    };
    auto one = first();
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->GetRanges()[0].IsEmpty());  // one pass of two: nothing finished
    auto two = first();
    EXPECT_EQ(two->GetRanges()[0], (LineRange{0, 0, 6, 2}));
    int found = 0;
    // Rows 0 to 6 are still stored at this point but already count as swept, so the search goes on
    // to 8. Marking and freeing are separate steps.
    EXPECT_EQ(store->GetFirstUnsweptPgLoc(0, found), 8);
    // The swath manager frees the windows of a sent sweep.
    store->FreeLines(0, two->GetRanges()[0]);
    EXPECT_EQ(LineRuns(LinesOf(store, 0)), (std::vector<std::pair<int, int>>{{8, 14}}));
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    FreeAll(store);
}

TEST(Sweep, SmartPassLineSetIsClearedOnceReached) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    // Sets the range whose end the sweep below reaches exactly, at location 6. Make passes 1 as
    // the flag for this case.
    store->SetPlaneRange(0, 0, 6, 2);
    Built b;
    b.Add(Pen(1, 0, 0, 6, 2));
    auto sweep = Make(cutter, store, std::move(b), 1, 0, 1);
    // Cleared means an empty range, 0 to -1, that keeps its step of 2.
    EXPECT_EQ(store->GetPlaneRange(0), (LineRange{0, 0, -1, 2}));
    FreeAll(store);
}

TEST(Sweep, OverlapLeavesTheOverlappedRowsMovedForTheNextDivision) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, 10, 2, 1));
    // Overlap of 4: rows from 2 + 10 - 4 = 8 on are printed again next time.
    auto sweep = Make(cutter, store, std::move(b), 1, 4);
    // The pen printed up to 10, but only the rows before 8 are finished; 8 and 10 must stay in the
    // store for their next pass.
    EXPECT_EQ(sweep->GetRanges()[0], (LineRange{0, 0, 6, 2}));
    const CLineTracker& t = LinesOf(store, 0);
    int moved = 0;
    // The overlapped rows show no pass yet, only one move, although this sweep has already printed
    // them.
    EXPECT_EQ(t.GetPassesAndMoved(LineRange{0, 8, 10, 2}, moved), 0);
    EXPECT_EQ(moved, 1);
    // Their next pass keeps division 1 and prints shifted by one.
    store->AddPass(LineRange{0, 8, 10, 2}, 3);
    // Division 1, one pass and one move add up to 3. Had the 3 given to AddPass replaced the run's
    // division, the result would be (3 + 1 + 1) % 4 = 1.
    EXPECT_EQ(store->GetDivisionForRange(LineRange{0, 8, 10, 2}, 1), (1 + 1 + 1) % 4);
    FreeAll(store);
}

TEST(Sweep, InterleavedOverlapSweepStillCountsItsPass) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, 14, 4, 0));  // every other row: a step of two rows
    auto sweep = Make(cutter, store, std::move(b), 1, 4);
    // The rows of its grid before the overlap were printed once; the rows
    // between them wait for the other partition, so only row 0 is finished.
    for (int row : {0, 4, 8, 12}) {
        int moved = 0;
        EXPECT_EQ(LinesOf(store, 0).GetPassesAndMoved(LineRange{0, row, row, 4}, moved), 1) << row;
    }
    // Row 2 has not been printed, so the finished window cannot reach past row 0, even though 4, 8
    // and 12 have their pass.
    EXPECT_EQ(sweep->GetRanges()[0], (LineRange{0, 0, 0, 4}));
    FreeAll(store);
}

TEST(Sweep, PenMaskBlocksPerSubSweep) {
    std::array<std::uint8_t, 1024> block{};
    const std::uint8_t* b = block.data();
    MaskSource source{64, 128, nullptr, b, 1, 2, 3};
    struct Case {
        std::uint16_t subSweeps;
        std::vector<int> first;
    };
    // The expected offsets split the first 512 bytes evenly between the sub-sweeps, and the second
    // half lies 512 further on. With four sub-sweeps each block takes 512 / 4 = 128 bytes, so the
    // third starts at 256 and its second half at 768.
    const Case cases[] = {{1, {0}}, {2, {0, 256}}, {4, {0, 128, 256, 384}}};
    for (const Case& c : cases) {
        const PenMaskRecord r(source, 1, 600, 600, c.subSweeps, 0, 0, 2, 2, 1, 1024, 0);
        for (int i = 0; i < 4; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (at < c.first.size()) {
                EXPECT_EQ(r.firstHalf[at], b + c.first[at]);
                EXPECT_EQ(r.secondHalf[at], b + c.first[at] + 512);
            } else {
                // Slots beyond the sub-sweep count stay null.
                EXPECT_EQ(r.firstHalf[at], nullptr);
                EXPECT_EQ(r.secondHalf[at], nullptr);
            }
        }
    }
    // The same source with 2 as the second argument yields no block pointers at all.
    const PenMaskRecord other(source, 2, 600, 600, 2, 0, 0, 2, 2, 1, 1024, 0);
    EXPECT_EQ(other.firstHalf, (std::array<const std::uint8_t*, 4>{}));
    AssertRecorder checks;
    // Counts of 5 and 0 lie just outside the accepted range. The record is still constructed, but
    // with null pointers.
    const PenMaskRecord tooMany(source, 1, 600, 600, 5, 0, 0, 2, 2, 1, 1024, 0);
    const PenMaskRecord none(source, 1, 600, 600, 0, 0, 0, 2, 2, 1, 1024, 0);
    EXPECT_EQ(tooMany.secondHalf, (std::array<const std::uint8_t*, 4>{}));
    EXPECT_EQ(none.firstHalf, (std::array<const std::uint8_t*, 4>{}));
    EXPECT_TRUE(checks.Fired("sub-sweep count must be 1 to 4"));

    // The result is 1, 2 or 4 bits, whichever first holds the count: five levels would need three
    // bits and get four.
    const std::pair<int, int> levels[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}};
    for (auto [count, bits] : levels) EXPECT_EQ(PenMaskRecord::BitsPerLevel(count), bits) << count;
}

TEST(Sweep, AttachedMasksAddEachPensRowOffset) {
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, -1, 2, 0));
    b.Add(Pen(2, 0, 0, -1, 2, 0));
    b.pens[0]->maskValue = 3;
    b.pens[1]->maskValue = 4;
    auto sweep = Make(cutter, store, std::move(b), 0);
    auto record = std::make_unique<PenMaskRecord>(MaskSource{}, 0, 600, 600, 1, 0, 10, 2, 2, 1, 0, 0);
    // Taken before the move below, since the unique_ptr is empty afterwards. The reference stays
    // good while the sweep owns the record.
    PenMaskRecord& shared = *record;
    sweep->AttachPenMask(0, std::move(record));
    // The second pen shares the record by reference, so only the first attachment hands over
    // ownership.
    sweep->AttachPenMask(1, shared);
    // The record starts at 10 and each attachment adds the maskValue of its pen.
    EXPECT_EQ(shared.firstNozzleRow, 10u + 3u + 4u);
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.pens[1]->maskRecord, &shared);
    // Dropped without Release: the destructor frees the masks and pens.
}

TEST(Sweep, ThreePenModuleStoresTheRowOffsetAndKeepsThePenKind) {
    TestStore store(DalmorEngineProfile());
    FakeCutter cutter(store);
    Built b;
    b.Add(Pen(1, 0, 0, -1, 2, 0));
    b.pens[0]->maskValue = 3;
    // Calls Create directly because Make fills only four motion values, and the fifth, 4, is what
    // comes back as penKind.
    auto sweep = CSweep::Create(cutter, SweepMotion{30, 20, 1, 100, 4}, std::move(b.pens), store->GetConfig(), b.ids,
                                b.planes, 0, 0, 0, 0);
    ASSERT_NE(sweep, nullptr);
    auto record = std::make_unique<PenMaskRecord>(MaskSource{}, 0, 600, 600, 1, 0, 10, 2, 2, 1, 0, 0);
    PenMaskRecord& attached = *record;
    sweep->AttachPenMask(0, std::move(record));
    // The pen's 3 replaces the record's 10 here; adding, as in the test above, would give 13.
    EXPECT_EQ(attached.firstNozzleRow, 3u);
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.penKind, 4);
}

TEST(Sweep, MergeTakesThePartsPensAndWindows) {
    AssertRecorder checks;
    TestStore store(OrvelEngineProfile(), TwoPlanes(4));
    Feed(store, 8);
    FakeCutter cutter(store);
    Built black;
    black.Add(Pen(1, 0, 0, 6, 2, 0));
    Built colour;
    colour.Add(Pen(2, 1, 0, 6, 2, 0));
    auto a = Make(cutter, store, std::move(black), 1);
    auto c = Make(cutter, store, std::move(colour), 1);
    // The colour part is listed first though it was made second, so the checks below show that
    // pens and windows follow the order of this array.
    const std::array<CSweep*, 2> parts{c.get(), a.get()};
    auto merged = CSweep::Merge(cutter, parts, SweepMotion{30, 20, 1, 100}, store->GetConfig(), 0, 9);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetPenCount(), 2);
    EXPECT_EQ(merged->GetPenId(0), 2u);
    EXPECT_EQ(merged->GetRangeCount(), 2);
    EXPECT_EQ(merged->GetRanges()[0], (LineRange{1, 0, 6, 2}));
    EXPECT_EQ(merged->GetRanges()[1], (LineRange{0, 0, 6, 2}));
    // The parts give up their pens and windows to the merged sweep. This keeps one owner for each
    // pen and one sweep listing each window.
    EXPECT_EQ(a->GetPenCount(), 0);
    EXPECT_EQ(c->GetRangeCount(), 0);
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    FreeAll(store);
}

TEST(Sweep, MergePastThePenLimitLeavesThePartsWhole) {
    TestStore store(KestrinEngineProfile());
    FakeCutter cutter(store);
    std::vector<std::unique_ptr<CSweep>> parts;
    for (int s = 0; s < 2; ++s) {
        Built b;
        // Twelve pens are within the limit of 22 for each part, but the merged 24 are not.
        for (int i = 0; i < 12; ++i) b.Add(Pen(static_cast<std::uint32_t>(s * 12 + i), 0, 0, -1, 2, 0));
        parts.push_back(Make(cutter, store, std::move(b), 0));
    }
    const std::array<CSweep*, 2> raw{parts[0].get(), parts[1].get()};
    AssertRecorder checks;
    EXPECT_EQ(CSweep::Merge(cutter, raw, SweepMotion{}, store->GetConfig(), 0, 0), nullptr);
    EXPECT_TRUE(checks.Fired("Sweep contains more than the supported number of pens"));
    // The refusal has to come before any pen is moved, otherwise the parts would have lost pens to
    // a sweep that does not exist.
    EXPECT_EQ(parts[0]->GetPenCount(), 12);
    EXPECT_EQ(parts[1]->GetPenCount(), 12);
}

TEST(Sweep, NearbyDataByNozzlePitchOrByRowsAround) {
    struct Case {
        std::uint16_t npi;
        int passes;
        std::int32_t margin;
        int nearby;
    };
    // Rows at 600 on 1200: a ratio of 600 rows per inch.
    const Case cases[] = {
        {600, 2, 0, 1},   // same pitch, more than one pass: the heads come back
        {600, 1, 0, 0},   // one pass and nothing around the window
        {600, 1, 4, 1},   // ... but data within 4 locations of it
        {1200, 2, 0, 0},  // 1200 / 600 = 2 is not below 2 passes
        {1200, 3, 0, 1},
        {300, 1, 0, 1},   // coarser heads than rows
    };
    for (const Case& c : cases) {
        TestStore store(OrvelEngineProfile(), TwoPlanes(4), HeadDesc{1200, {c.npi, c.npi, 600, 600, 600, 600}});
        // Row 4 is blank, so data lies at 0 to 6 and again from 10. The window ends at 6 and the
        // next data is 4 locations away, which a margin of 4 just reaches and a margin of 0 does
        // not.
        for (int r = 0; r < 8; ++r) r == 4 ? store.Row() : store.Row({0});
        FakeCutter cutter(store);
        cutter.passes[0] = c.passes;
        Built b;
        b.Add(Pen(1, 0, 0, 6, 2, 0));
        auto sweep = Make(cutter, store, std::move(b), 0);
        EXPECT_EQ(sweep->HasNearbyData(c.margin), c.nearby) << c.npi << "/" << c.passes << "/" << c.margin;
        FreeAll(store);
    }
}

// Random pages printed by sweeps that take the first unswept rows, each row
// needing `passes` passes, or printed once by each of two interleaved
// partitions: every data row is printed, marked and released exactly once,
// and no check fires on the way.
TEST(Sweep, EveryDataRowIsReleasedOnceAfterItsPasses) {
    struct Mode {
        int passes;
        int partitions;
    };
    // One pass, two passes over the same window, and one pass from each of two interleaved
    // partitions.
    for (const Mode mode : {Mode{1, 1}, Mode{2, 1}, Mode{1, 2}}) {
        const int passes = mode.passes;
        for (unsigned seed : {4u, 8u, 15u}) {
            SCOPED_TRACE(testing::Message() << "passes " << passes << " partitions " << mode.partitions << " seed "
                                            << seed);
            AssertRecorder checks;
            StoreDesc desc;
            desc.planeMap = {0, 6};
            desc.storeInfo = {{0, 600, 600, 4, 0}};
            TestStore store(OrvelEngineProfile(), desc);
            FakeCutter cutter(store);
            cutter.passes[0] = passes;
            // Fixed seeds make a failure repeatable with the same standard library; the mapping
            // done by uniform_int_distribution may differ between libraries.
            std::mt19937 rng(seed);
            auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

            std::set<int> fed;
            std::set<int> released;
            // Expands the stored runs of plane 0 into single locations, so that the rows before
            // and after a release can be compared one by one.
            auto rows = [&] {
                std::set<int> now;
                for (auto [first, last] : LineRuns(LinesOf(store, 0)))
                    for (int r = first; r <= last; r += 2) now.insert(r);
                return now;
            };
            // Prints one to seven row positions from the first unswept row on, with all their
            // passes, and frees what each sweep reports as finished. Returns false only when no
            // unswept row is left.
            auto printSome = [&] {
                int found = 0;
                const int first = store->GetFirstUnsweptPgLoc(0, found);
                if (found == 0) return false;
                const int last = first + 2 * pick(0, 6);
                std::vector<LineRange> windows(static_cast<std::size_t>(passes), LineRange{0, first, last, 2});
                // The two partitions take alternate rows: from 10 to 16 the first gets 10 and 14,
                // the second 12 and 16. When first equals last, the second window is empty and is
                // skipped below.
                if (mode.partitions == 2) windows = {{0, first, last, 4}, {0, first + 2, last, 4}};
                for (std::size_t k = 0; k < windows.size(); ++k) {
                    const LineRange& window = windows[k];
                    if (store->IsRangeCovered(window) == 0) continue;  // no row of this partition
                    // Read again before every sweep, because marking moves this position and the
                    // finished window must start where it stood before.
                    const int unswept = store->GetFirstUnsweptPgLoc(0, found);
                    Built b;
                    b.Add(Pen(1, 0, window.first, window.last, window.step));
                    auto sweep = Make(cutter, store, std::move(b), 1);
                    const LineRange swept = sweep->GetRanges()[0];
                    // With repeated passes only the last may finish rows. Partitions are left out
                    // of this check, as the first one can already finish rows on its own.
                    if (k + 1 < windows.size() && mode.partitions == 1) {
                        EXPECT_TRUE(swept.IsEmpty());
                        continue;
                    }
                    if (swept.IsEmpty()) continue;
                    EXPECT_EQ(swept.first, unswept);
                    const auto before = rows();
                    store->FreeLines(0, swept);
                    const auto after = rows();
                    for (int r : before) {
                        const bool gone = after.count(r) == 0;
                        // Compares with the bounds only, not the step, so every stored row between
                        // them has to go, whichever partition printed it, and no row outside may.
                        EXPECT_EQ(gone, r >= swept.first && r <= swept.last) << r;
                        if (gone) {
                            EXPECT_TRUE(released.insert(r).second) << "released twice: " << r;
                        }
                    }
                }
                return true;
            };
            for (int t = 0; t < 200; ++t) {
                if (pick(0, 2) == 0) {
                    // The position is noted before the row is fed, since feeding moves it on.
                    fed.insert(store->GetPosition());
                    store.Row({0});
                } else {
                    store.Row();
                }
                // Printing in between the rows makes sweeps work on a page that is still growing,
                // not just on a complete one.
                if (pick(0, 4) == 0) printSome();
            }
            store->SetEndOfPage(1);
            // Drains the rest of the page. The loop ends only because each round leaves fewer
            // unswept rows; a sweep that marked nothing would keep it running.
            while (printSome()) {
            }
            // Equality of the sets catches both a row that was never released and a released
            // location that was never fed.
            EXPECT_EQ(released, fed);
            EXPECT_TRUE(rows().empty());
            EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
        }
    }
}

}  // namespace
