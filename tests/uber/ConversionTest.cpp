// Unit conversions and the engine's constant tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

// Checks the engine's conversions between units of 1/2400 inch and rows of data, nozzles or file
// units, then the constant tables that the engine looks up. A numeric case carries one of these
// sets of resolutions, which Apply writes straight into a new engine before Convert calls the one
// conversion under test. The defaults give a data pitch of 2 units and a nozzle pitch of 4, so a
// case names only what it changes. The table tests need no engine and read the constants directly.
struct Resolutions {
    std::uint16_t colorY = 1200, finest = 600, nativeY = 1200, units = 1200, perDataRow = 2, block = 8;
    std::int32_t worst = 0;
};

// Sets the fields directly, so no build step runs and the pitches must agree by hand. A finest
// resolution of 600 gives 2400 / 600 = 4 units a nozzle, while 0 is stored as 0 to keep the helper
// itself from dividing by zero and let the engine meet the zero. unitsPerDataRow is not derived
// from colorY: a case that changes one and reads the other has to set both.
void Apply(CUberEngine& e, const Resolutions& r) {
    e.colorDataResY = r.colorY;
    e.blackDataResY = r.colorY;
    e.finestNpi = r.finest;
    e.unitsPerFinestNozzle = r.finest != 0 ? static_cast<std::uint16_t>(2400 / r.finest) : 0;
    e.nativeResY = r.nativeY;
    e.units = r.units;
    e.unitsPerDataRow = r.perDataRow;
    e.blockSize = r.block;
    e.worstVertAlign = r.worst;
}

enum class Op { FloorData, FloorNozzle, FloorFinest, CeilNozzle, CeilData, FileToUnits, NativeToUnits, UnitsToNative,
                DataToUnits, UnitsToData, Blocked };

// Lets the table hold the conversion as a value. A new Op needs its own case here, or it falls
// through to the -1 at the end.
std::int32_t Convert(CUberEngine& e, Op op, std::int32_t v) {
    switch (op) {
        case Op::FloorData: return e.FloorToDataPitch(v);
        case Op::FloorNozzle: return e.FloorToNozzlePitch(v);
        case Op::FloorFinest: return e.FloorToFinestPitch(v);
        case Op::CeilNozzle: return e.CeilToNozzlePitch(v);
        case Op::CeilData: return e.CeilToDataPitch(v);
        case Op::FileToUnits: return e.FileToUnits(v);
        case Op::NativeToUnits: return e.NativeRowsToUnits(v);
        case Op::UnitsToNative: return e.UnitsToNativeRows(v);
        case Op::DataToUnits: return e.DataRowsToUnits(v);
        case Op::UnitsToData: return e.UnitsToDataRows(v);
        case Op::Blocked: return e.ToBlockedLength(v);
    }
    // No case in the table expects -1, so an Op without a branch shows up as a failed comparison.
    return -1;
}

