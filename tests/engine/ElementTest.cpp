// Transition elements made from their records, one type at a time: what each
// takes from its record, and what it does to a small page.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "MachineHost.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/printkc.h"

namespace {

// Black: 600 nozzles per inch on 1200 (2 page locations a row); colour 1200.
struct Bench {
    // Built in the order the members are declared, since the store, factory and abstraction need
    // the configuration of db and the host needs the store and factory.
    Bench() : db(PmSpecText(2)), store(db.Config()), factory(&db.Config()), abstraction(&db.Config()),
              host(*store, factory) {}

    // Lays out a record as its parameter count followed by the parameters. In the trailers the
    // tests pass, the first four numbers are a shingle selector for each plane, the fifth is the
    // carriage speed and the sixth the direction. Building may also configure the bench's shared
    // modIndex, so a second Make on one bench can change the pass count of the first.
    ElementBuild Make(int type, std::vector<std::int32_t> words, ElementTrailer trailer = {8, 8, 8, 8, 0, 3}) {
        ElementParams params;
        params.words[0] = static_cast<std::int32_t>(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) params.words[i + 1] = words[i];
        return BuildElement(type, params, trailer, TransitionBuildParams{&abstraction, &modIndex, 1});
    }
    std::unique_ptr<CSweep> Run(CTransitionElement& element, int expectStatus = 0) {
        // Starts at a value no test expects, so an element that never sets its status is caught.
        // The sweep handed back belongs to the caller and is null for elements that only move
        // paper or set values.
        int status = -1;
        auto sweep = element.Execute(host, *store, status);
        EXPECT_EQ(status, expectStatus);
        return sweep;
    }
    // The position of the black pen stands for the paper position in the tests, and it counts in
    // page locations, not rows.
    std::int32_t Pen() { return store->GetAdvanceCounter(0); }

