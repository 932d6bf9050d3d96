// Print modes whose masks the firmware masker generates, and stored masks
// repaired around dead nozzles: what the factory's masker services deliver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>

#include "PageHarness.h"
#include "TestModes.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/normrepl.h"

namespace {

constexpr int kGeneratedMode = 5;  // the variant of NameID 6
constexpr int kRows = 720, kColumns = 8;
constexpr PackFormat kFormat{2, 1, 0};  // the entries' type, sub-sweeps and value D

std::unique_ptr<EngineDb> GeneratedModeDb() {
    auto db = EngineDb::FromText(TestModesText(), TestModesHeads());
    // EXPECT, not ASSERT: gtest's fatal asserts return void and can't be used in a function with a
    // result. A failed lookup is reported, and the database is still returned.
    EXPECT_EQ(db->Config().FindDatResource(kGeneratedMode, 0, 0, 0, 0), 1);
    return db;
}

// The nodes and the abstraction end with this call; the tests go on with the shinglers the factory
// keeps. False means the print mode was refused.
bool Build(CPrintModeConfig& config, CPrintModeFactory& factory) {
    CPrintModeAbstraction abstraction(&config);
    CMachineNode* first = nullptr;
    CMachineNode* second = nullptr;
    return factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0);
}

// Pass `pass` of the shingler of `pen` in `selector`.
const MaskDescriptor& PassMask(const CPrintModeFactory& factory, int selector, int pen, std::uint32_t pass) {
    for (const auto& shingler : factory.GetShinglers(selector)) {
        if (shingler->GetPenId() != pen) continue;
        // SetPass moves the shingler itself, although the factory is const, so the pass stays
        // selected after the return. The descriptor handed out is reached through the factory,
        // which must outlive the reference.
        shingler->SetPass(pass);
        return *shingler->GetCurrentProvider()->GetMask();
    }
    throw std::runtime_error("no shingler for the pen");
}

std::vector<std::uint8_t> Unpack(const MaskDescriptor& mask) {
    const MaskShape shape{mask.rows, mask.columns};
    std::unique_ptr<std::uint8_t[]> bytes;
    // The packed size is worked out from the shape, not from ownedMask, so stored masks, whose
    // ownedMask is empty, can be read here too. A result of 0 means nothing was unpacked; the
    // empty vector then fails the size check made before the bytes are indexed.
    const std::size_t size = UnpackMask({mask.packedMask, GetPackedMaskSize(shape, kFormat)}, shape, kFormat, bytes);
    return size == 0 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(bytes.get(), bytes.get() + size);
}

TEST(GeneratedMasks, ModePrintsEveryRowOncePerPass) {
    auto db = GeneratedModeDb();
    PagePlan plan;
    // Black alone, a long blank stretch, then black under colour.
    plan.runs = {{200, {0}}, {1500, {}}, {45, {0, 2}}, {7, {}}};
    const PlayedPage page = PlayPage(db->Config(), plan);
    ASSERT_TRUE(page.built);
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(page.checks.empty()) << page.checks.front();
    const auto faults = CheckPage(page, plan, db->Config(), 2);
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Black printed through the generated masks: one mask over all 720
    // nozzles, where the stored colour masks are the same size.
    int generated = 0;
    for (const RecordedSweep& sweep : page.sweeps) {
        // Each comparison adds 0 or 1. Without this count the page could pass with the black pen
        // never having used a 720-row mask.
        for (const RecordedPen& pen : sweep.pens) generated += pen.penId == 0 && pen.maskRows == kRows;
    }
    EXPECT_GT(generated, 0);
}

TEST(GeneratedMasks, EachPassHoldsItsPackedMaskAndLevels) {
    auto db = GeneratedModeDb();
    CPrintModeFactory factory(&db->Config());
    ASSERT_TRUE(Build(db->Config(), factory));
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        const MaskDescriptor& mask = PassMask(factory, 0, 0, pass);
        ASSERT_FALSE(mask.ownedMask.empty());
        // A generated mask is held by its descriptor: packedMask points into the ownedMask vector,
        // so the bytes live as long as that vector, and there is no stored mask set behind
        // maskData.
        EXPECT_EQ(mask.packedMask, mask.ownedMask.data());
        EXPECT_EQ(mask.maskData, nullptr);
        EXPECT_EQ(mask.levels, std::vector<std::uint8_t>{1});
        // Nozzles n and n + 360 print one data row: one of them fires.
        const auto bytes = Unpack(mask);
        ASSERT_EQ(bytes.size(), std::size_t{kRows} * kColumns);
        for (int r = 0; r < kRows / 2; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                // Row 0 is paired with row 360 and row 359 with row 719. A sum of 0 means neither
                // nozzle fires, 2 means both do.
                const int fired = (bytes[static_cast<std::size_t>(r * kColumns + c)] != 0) +
                                  (bytes[static_cast<std::size_t>((r + kRows / 2) * kColumns + c)] != 0);
                ASSERT_EQ(fired, 1) << "row " << r << " column " << c;
            }
        }
    }
}

