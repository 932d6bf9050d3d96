// Kestrin's print elements made from their records: which parameter words
// each type reads (groups and the return-speed cap, nothing after it), the
// pens, planes and speeds of the sweep it makes, and what its pen printer
// takes and refuses.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dalmor/DalmorBench.h"
#include "database/DbFixtures.h"
#include "kestrin/CKestrinPenPrinter.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

namespace {

using Words = std::vector<std::int32_t>;
using Trailer = std::array<std::int32_t, 6>;

// Kestrin's heads: black at 1200 nozzles per inch in two partitions (pen 0),
// colour planes 1 and 2 at 600 (pens 1-3 and 4-6), plane 3 absent.
fixtures::FeaturesDesc Heads() {
    fixtures::FeaturesDesc heads;
    heads.planes = {{0, 1200, 2, 294, 0, 0, 0, 0, 0, 6, {0}},
                    {0, 600, 1, 294, 0, 1, 0, 0, 0, 6, {1, 2, 3}},
                    {0, 600, 1, 294, 0, 2, 0, 0, 0, 6, {4, 5, 6}},
                    {0, 0, 0, 0, 0, 4, 0, 0, 0, 6, {}}};
    return heads;
}

// A page of 600 x 600 rows on planes 0 to 2 under those heads, the pens'
// first nozzles on page row 0.
struct Bench {
    Bench()
        : db(fixtures::Build(dbwrite::Module::Kestrin, {}, Heads())),
          files(fixtures::SetOver(dbwrite::Module::Kestrin, db.bytes)),
          config("sorvalen.cfg", &files),
          store(&config, KestrinEngineProfile()) {
        const std::array<std::uint16_t, 4> installed{1, 1, 1, 0};
        config.SetPlanesInstalled(installed);
        store.SetPageGeometry(std::array<std::int32_t, 8>{600, 600, 6600, 5100, 0, 0, 0, 0});
        store.SetEndOfPage(0);
        store.SetPosition(0);
        store.SetPlaneOffsets(std::array<std::int32_t, 4>{});
        EXPECT_TRUE(store.SetPlaneMap(4, map.data(), 600, 1200));
        EXPECT_TRUE(store.Configure(&info));
    }

    void Rows(int count) {
        static const char raster = 0;
        for (int i = 0; i < count; ++i) store.AddRaster(&raster, std::array<std::uint16_t, 4>{1, 1, 1, 0});
    }

    ElementBuild Make(int type, const Words& words, Trailer trailer) {
        ElementParams params;
        params.wordsUsed = KestrinEngineProfile().machine.elementParamWords;
        params.words[0] = static_cast<std::int32_t>(words.size());
        for (std::size_t i = 0; i < words.size() && i + 1 < params.words.size(); ++i) params.words[i + 1] = words[i];
        return BuildElement(type, params, trailer, TransitionBuildParams{&abstraction, &modIndex, 1});
    }

    std::unique_ptr<CSweep> Run(CTransitionElement& element) {
        int status = -1;
        element.SetStatus(1);
        auto sweep = element.Execute(cutter, store, status);
        EXPECT_EQ(status, 1);
        return sweep;
    }

