// This module's page set-up: its media, quality and pen-set tables, the print
// mode a page's inputs key, the head origin and the cutter's advance
// counters, what it copies out of the print mode's records, and the built-in
// division patterns of its colour and photo pens.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "dalmor/DalmorJobSetup.h"
#include "dalmor/DalmorPageSetupRules.h"
#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

using dbwrite::Module;
using dbwrite::SlotRef;

TEST(DalmorJobSetupTables, MediaCodesGiveTheirMediaIndex) {
    // Codes may be negative, so the lookup cannot index an array with the code directly. Codes 2
    // and 0 both give index 0.
    const std::pair<std::int32_t, int> cases[] = {{1, 5},  {3, 1},   {24, 12}, {25, 3}, {26, 2},  {28, 7}, {45, 4},
                                                  {71, 13}, {92, 9}, {101, 14}, {-90, 8}, {-81, 6}, {2, 0}, {0, 0}};
    for (const auto& [code, index] : cases) EXPECT_EQ(dalmor::MediaIndex(code), index) << code;
}

TEST(DalmorJobSetupTables, QualityCodesGiveTheirIndexAndOthersTheNewPageFlag) {
    const std::pair<std::int32_t, int> cases[] = {{0, 2}, {1, 1}, {2, 0}, {-2, 4}, {-1, 3}};
    for (const auto& [code, index] : cases) {
        EXPECT_EQ(dalmor::QualityIndex(code, 0), index) << code;
        EXPECT_EQ(dalmor::QualityIndex(code, 1), index) << code;
    }
    // For an unlisted code the flag itself is the result, so 0 and 1 are ambiguous: they are also
    // the indices of codes 2 and 1.
    EXPECT_EQ(dalmor::QualityIndex(3, 0), 0);
    EXPECT_EQ(dalmor::QualityIndex(-5, 1), 1);
}