TEST(GeneratedMasks, TwoModuleObjectsOnTwoThreadsMakeTheMasksOneMakes) {
    // Each call opens its own database and builds its own factories, and the lambda captures
    // nothing, so the two threads share no object made by the test.
    auto masks = [] {
        auto db = GeneratedModeDb();
        std::vector<std::vector<std::uint8_t>> out;
        for (int round = 0; round < 3; ++round) {
            CPrintModeFactory factory(&db->Config());
            if (!Build(db->Config(), factory)) return out;
            for (std::uint32_t pass = 0; pass < 2; ++pass) out.push_back(PassMask(factory, 0, 0, pass).ownedMask);
        }
        return out;
    };
    const auto alone = masks();
    ASSERT_EQ(alone.size(), 6u);
    // launch::async forces a thread for each call; the default policy may put the work off until
    // get(), one call after the other.
    auto first = std::async(std::launch::async, masks);
    auto second = std::async(std::launch::async, masks);
    EXPECT_EQ(first.get(), alone);
    EXPECT_EQ(second.get(), alone);
}

TEST(GeneratedMasks, RefusedWithoutAMasker) {
    auto db = GeneratedModeDb();
    // No generate function is set here, and the mode needs one for its black pen, so the build
    // must fail. Declared before the factory, it outlives the pointer the factory is given.
    const ShinglerServices none;
    CPrintModeFactory factory(&db->Config(), &none);
    EXPECT_FALSE(Build(db->Config(), factory));
}

// Pen 2's stored masks with dead nozzles 5 and 400 (rows 4 and 399).
TEST(DeadNozzles, StoredMasksAreRepairedByTheReplacer) {
    auto db = GeneratedModeDb();
    // Built before the dead nozzles are set, so its masks stay as stored and serve both as the
    // replacer's input and for comparison.
    CPrintModeFactory stored(&db->Config());
    ASSERT_TRUE(Build(db->Config(), stored));

    const std::array<std::uint16_t, 2> dead = {5, 400};
    const DeadNozzleTable pen2{.count = 2, .flags = 0x40, .secondFlags = 0, .list = dead.data()};
    std::array<const DeadNozzleTable*, kNeddPens> tables{};
    tables[2] = &pen2;
    db->Config().SetDeadNozzleTables(0, tables);
    CPrintModeFactory repaired(&db->Config());
    ASSERT_TRUE(Build(db->Config(), repaired));

    // What the replacer makes of the stored masks, called directly with the
    // entry's values: B 360, two masks, R26 1, flags 513 in place of the pen's.
    std::array<ReplacerMask, 2> expected;
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        const MaskDescriptor& mask = PassMask(stored, 2, 2, pass);
        ASSERT_TRUE(mask.ownedMask.empty());
        expected[pass].rows = mask.rows;
        expected[pass].columns = mask.columns;
        expected[pass].packed = {mask.packedMask, GetPackedMaskSize(MaskShape{mask.rows, mask.columns}, kFormat)};
    }
    // A copy, since the database's tables still point at pen2: the pen's own flags 0x40 move to
    // secondFlags to make room for 513.
    DeadNozzleTable copy = pen2;
    copy.flags = 513;
    copy.secondFlags = pen2.flags;
    {
        AssertRecorder checks;
        CNozzleReplacer().Run(expected, ReplacerParams{.phasePeriod = 360, .maskCount = 2, .period = 1, .format = kFormat}, &copy);
    }
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const MaskDescriptor& mask = PassMask(repaired, 2, 2, pass);
        ASSERT_FALSE(mask.ownedMask.empty());
        EXPECT_EQ(mask.packedMask, mask.ownedMask.data());
        ASSERT_NE(expected[pass].repacked, nullptr);
        EXPECT_EQ(mask.ownedMask, std::vector<std::uint8_t>(expected[pass].repacked.get(),
                                                             expected[pass].repacked.get() +
                                                                 expected[pass].repackedSize));
        const auto bytes = Unpack(mask);
        ASSERT_EQ(bytes.size(), std::size_t{kRows} * kColumns);
        for (int row : {4, 399}) {
            for (int c = 0; c < kColumns; ++c) EXPECT_EQ(bytes[static_cast<std::size_t>(row * kColumns + c)], 0);
        }
        EXPECT_NE(bytes, Unpack(PassMask(stored, 2, 2, pass)));
        // Pen 3 shares the stored masks and does not ask for replacement.
        EXPECT_EQ(PassMask(repaired, 2, 3, pass).packedMask, PassMask(stored, 2, 3, pass).packedMask);
    }
}

}  // namespace