    dbwrite::BuiltDatabase db;
    DatFileSet files;
    CPrintModeConfig config;
    std::array<std::uint8_t, 4> map{0, 1, 2, 4};
    std::vector<StoreInfoEntry> entries{{0, 600, 600, 1, 0}, {0, 600, 600, 1, 1}, {0, 600, 600, 1, 2}};
    RasterStoreInfo info{1200, entries, 5100, 600};
    CRasterInputStore store;
    RecordingCutter cutter{store};
    CPrintModeAbstraction abstraction{&config};
    CModIndex modIndex;
};

// A group's seven words: nozzles, firing resolution, overlap rows, mask
// value, shingler pass, partitions.
Words Group(std::int32_t first, std::int32_t last, std::int32_t pass = 0) { return {first, last, 600, 0, 0, pass, 0}; }
const Words kBlack = Group(1, 128);
const Words kColour = Group(1, 64);

Words Join(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct PenView {
    std::uint32_t id;
    int plane;
    std::uint32_t selector;
    bool operator==(const PenView&) const = default;
};

std::vector<PenView> Pens(const SweepInfo& info) {
    std::vector<PenView> pens;
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        pens.push_back({info.pens[i]->penId, info.pens[i]->range.plane, info.pens[i]->shingleSelector});
    }
    return pens;
}

// Black on selector 1, colour groups on 2, 3 and 4; speed 20, direction 3.
constexpr Trailer kTrailer{1, 2, 3, 4, 20, 3};
const std::vector<PenView> kK{{0, 0, 1}};
const std::vector<PenView> kC1{{1, 1, 2}, {2, 1, 2}, {3, 1, 2}};
const std::vector<PenView> kC2{{4, 2, 3}, {5, 2, 3}, {6, 2, 3}};
const std::vector<PenView> kC2OnSecond{{4, 2, 2}, {5, 2, 2}, {6, 2, 2}};

std::vector<PenView> Pens(std::initializer_list<std::vector<PenView>> parts) {
    std::vector<PenView> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each print type in kestrin's layout, over rows with data on planes 0 to 2:
// the pens of the groups it reads, merged colour first, and the cap as the
// return speed whatever the carriage speed.  Types 8 and 11 have no room for
// a cap (it lies past the 25 parameters) and return at 0; the third colour
// group of type 11 lies there too and prints nothing.
TEST(KestrinPrintElements, EachTypeReadsItsLayout) {
    const struct {
        const char* what;
        int type;
        Words words;
        std::vector<PenView> pens;
        std::uint32_t returnSpeed;
    } cases[] = {
        {"black", 5, Join({{0}, kBlack, {40}}), kK, 40},
        {"colour, one group", 6, Join({{0, 1}, kColour, {40}}), kC1, 40},
        {"colour, two groups", 7, Join({{0, 1}, kColour, {2}, kColour, {40}}), Pens({kC1, kC2}), 40},
        {"colour, three groups", 8, Join({{0, 1}, kColour, {2}, kColour, {4}, kColour}), Pens({kC1, kC2}), 0},
        {"black and one colour group", 9, Join({{0, 3}, kBlack, kColour, {40}}), Pens({kC1, kC2OnSecond, kK}), 40},
        {"black and two colour groups", 10, Join({{0}, kBlack, {1}, kColour, {2}, kColour, {40}}),
         Pens({kC1, kC2, kK}), 40},
        {"black and three colour groups", 11, Join({{0}, kBlack, {1}, kColour, {2}, kColour, {4}}),
         Pens({kC1, kC2, kK}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.Rows(64);
        AssertRecorder checks;
        ElementBuild built = b.Make(c.type, c.words, kTrailer);
        ASSERT_TRUE(built.ok);
        ASSERT_NE(built.element, nullptr);
        auto sweep = b.Run(*built.element);
        ASSERT_NE(sweep, nullptr);
        SweepInfo info;
        sweep->GetInfo(info);
        EXPECT_EQ(Pens(info), c.pens);
        EXPECT_EQ(info.carriageSpeed, 20u);
        EXPECT_EQ(info.returnSpeed, c.returnSpeed);
        EXPECT_EQ(info.direction, 3u);
        EXPECT_EQ(info.values[3], 0) << "no fourth sweep value";
        for (std::uint32_t i = 0; i < info.penCount; ++i) {
            // 64 rows at 600: the last row spans black nozzles 127 and 128 of
            // the 1200-npi pen; colour 1..64.
            EXPECT_EQ(info.pens[i]->firstNozzle, 1u);
            EXPECT_EQ(info.pens[i]->lastNozzle, info.pens[i]->penId == 0 ? 128u : 64u);
        }
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

// The words after the cap are not read: where the other module keeps a
// modifier flag, a fourth sweep value and a speed table (here a table of 3
// whose values the record does not hold), kestrin builds the element and its
// pass counter stays unconfigured.
TEST(KestrinPrintElements, WordsAfterTheCapAreNotRead) {
    Bench b;
    b.Rows(64);
    ElementBuild built = b.Make(9, Join({{0, 1}, kBlack, kColour, {40, 1, 77, 3}}), kTrailer);
    ASSERT_TRUE(built.ok);
    ASSERT_NE(built.element, nullptr);
    EXPECT_EQ(b.modIndex.GetModulus(), 0u);
    auto sweep = b.Run(*built.element);
    ASSERT_NE(sweep, nullptr);
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.carriageSpeed, 20u) << "no per-pass speed addition";
    EXPECT_EQ(info.values[3], 0);
}

TEST(KestrinPrintElements, AShinglerPassWordSetsTheGroupsSelectorFirst) {
    Bench b;
    b.Rows(64);
    ElementBuild built = b.Make(9, Join({{0, 1}, Group(1, 128, 2), Group(1, 64, 3), {40}}), kTrailer);
    ASSERT_NE(built.element, nullptr);
    ASSERT_NE(b.Run(*built.element), nullptr);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{1, 1}, {2, 2}};
    EXPECT_EQ(b.cutter.passes, expected);
}

// Type 1 takes rows and rows per inch only: a third word is no modifier flag,
// so the paper moves before the first sweep as well.
TEST(KestrinPrintElements, AdvanceHasNoModifierFlag) {
    Bench b;
    ElementBuild built = b.Make(1, {64, 600, 1}, kTrailer);
    ASSERT_NE(built.element, nullptr);
    const std::int32_t before = b.store.GetAdvanceCounter(0);
    int status = 0;
    built.element->Execute(b.cutter, b.store, status);
    EXPECT_EQ(b.store.GetAdvanceCounter(0) - before, 128);
    EXPECT_EQ(b.modIndex.GetModifier(), 0);
}

// What the pen printer takes: planes 0 to 3, one to four pens, shingle types
// 0 to 8, firing at 300, 600, 1200 or 2400.  A plane past the store's four
// is refused with the element; the other checks report and go on.
TEST(KestrinPrintElements, PenPrinterLimits) {
    const struct {
        const char* what;
        int plane;
        std::size_t pens;
        std::int32_t selector;
        std::int32_t firing;
        const char* check;  // null: none fires
        bool usable;
    } cases[] = {
        {"as printed", 1, 3, 2, 600, nullptr, true},
        {"black at 2400", 0, 1, 1, 2400, nullptr, true},
        {"shingle type 8", 1, 3, 8, 300, nullptr, true},
        {"shingle type 9", 1, 3, 9, 600, "Unsupported ShingleType", true},
        {"four pens", 2, 4, 2, 1200, nullptr, true},
        {"five pens", 2, 5, 2, 600, "Unsupported number of pens.", true},
        {"firing at 450", 1, 3, 2, 450, "Untested Firing Resolution!", true},
        {"plane 4", 4, 1, 2, 600, "Unsupported!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        KestrinPenPrinterSetup s;
        s.plane = c.plane;
        s.penIds.assign(c.pens, 1);
        s.carriageSpeed = 20;
        s.direction = 3;
        s.spec.shingleType = c.selector;
        s.spec.firstNozzle = 1;
        s.spec.lastNozzle = 64;
        s.spec.firingResolution = c.firing;
        AssertRecorder checks;
        const CKestrinPenPrinter printer(s, &b.config);
        EXPECT_EQ(printer.Usable(), c.usable);
        if (c.check != nullptr) {
            EXPECT_TRUE(checks.Fired(c.check));
        } else {
            EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
        }
    }
}

TEST(KestrinPrintElements, TwoGroupsOnOnePlaneAreRefused) {
    Bench b;
    AssertRecorder checks;
    EXPECT_FALSE(b.Make(7, Join({{0, 1}, kColour, {3}, kColour, {40}}), kTrailer).ok);
    EXPECT_TRUE(checks.Fired("Can't print same color more than once"));
}

}  // namespace