// Pens of slots 1 to 6 with four rows a nozzle take their division from row
// |position + 375| mod 4 of the pattern of the page's largest division;
// black, pens of other row ratios and single divisions keep their own.
TEST(DalmorJobSetupTables, BuiltInDivisionPatterns) {
    struct Case {
        int slot, rowsPerNozzle, largest, division, position;
        std::optional<std::int32_t> taken;
    };
    // Position -378 gives |-3| mod 4 = row 3; without the absolute value the remainder would be
    // negative. Position 2 gives 377 mod 4 = row 1. The last case is refused because a largest
    // division of 2 leaves only divisions 0 and 1.
    const Case cases[] = {
        {1, 4, 4, 1, -375, 3},  {2, 4, 4, 1, 1, 3},     {4, 4, 4, 0, 2, 2},     {6, 4, 4, 3, 3, 3},
        {3, 4, 4, 2, 4, 2},     {1, 4, 4, 2, -378, 2},  {5, 4, 2, 0, 1, 0},     {5, 4, 2, 0, 2, 1},
        {5, 4, 2, 1, 3, 0},     {5, 4, 2, 1, 4, 1},     {0, 4, 4, 1, 1, std::nullopt},
        {7, 4, 4, 1, 1, std::nullopt}, {1, 1, 4, 1, 1, std::nullopt}, {1, 4, 1, 0, 1, std::nullopt},
        {1, 4, 2, 2, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The optional keeps a taken division of 0 apart from "keep your own", so callers must
        // test for a value and not for zero.
        EXPECT_EQ(DalmorPageSetup().BuiltInDivision(c.slot, c.rowsPerNozzle, static_cast<std::uint8_t>(c.largest),
                                                     c.division, c.position),
                  c.taken)
            << "slot " << c.slot << " rows " << c.rowsPerNozzle << " largest " << c.largest << " division "
            << c.division << " position " << c.position;
    }
}

TEST(DalmorJobSetupTables, PenSetsGiveTheirGroups) {
    // Planes 0, 1, 4 and 6 at resolutions that tell them apart.
    PlaneTable planes{};
    const std::array<std::pair<int, std::uint16_t>, 4> at = {{{0, 600}, {1, 300}, {4, 1200}, {6, 2400}}};
    for (const auto& [id, x] : at) {
        planes[static_cast<std::size_t>(id)].planeId = id;
        planes[static_cast<std::size_t>(id)].horizontalResolution = x;
        // Vertical is half of horizontal, so swapping the two in the packed result would fail the
        // comparison.
        planes[static_cast<std::size_t>(id)].verticalResolution = static_cast<std::uint16_t>(x / 2);
    }
    // Vertical goes in the high 16 bits and horizontal in the low: res(600) is 300 << 16 | 600, or
    // 0x012C0258.
    auto res = [](std::uint32_t x) { return (x / 2) << 16 | x; };
    struct Case {
        int code;
        dalmor::PenGroups groups;
    };
    // In the flags, bit 16 is set in each case, bit 8 where the second value is non-zero and bit 0
    // where the third is. Codes 4 and 9 differ only in the last value, taken from plane 0 for 4
    // and from plane 4 for 9.
    const Case cases[] = {
        {1, {0, res(600), 0, 0x10100, 0}},          {2, {5, 0, 0, 0x10000, res(2400)}},
        {3, {4, res(300), res(300), 0x10101, res(300)}}, {4, {4, res(600), res(300), 0x10101, res(600)}},
        {5, {6, 0, res(300), 0x10001, res(2400)}},  {6, {3, 0, res(300), 0x10001, res(1200)}},
        {9, {4, res(600), res(300), 0x10101, res(1200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh format for each code keeps planes or groups of the previous case from leaking
        // into this one.
        RasterFormat format(7, true);
        format.Set(7, planes, c.code);
        const dalmor::PenGroups g = dalmor::PenGroupsOf(format);
        EXPECT_EQ(g.groupCode, c.groups.groupCode);
        EXPECT_EQ(g.blackResolution, c.groups.blackResolution);
        EXPECT_EQ(g.colourResolution, c.groups.colourResolution);
        EXPECT_EQ(g.flags, c.groups.flags);
        EXPECT_EQ(g.thirdResolution, c.groups.thirdResolution);
    }
}

// The print mode of new-page flag 1, host media 2, quality code 0 (index 2),
// job kind 0: NameID 1 + 4 x 2 + 28 x 2 + 1.
constexpr std::uint32_t kNameId = 66;

dbwrite::BuiltDatabase PageDatabase() {
    dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Dalmor, {});
    dbwrite::SubTable& speed = source.AddSubTable("ms");
    // Bytes 1 and 2 are 7 and 9, not the default 4 and 4, so the page test can tell a record that
    // was read from one left at its defaults.
    speed.Add(1).U8("byte 0", 30).U8("byte 1", 7).U8("byte 2", 9).U8("byte 3", 1).Zero("rest", 96);
    speed.Add(2).U16("word 0", 0).U16("word 1", 0).U16("dry time", 1234).Zero("rest", 6);
    dbwrite::SubTable& temps = source.AddSubTable("pt");
    std::vector<std::int64_t> limits;
    for (int i = 0; i < 24; ++i) limits.push_back(i + 1);
    // Four header words and 7 planes of 12 words make 88 words. In each plane word 0 is 40 +
    // plane, word 1 is 100 + plane, and the others hold their own index, so a wrong stride or
    // column is visible.
    std::vector<std::int64_t> table = {20, 15, 30, 0};
    for (int plane = 0; plane < 7; ++plane) {
        for (int e = 0; e < 12; ++e) table.push_back(e == 0 ? 40 + plane : e == 1 ? 100 + plane : e);
    }
    temps.Add(1).Add(dbwrite::FieldType::U8, "limits", limits);
    temps.Add(2).Add(dbwrite::FieldType::U16, "table", table);
    // This is the one print mode added here, so inputs that key another NameID find none. Slot 0
    // holds the media records and slot 1 the pen temperatures.
    source.AddEntry(kNameId, {SlotRef::Table("ms"), SlotRef::Table("pt"), SlotRef::None(), SlotRef::None(),
                              SlotRef::None(), SlotRef::Common()});
    return dbwrite::BuildDatabase(source);
}

class DalmorJobSetup : public ::testing::Test {
protected:
    dbwrite::BuiltDatabase db = PageDatabase();
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    PageInfo page{};
    RasterFormat format{7, true};
    dalmor::JobSetupInputs inputs{};

    // The inputs point at the fixture's own page and format, so a test may change page after this
    // and the next SetupPage sees it. The flag, media and quality set here add up to kNameId.
    void SetUp() override {
        page.kind = kPageInfoKind;
        page.horizontalResolution = 600;
        page.verticalResolution = 600;
        page.pageHeight = 6600;
        page.pageWidth = 5100;
        page.verticalExtent22 = 150;
        inputs.newPageFlag = 1;
        inputs.mediaCode = 2;
        inputs.qualityCode = 0;
        inputs.page = &page;
        inputs.format = &format;
    }
};

TEST_F(DalmorJobSetup, PageFindsItsPrintModeAndCopiesItsRecords) {
    dalmor::CDalmorJobSetup setup;
    // The mode has no machine yet: the page is refused, what it read stays.
    EXPECT_FALSE(setup.SetupPage(inputs, &set));
    // The refusal above does not undo the work: the config exists and the values below are already
    // filled in. The assertion stops the test before a null config is used.
    ASSERT_NE(setup.Config(), nullptr);
    EXPECT_TRUE(setup.Config()->HasPrintMode());
    // MediaIndex gives 0 for code 2, so this 14, the index of code 101, is not a direct lookup of
    // inputs.mediaCode.
    EXPECT_EQ(setup.MediaIndexOfPage(), 14);
    EXPECT_EQ(setup.Quality(), 2);
    const dalmor::JobSetupValues& v = setup.Values();
    EXPECT_EQ(v.mediaByte1, 7);
    EXPECT_EQ(v.mediaByte2, 9);
    EXPECT_EQ(v.tableByte0, 20);
    // Word 0 of the temperature table goes to tableByte0 and words 1 to 3 go here; the plane rows
    // start at word 4.
    EXPECT_EQ(v.tableHeader, (std::array<std::uint16_t, 3>{15, 30, 0}));
    EXPECT_EQ(v.dryTime, 1234);
    for (std::size_t i = 0; i < 7; ++i) {
        // The limits are stored as three bytes for each plane and are split into three arrays.
        // Plane 6 takes bytes 18 to 20, with values 19 to 21, so the last three of the 24 bytes
        // are not used here.
        EXPECT_EQ(v.limits[0][i], 3 * i + 1) << i;
        EXPECT_EQ(v.limits[1][i], 3 * i + 2) << i;
        EXPECT_EQ(v.limits[2][i], 3 * i + 3) << i;
        // The stored word is scaled by 1000, so 40 becomes 40000 for plane 0, while the second
        // word is copied unscaled.
        EXPECT_EQ(v.temperature[i], (40 + i) * 1000) << i;
        EXPECT_EQ(v.temperatureValue[i], 100 + i) << i;
    }
}

TEST_F(DalmorJobSetup, WithoutItsPrintModeTheMediaRecordKeepsItsDefaults) {
    // Media 3 would key NameID 1 + 4 x 3 + 28 x 2 + 1 = 70, which the database lacks.
    inputs.mediaCode = 3;
    dalmor::CDalmorJobSetup setup;
    EXPECT_FALSE(setup.SetupPage(inputs, &set));
    EXPECT_FALSE(setup.Config()->HasPrintMode());
    EXPECT_EQ(setup.Values().mediaByte1, 4);
    EXPECT_EQ(setup.Values().mediaByte2, 4);
    EXPECT_EQ(setup.Values().temperature[0], 0u);
}

TEST_F(DalmorJobSetup, OriginAndAdvanceCountersFollowTheEdgeFlag) {
    struct Case {
        std::uint16_t edgeFlag;
        std::int32_t origin;
        std::array<std::int32_t, 3> offsets;
    };
    // 150 rows at 600 are 300 at 1200, twice over, and the lead.
    for (const Case& c : {Case{1, -(150 * 1200 / 600) * 2 - 168, {-56, -48, -48}}, Case{0, 0, {-620, -612, -612}}}) {
        page.edgeFlag = c.edgeFlag;
        dalmor::CDalmorJobSetup setup;
        // The result is ignored on purpose, since origin and counters are set even when the page
        // is refused.
        setup.SetupPage(inputs, &set);
        EXPECT_EQ(setup.VerticalOrigin(), c.origin);
        EXPECT_EQ(setup.CutterOffsets(), c.offsets);
        for (int plane = 0; plane < 3; ++plane) {
            // The offsets must also have reached the cutter's store, not just the copy that the
            // set-up reports.
            EXPECT_EQ(setup.Cutter()->GetStore()->GetAdvanceCounter(plane), c.offsets[static_cast<std::size_t>(plane)]);
        }
    }
}

TEST_F(DalmorJobSetup, PassVariantFlagsAndFirstPageMark) {
    // One object serves all three calls, so their order matters: the later checks cover state that
    // an earlier page could have left behind.
    dalmor::CDalmorJobSetup setup(7);
    inputs.newPageFlag = 0;
    inputs.qualityCode = -1;
    setup.SetupPage(inputs, &set);
    EXPECT_EQ(setup.PassVariant(), 0);
    EXPECT_TRUE(setup.FirstPageMark());
    EXPECT_EQ(setup.Flags(), (std::array<bool, 3>{true, false, false}));
    inputs.newPageFlag = 1;
    setup.SetupPage(inputs, &set);
    EXPECT_FALSE(setup.FirstPageMark());
    EXPECT_EQ(setup.Flags(), (std::array<bool, 3>{true, false, true}));
    // Only lastFlag changes from the previous call, so it alone accounts for the third flag going
    // back to false.
    inputs.lastFlag = 1;
    setup.SetupPage(inputs, &set);
    EXPECT_EQ(setup.Flags(), (std::array<bool, 3>{true, false, false}));
}

}  // namespace