TEST(UberConversions, NumericCases) {
    struct Case {
        const char* what;
        Op op;
        Resolutions r;
        std::int32_t in, out;
        bool checkFires;
    };
    // With the default pitches 37 goes down to 36 and up to 40, and 101 file units at 1200 per
    // inch are 202 units, cut to 200 by the nozzle pitch of 4. Flooring 39 to the nozzle pitch
    // with 300 per inch data gives 32, not 36, because the data pitch of 8 applies first. In the
    // blocked case 100 units are 25 rows of 4, which fit in four blocks of 8, and the result of
    // 160 is five blocks. Zero resolutions must return 0 and raise a check.
    const Case cases[] = {
        {"floor to nozzle pitch 37", Op::FloorNozzle, {}, 37, 36, false},
        {"ceil to nozzle pitch 37", Op::CeilNozzle, {}, 37, 40, false},
        {"ceil to nozzle pitch 36", Op::CeilNozzle, {}, 36, 36, false},
        {"file units 100", Op::FileToUnits, {}, 100, 200, false},
        {"file units 101 floor to the nozzle", Op::FileToUnits, {}, 101, 200, false},
        {"file units at 600 per inch", Op::FileToUnits, {.units = 600}, 25, 100, false},
        {"data pitch 8", Op::FloorData, {.colorY = 300}, 37, 32, false},
        {"ceil data pitch 8", Op::CeilData, {.colorY = 300}, 33, 40, false},
        {"finest pitch only", Op::FloorFinest, {.colorY = 2400, .finest = 300}, 37, 32, false},
        {"data pitch before nozzle pitch", Op::FloorNozzle, {.colorY = 300, .finest = 600}, 39, 32, false},
        {"native rows up", Op::NativeToUnits, {}, -304, -608, false},
        {"native rows down", Op::UnitsToNative, {}, 608, 304, false},
        {"not a whole native row truncates", Op::UnitsToNative, {}, 3, 1, true},
        {"data rows", Op::DataToUnits, {}, 49, 98, false},
        {"page-sized length does not wrap", Op::UnitsToData, {}, 30000, 15000, false},
        {"page-sized data rows", Op::DataToUnits, {.colorY = 300}, 8000, 64000, false},
        {"blocked 0 is 0", Op::Blocked, {.worst = 100}, 0, 0, false},
        {"blocked adds a block", Op::Blocked, {.colorY = 600, .perDataRow = 4, .block = 8}, 100, 160, false},
        {"blocked with alignment", Op::Blocked, {.colorY = 600, .perDataRow = 4, .block = 1, .worst = 10}, 8, 32, false},
        {"zero data resolution", Op::FloorData, {.colorY = 0}, 37, 0, true},
        {"zero nozzle resolution", Op::CeilNozzle, {.finest = 0}, 37, 0, true},
        {"zero native resolution", Op::NativeToUnits, {.nativeY = 0}, 37, 0, true},
        {"zero file units", Op::FileToUnits, {.units = 0}, 37, 0, true},
        {"zero block", Op::Blocked, {.block = 0}, 37, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUberEngine e;
        Apply(e, c.r);
        // Created after the fields are set and just before the conversion, so the messages it
        // holds belong to that one call.
        AssertRecorder checks;
        EXPECT_EQ(Convert(e, c.op, c.in), c.out);
        // Compares in both directions: a bad input that raises no check fails, and so does a good
        // input that raises one.
        EXPECT_EQ(!checks.Messages().empty(), c.checkFires);
    }
}

TEST(UberConversions, SlotRows) {
    CUberEngine e;
    e.slotPlane.fill(uber::kNoPlane);
    // Slot 5 gets a plane with a nozzle pitch, slot 6 a plane whose unitsPerNozzle is left unset,
    // and the other slots have no plane. The last two cases need exactly these two states to reach
    // their different checks.
    e.slotPlane[5] = 1;
    e.slotPlane[6] = 2;
    e.Plane(1).unitsPerNozzle = 4;
    e.Plane(1).firstNozzleOffset = 192;
    struct Case {
        int slot;
        std::int32_t u;
        bool plain;
        std::int32_t rows;
        const char* check;
    };
    // Without plain, the plane's offset of 192 comes off first and the rest rounds up: 197 leaves
    // 5 units, which at 4 a nozzle is row 2, and results below 1 become 1. With plain the offset
    // is ignored and the division truncates, so 9 gives 2 and -7 gives -1. 0x10009 loses its upper
    // bits and counts as 9.
    const Case cases[] = {
        {5, 192, false, 1, nullptr},  // nozzle 1 is row 1, never 0
        {5, 150, false, 1, nullptr},
        {5, 196, false, 1, nullptr},
        {5, 197, false, 2, nullptr},
        {5, 9, true, 2, nullptr},
        {5, -7, true, -1, nullptr},  // toward zero
        {5, 0x10009, true, 2, nullptr},  // taken as 16 bits
        {7, 40, true, 0, "\nuber, that plane isn't declared"},
        {6, 40, true, 0, "\nuber, can't use this function until planes are scaled"},
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        EXPECT_EQ(e.ToSlotRows(c.slot, c.u, c.plain), c.rows) << c.slot << " " << c.u;
        if (c.check != nullptr) {
            EXPECT_TRUE(checks.Fired(c.check));
        } else {
            EXPECT_TRUE(checks.Messages().empty());
        }
    }
}

TEST(UberTables, StaggerFractionsAsTranscribed) {
    // Spot cells of both rows of the table, and the range of a fraction.
    const std::map<int, std::pair<int, int>> cells = {{0, {0, 0}},     {2, {256, 128}}, {5, {192, 32}},
                                                      {8, {224, 224}}, {13, {256, 128}}, {17, {256, 0}},
                                                      {20, {256, 128}}, {26, {32, 160}}, {27, {128, 96}}};
    for (const auto& [slot, ab] : cells) {
        EXPECT_EQ(uber::kStaggerA[static_cast<std::size_t>(slot)], ab.first) << slot;
        EXPECT_EQ(uber::kStaggerB[static_cast<std::size_t>(slot)], ab.second) << slot;
    }
    // The limit of 256 is inclusive, as slot 2 reaches it in the first table, so these cells need
    // more than eight bits.
    for (int s = 0; s < uber::kSlots; ++s) {
        EXPECT_LE(uber::kStaggerA[static_cast<std::size_t>(s)], 256);
        EXPECT_LE(uber::kStaggerB[static_cast<std::size_t>(s)], 256);
    }
}

// The 16 entries are read as four rows of four, with index 4 * i + j for a row and 4 * j + i for a
// column. Four draws that fill the set 0 to 3 can't hold a duplicate, so comparing sets is enough.
TEST(UberTables, DivisionOrderIsALatinSquare) {
    for (int i = 0; i < 4; ++i) {
        std::set<int> row;
        std::set<int> column;
        for (int j = 0; j < 4; ++j) {
            row.insert(uber::kDivisionOrder[static_cast<std::size_t>(4 * i + j)]);
            column.insert(uber::kDivisionOrder[static_cast<std::size_t>(4 * j + i)]);
        }
        EXPECT_EQ(row, (std::set<int>{0, 1, 2, 3}));
        EXPECT_EQ(column, (std::set<int>{0, 1, 2, 3}));
    }
    // A transposed table would still pass the loop above. These two cells, 3 at row 0 column 1 and
    // 2 at row 1 column 0, tell the two layouts apart.
    EXPECT_EQ(uber::kDivisionOrder[1], 3);
    EXPECT_EQ(uber::kDivisionOrder[4], 2);
}

TEST(UberTables, ExpansionPatternsAreBalanced) {
    struct Case {
        int c1, c2;
        bool divided;
        int tileCols, tileRows;
    };
    // The tile size depends on the ratio, and 2x1 is listed twice because the divided flag selects
    // another table of the same size there.
    const Case cases[] = {{1, 1, false, 1, 1}, {1, 2, false, 2, 1}, {1, 4, false, 4, 1}, {2, 1, false, 2, 2},
                          {2, 1, true, 2, 2},  {2, 2, false, 2, 1}, {2, 4, false, 4, 1}, {4, 1, false, 1, 1},
                          {4, 2, false, 2, 1}, {4, 4, false, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c1) + "x" + std::to_string(c.c2));
        const uber::ExpansionTable* t = uber::FindExpansionTable(c.c1, c.c2, c.divided);
        // Must be fatal, since the lines below read through the pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tileCols, c.tileCols);
        EXPECT_EQ(t->tileRows, c.tileRows);
        const int levels = c.c1 * c.c2;
        // A table has one entry for each drop level in each cell of its tile: 2x1 has 2 levels on
        // a 2 by 2 tile, so 8 entries. The loop below trusts this size as its bound.
        ASSERT_EQ(t->size, levels * c.tileCols * c.tileRows);
        std::map<int, int> seen;
        for (int i = 0; i < t->size; ++i) ++seen[t->entries[i]];
        ASSERT_EQ(static_cast<int>(seen.size()), levels);
        // Together with the count of distinct values, the range check proves that the levels are
        // exactly 1 to c1 * c2. Each must occur once per tile cell, so in the 2x1 table both 1 and
        // 2 occur four times.
        for (const auto& [level, n] : seen) {
            EXPECT_GE(level, 1);
            EXPECT_LE(level, levels);
            EXPECT_EQ(n, c.tileCols * c.tileRows);
        }
    }
    EXPECT_NE(uber::FindExpansionTable(2, 1, true), uber::FindExpansionTable(2, 1, false));
    // Ratios without a table return null instead of a nearby table, and callers have to test for
    // it.
    EXPECT_EQ(uber::FindExpansionTable(8, 1, false), nullptr);
    EXPECT_EQ(uber::FindExpansionTable(3, 1, false), nullptr);
}

}  // namespace