    EngineDb db;
    EngineStore store;
    CPrintModeFactory factory;
    CPrintModeAbstraction abstraction;
    MachineHost host;
    CModIndex modIndex;
};

TEST(AdvanceWindowSearch, SmallestGrainedAdvanceThatBringsTheRowUnderTheWindow) {
    Bench b;
    // Nozzles 101 and 351 of the black pen lie at 200 and 700.
    EXPECT_EQ(AdvanceWindowSearch(*b.store, 1000, 101, 351, 8), std::optional<std::int32_t>(304));
    // Row 1000 lies under the window for advances from 1000 - 700 = 300 to 1000 - 200 = 800. The
    // smallest one is wanted: 300 itself at a grain of 1, and 304 as the first multiple of 8.
    EXPECT_EQ(AdvanceWindowSearch(*b.store, 1000, 101, 351, 1), std::optional<std::int32_t>(300));
    EXPECT_EQ(AdvanceWindowSearch(*b.store, 1003, 101, 102, 8), std::nullopt);  // [801, 803] holds no multiple of 8
}

// Each paper-advance type moves the pens by what its record says.
TEST(Elements, AdvanceTypesMoveThePens) {
    // Rows become page locations by the resolution in the record, with 0 meaning the black pitch.
    // 2 rows at that pitch are 4 locations, while 3 rows of 1200 are 3. The modular advance adds
    // the extra of the current pass to its base before converting: (5 + 7) x 2 = 24.
    const struct {
        const char* what;
        int type;
        std::vector<std::int32_t> words;
        std::int32_t advance;
    } cases[] = {
        {"advance 2 rows at the black pitch", 1, {2, 0, 0}, 4},
        {"advance 3 rows of 1200", 1, {3, 1200, 0}, 3},
        {"advance mod: base plus pass 0 extra", 2, {5, 2, 7, 9, 0}, 24},
        {"advance to a position", 14, {1000, 101, 351, 8}, 304},
        {"advance a position already passed", 14, {10, 101, 351, 8}, 0},
        {"advance to the page bottom", 15, {0, 1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        auto built = b.Make(c.type, c.words);
        ASSERT_TRUE(built.ok);
        ASSERT_NE(built.element, nullptr);
        // The move is measured from here, so the check does not depend on where a new store puts
        // its pens.
        const std::int32_t before = b.Pen();
        b.Run(*built.element);
        // The distance to the page bottom depends on the store, so it is asked for there, and the
        // 0 in the table is not used for this type.
        if (c.type == 15) {
            EXPECT_EQ(b.Pen() - before, b.store->GetLastUsablePgLoc());
        } else {
            EXPECT_EQ(b.Pen() - before, c.advance);
        }
    }
}

TEST(Elements, AdvanceWithTheModifierFlagRaisesTheModifierBeforeTheFirstSweep) {
    Bench b;
    // The third word is the modifier flag. With nothing printed yet, 3 rows go into the modifier
    // as 6 locations and the paper stays put. Once a printed location is recorded, the same
    // element moves the paper by those 6.
    auto built = b.Make(1, {3, 0, 1});
    b.Run(*built.element);
    EXPECT_EQ(b.Pen(), 0);
    EXPECT_EQ(b.modIndex.GetModifier(), 6);
    b.store->SetLastPrintedPgLoc(0);  // a sweep was made
    b.Run(*built.element);
    EXPECT_EQ(b.Pen(), 6);
}

TEST(Elements, AdvanceUntilTakesTheNearerOfBlackAndColour) {
    Bench b;
    b.store.Rows(100);
    b.store.Rows(2, {0});  // black data at 200
    b.store.Rows(10);
    b.store.Rows(2, {1});  // colour data at 224
    // Both colours of ink are searched with nozzle 10 as the landing place. Black needs 182 to
    // reach its data, and colour data starts lower on the page, so black decides. Taking the
    // farther one would carry the black rows past their nozzle.
    auto both = b.Make(0, {1, 1, 10, 1, 1, 10, 1});
    b.Run(*both.element);
    EXPECT_EQ(b.Pen(), 200 - 18);  // row 200 under black nozzle 10 (at 18)
    Bench c;
    c.store.Rows(3);
    // With the page ended, no further rows can bring data, so the element has nothing to aim at
    // and must finish without moving.
    c.store->SetEndOfPage(1);
    auto none = c.Make(0, {1, 1, 10, 0, 0, 0, 1});
    AssertRecorder checks;
    c.Run(*none.element);
    EXPECT_EQ(c.Pen(), 0);  // no data after the page end: no move
}

TEST(Elements, SmartPassAdvanceSwingsItsLandingPlacePassByPass) {
    Bench b;
    b.store->SetPlaneRange(0, 1000, 1100, 2);
    // Window nozzles 1..100 (0..198); cap none; granularity 1; two swings.
    auto built = b.Make(3, {1, 0, 1, 100, 1, 2, 0});
    ASSERT_TRUE(built.ok);
    std::vector<std::int32_t> advances;
    for (int run = 0; run < 5; ++run) {
        // The counters go back to zero before each run, so every entry is a full advance and not a
        // sum. The place in the swing survives this, which is why one element is run five times.
        b.store->SetAdvanceCounters(std::array<std::int32_t, 6>{});
        b.Run(*built.element);
        advances.push_back(b.Pen());
    }
    // From 901 to 998 in two swings of 48: 0, 1, 2, 1, 0.
    EXPECT_EQ(advances, (std::vector<std::int32_t>{901, 949, 997, 949, 901}));
}

TEST(Elements, SmartPassModShiftsItsWindowByThePassTable) {
    Bench b;
    b.store->SetPlaneRange(0, 1000, 1100, 2);
    // The last three words are a table of two shifts, 0 and 10 nozzles. The current pass picks the
    // shift, which is why moving the pass counter alone changes the result below.
    auto built = b.Make(4, {1, 0, 1, 100, 4, 2, 0, 10});
    ASSERT_TRUE(built.ok);
    b.Run(*built.element);
    // The last line of the set must still be under the window, so at least 901 is needed, and 904
    // is the next multiple of 4. After the shift of 20 locations the bound is 881, which gives
    // 884.
    EXPECT_EQ(b.Pen(), 904);  // [901, 1099] in steps of 4
    b.store->SetAdvanceCounters(std::array<std::int32_t, 6>{});
    b.modIndex.Advance(1);  // window nozzles 11..110: 20..218
    b.Run(*built.element);
    EXPECT_EQ(b.Pen(), 884);  // [881, 1079]
    EXPECT_FALSE(b.Make(4, {0, 0, 1, 100, 4, 0}).ok);  // neither black nor colour
}

TEST(Elements, PassCounterAndValueElements) {
    Bench b;
    b.modIndex.Configure(4);
    b.modIndex.SetIndex(2);
    // This type adds to the pass and wraps: 2 + 3 = 5, which is 1 in a cycle of 4. The next type
    // sets the pass instead, since adding 3 to 1 would have wrapped to 0.
    b.Run(*b.Make(13, {3}).element);
    EXPECT_EQ(b.modIndex.Get(), 1u);
    b.Run(*b.Make(12, {3}).element);
    EXPECT_EQ(b.modIndex.Get(), 3u);
    b.Run(*b.Make(16, {77}).element);
    EXPECT_EQ(b.host.GetSweepValue(), 77);
    // The single value and the pair are kept in the host, where they can be read back after the
    // element has finished. The negative number shows that the sign is kept.
    b.Run(*b.Make(17, {5, -6}).element);
    std::int32_t first = 0, second = 0;
    b.host.GetSweepPair(first, second);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, -6);
    AssertRecorder checks;
    // Type 20 changes a modifier that should already be set. On one that is not, it raises the
    // assertion and goes on, counting from zero, and the modifier counts as set afterwards.
    b.Run(*b.Make(20, {2}).element);  // 2 black rows: 4 page locations
    EXPECT_TRUE(checks.Fired("Modifier not set yet"));
    EXPECT_EQ(b.modIndex.GetModifier(), 4);
    EXPECT_TRUE(b.modIndex.IsModifierSet());
    // Clears the set mark again, so whatever uses the modifier next has to give it a starting
    // value.
    b.Run(*b.Make(21, {}).element);
    EXPECT_FALSE(b.modIndex.IsModifierSet());
    EXPECT_TRUE(b.Make(19, {3}).element != nullptr);
}

// A build has three outcomes that a caller must tell apart: an element, success with no element,
// and refusal. Type 23 is a quiet blank, type 22 is also passed over but with an assertion, and
// type 24 is refused. A null element by itself is therefore not a failure.
TEST(Elements, RecordsThatMakeNoElement) {
    Bench b;
    auto empty = b.Make(23, {});
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.element, nullptr);
    AssertRecorder checks;
    auto refusedType = b.Make(22, {});
    EXPECT_TRUE(refusedType.ok);
    EXPECT_EQ(refusedType.element, nullptr);
    EXPECT_TRUE(checks.Fired("Unknown Transition Sequence Element Type"));
    EXPECT_FALSE(b.Make(24, {}).ok);
}

TEST(Elements, AdvanceModConvertsItsTableToPageLocations) {
    // {2, 0, 5, 7, 2, 3, 6, 0}: base 5 rows, table {2, 3}... at the black
    // plane's 600 rows: 2 page locations each.
    Bench b;
    auto built = b.Make(2, {5, 2, 3, 6, 0});
    ASSERT_TRUE(built.ok);
    // The number of passes in the cycle comes from the length of the table, so building the record
    // is enough to set it.
    EXPECT_EQ(b.modIndex.GetModulus(), 2u);
    auto* element = dynamic_cast<CTableTransitionElement*>(built.element.get());
    ASSERT_NE(element, nullptr);
    // The table is kept in locations, already converted: 3 and 6 rows at 2 locations each. The
    // base of 5 rows is not part of it.
    EXPECT_EQ(std::vector<std::int32_t>(element->Table().begin(), element->Table().end()),
              (std::vector<std::int32_t>{6, 12}));
}

TEST(Elements, PrintKColorTakesItsGroupsFromTheRecordAndTrailer) {
    Bench b;
    // Black and colour each have a nozzle window and an overlap of their own in the record: 25 to
    // 386 with 2 rows, and 9 to 199 with 11. The differing numbers show up a group read from the
    // wrong place.
    auto built = b.Make(9, {0, 7, 25, 386, 1200, 2, 0, 1, 3, 9, 199, 1200, 11, 0, 1, 0, 15}, {0, 1, 8, 8, 15, 3});
    ASSERT_TRUE(built.ok);
    auto* element = dynamic_cast<CPrintKColorElement*>(built.element.get());
    ASSERT_NE(element, nullptr);
    const PenPrinterSetup& black = element->Black().Printer().Setup();
    EXPECT_EQ(black.plane, 0);
    EXPECT_EQ(black.spec.shingleType, 0);
    EXPECT_EQ(black.spec.firstNozzle, 25);
    EXPECT_EQ(black.spec.lastNozzle, 386);
    EXPECT_EQ(black.spec.firingResolution, 1200);
    EXPECT_EQ(black.spec.overlapRows, 2);
    EXPECT_EQ(black.spec.maskValue, 0);
    EXPECT_EQ(black.spec.shinglerPass, 1);
    EXPECT_EQ(black.spec.partitions, 3);
    EXPECT_EQ(black.carriageSpeed, 15);
    EXPECT_EQ(black.direction, 3);
    EXPECT_EQ(black.returnSpeedCap, 15);
    // One colour group in the record serves both installed colour planes, so the two printers must
    // come out with the same setup.
    for (int plane : {1, 2}) {
        const CPenPrinter* colour = element->Colour().Printer(plane);
        ASSERT_NE(colour, nullptr) << plane;
        EXPECT_EQ(colour->Setup().spec.colourMask, 7);
        EXPECT_EQ(colour->Setup().spec.shingleType, 1);
        EXPECT_EQ(colour->Setup().spec.firstNozzle, 9);
        EXPECT_EQ(colour->Setup().spec.lastNozzle, 199);
        EXPECT_EQ(colour->Setup().spec.overlapRows, 11);
        EXPECT_EQ(colour->Setup().spec.shinglerPass, 1);
        EXPECT_EQ(colour->GetPartitionsSelected(), 3);  // 0: the plane's two partitions give 3
    }
    EXPECT_EQ(element->Colour().Printer(3), nullptr);  // not installed
    EXPECT_EQ(b.modIndex.GetModulus(), 0u);            // list count 0
}

TEST(Elements, PrintKPrintsTheRowsUnderItsWindowAndSetsThePass) {
    Bench b;
    b.store.Rows(100);
    b.store.Rows(3, {0});
    // Brings nozzle 1 onto the first data row: 100 blank rows of 2 locations end at 199.
    b.store->Advance(200);  // nozzle 1 at row 200
    auto built = b.Make(5, {0, 1, 10, 600, 0, 0, 2, 1, 40, 0, 2, 3, 4}, {5, 8, 8, 8, 20, 1});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(b.modIndex.GetModulus(), 2u);
    auto sweep = b.Run(*built.element);
    ASSERT_NE(sweep, nullptr);
    SweepInfo info;
    sweep->GetInfo(info);
    // The speed in the trailer is a base, and the record's list of two, 3 and 4, adds to it by
    // pass. The length of that list also gave the cycle of 2 above.
    EXPECT_EQ(info.carriageSpeed, 23u);  // 20 plus pass 0's 3
    EXPECT_EQ(info.direction, 1u);
    EXPECT_EQ(info.position, 200);
    ASSERT_EQ(info.penCount, 1u);
    EXPECT_EQ(info.pens[0]->range.first, 200);
    // A range ends at the first location of its last row. Three rows from 200 start at 200, 202
    // and 204, so the end is 204 and not 205.
    EXPECT_EQ(info.pens[0]->range.last, 204);
    EXPECT_EQ(info.pens[0]->firstNozzle, 1u);
    // The window runs to nozzle 10, but the sweep names only the nozzles with rows to print: three
    // rows, so nozzles 1 to 3.
    EXPECT_EQ(info.pens[0]->lastNozzle, 3u);
    EXPECT_EQ(info.pens[0]->shingleSelector, 5u);
    EXPECT_EQ(b.host.Passes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 1}}));
    // Printing records how far down the page ink has gone. This is the mark by which an advance
    // with the modifier flag knows that the first sweep is over.
    EXPECT_EQ(b.store->GetLastPrintedPgLoc(), 204);
}

TEST(Elements, PrintColorMergesThePlanesThatPrintIntoOneSweep) {
    Bench b;
    b.store.Rows(100);
    b.store.Rows(2, {1, 2});
    b.store->Advance(200);
    auto built = b.Make(7, {0, 1, 1, 20, 1200, 0, 0, 0, 1, 2, 1, 20, 1200, 0, 0, 0, 1, 40, 0, 9, 0},
                        {8, 1, 2, 8, 30, 2});
    ASSERT_TRUE(built.ok);
    auto sweep = b.Run(*built.element);
    ASSERT_NE(sweep, nullptr);
    SweepInfo info;
    sweep->GetInfo(info);
    // Each plane is printed on its own and the results are joined, so the carriage crosses the
    // page once for both.
    ASSERT_EQ(info.penCount, 3u);  // plane 1's pen, then plane 2's two pens
    EXPECT_EQ(info.pens[0]->penId, 1u);
    EXPECT_EQ(info.pens[1]->penId, 2u);
    EXPECT_EQ(info.pens[2]->penId, 3u);
    EXPECT_EQ(info.pens[0]->shingleSelector, 1u);
    EXPECT_EQ(info.pens[1]->shingleSelector, 2u);
    EXPECT_EQ(info.values[3], 9);
    // Ranges are counted by plane and not by pen: two planes give two ranges although three pens
    // fire.
    EXPECT_EQ(sweep->GetRangeCount(), 2);
}

TEST(Elements, PrintRecordsWithUnusableGroupsAreRefused) {
    Bench b;
    // Two groups naming plane 1.
    EXPECT_FALSE(b.Make(7, {0, 1, 1, 20, 1200, 0, 0, 0, 1, 1, 1, 20, 1200, 0, 0, 0, 1, 40, 0, 0, 0},
                        {8, 1, 2, 8, 30, 2})
                     .ok);
    // Firing resolution 0.
    EXPECT_FALSE(b.Make(5, {0, 1, 10, 0, 0, 0, 0, 1, 40, 0, 0}, {0, 8, 8, 8, 20, 1}).ok);
}

}  // namespace
