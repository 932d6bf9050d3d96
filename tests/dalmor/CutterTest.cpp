// This module's cutter and print data: the 36-byte PMSpec record, the two
// raster formats of a print mode, which one a page's key selects, the pen
// values and the pen offsets rounded to whole rows of their pens.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dalmor/CDalmorSwathCutter.h"
#include "dalmor/DalmorPrintData.h"
#include "database/DbFixtures.h"
#include "support/AssertRecorder.h"
#include "tools/zemvi-dbwrite/PrintModeRecords.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

using dbwrite::Module;
using dbwrite::SlotRef;
using dalmor::FormatMode;
using dalmor::PenResolution;

// The tests ask for this key with FindDatResource(1, 0, 0, 0, 0). The id is 1 + variant + 4 *
// media + 28 * quality + 140 * job kind, so variant 1 alone gives 1 + 1 = 2.
constexpr std::uint32_t kModeNameId = 2;  // variant 1, media 0, quality 0, job kind 0

// Every id machine 1 wires in this module: its condition never fires, its
// element is the empty record.
void AddMachineOne(dbwrite::SubTable& table) {
    constexpr std::uint32_t kConstant = 3;
    constexpr std::uint32_t kEmpty = 16;
    for (std::uint32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
        dbwrite::TransitionDesc t;
        t.id = id;
        t.conditionType = kConstant;
        // The constant condition's one parameter is its answer, and 0 means it never holds.
        t.conditionParams = {0};
        t.elements.push_back(dbwrite::ElementDesc{.type = kEmpty, .status = 2, .params = {}, .trailer = {}});
        dbwrite::AddTransition(table, t);
    }
}

// The defaults form a record the engine accepts, so a test changes one field and knows that field
// caused the result.
struct SpecDesc {
    // The value 3 closes the map and counts in its length, so this map is five bytes long. Plane 0
    // may stand in it twice.
    std::vector<std::int64_t> planeMap = {0, 0, 1, 2, 3};
    std::int64_t machine = 2;
    std::int64_t spec = 0x1234;
    std::vector<StoreInfoEntry> store = {{0, 600, 1200, 1, 0}, {0, 600, 600, 2, 1}, {0, 600, 600, 1, 2}};
};

// Builds a database whose mode has just two sub-tables, "pm" with the spec and its store info, and
// "tr" with the transitions. The mode has no shingler table, which is why building a cutter over
// it reports missing shingle resources.
dbwrite::BuiltDatabase WithPmSpec(const SpecDesc& d) {
    dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Dalmor, {{kModeNameId, 5}});
    dbwrite::SubTable& spec = source.AddSubTable("pm");
    std::vector<std::int64_t> map = d.planeMap;
    // The field has a fixed width of 20 bytes, so shorter maps are padded with zeros. The length
    // written below is that of the unpadded map, which lets a reader tell the padding from plane
    // 0.
    map.resize(20, 0);
    // The order and widths of the fields are the layout under test: 4 + 20 + 1 + 1 + 1 + 1 + 4 + 4
    // = 36 bytes.
    spec.Add(1)
        .U32("store info address", 0)
        .Add(dbwrite::FieldType::U8, "plane map", map)
        .U8("machine", d.machine)
        .U8("store info count", static_cast<std::int64_t>(d.store.size()))
        .U8("plane map length", static_cast<std::int64_t>(d.planeMap.size()))
        .U8("zero", 0)
        .U32("spec", d.spec)
        .U32("reserved", 0);
    // The store info goes in a record of its own, 8 bytes an entry (three 16-bit words and two
    // bytes), so the default three entries take 24.
    dbwrite::Record& store = spec.Add(3);
    for (const StoreInfoEntry& e : d.store) {
        store.U16("row", e.rowValue).U16("h", e.horizontalResolution).U16("v", e.verticalResolution);
        store.U8("divisions", e.divisions).U8("plane", e.plane);
    }
    AddMachineOne(source.AddSubTable("tr"));
    // Tables are linked by name through the entry's slots, 2 for the spec and 4 for the
    // transitions. Other entries keep the slots they had.
    for (dbwrite::DirectoryEntry& entry : source.entries) {
        if (entry.nameId != kModeNameId) continue;
        entry.slots[2] = SlotRef::Table("pm");
        entry.slots[4] = SlotRef::Table("tr");
    }
    return dbwrite::BuildDatabase(source);
}

TEST(DalmorPmSpec, ThirtySixByteRecordGivesMapMachineStoreInfoAndSpec) {
    const dbwrite::BuiltDatabase db = WithPmSpec({});
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    CPrintModeConfig config("sorvalen.cfg", &set);
    // The lookup has to come before the abstraction, which is given no key of its own and reads
    // the mode the config has found.
    ASSERT_EQ(config.FindDatResource(1, 0, 0, 0, 0), 1);
    CPrintModeAbstraction abstraction(&config);
    ASSERT_TRUE(abstraction.IsValid());
    EXPECT_EQ(abstraction.GetStateMachineNumber(), 2);
    // Five bytes come back, without the 15 zeros of padding.
    EXPECT_EQ(abstraction.GetPlaneMap(), (std::vector<std::uint8_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(abstraction.GetSpecValue(), 0x1234u);
    const std::vector<StoreInfoEntry> info = abstraction.GetStoreInfo();
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[1].verticalResolution, 600);
    EXPECT_EQ(info[1].divisions, 2);
    EXPECT_EQ(info[2].plane, 2);
    // Starting from -1 shows that the zeros expected below were written by the call.
    int rows = -1;
    int columns = -1;
    DbView table;
    abstraction.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
}

// Machine 1 without the two transitions of ids this module does not have.
TEST(DalmorPrintData, PrintModeBuildsItsMachineAndRegistersItsFormats) {
    SpecDesc desc;
    desc.machine = 1;
    const dbwrite::BuiltDatabase db = WithPmSpec(desc);
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    CPrintModeConfig config("sorvalen.cfg", &set);
    // The recorder must exist before the cutter, because the constructor builds the machine and
    // raises its checks there.
    AssertRecorder checks;
    // After the job kind 0 come the black offset -4 and the photo offset 6.
    CDalmorSwathCutter cutter(1, 0, 0, CDalmorSwathCutter::PackGeometry(600, 600, 6600, 5100, 0, 0, 0, 0), 0, -4, 6,
                              &config);
    // The mode has no Shingler records: each selector reports its missing
    // record and gets no masks; nothing else may fail.
    for (const std::string& m : checks.Messages()) {
        if (m != "Missing shingle resource") ADD_FAILURE() << m;
    }
    ASSERT_TRUE(cutter.HasMachine());
    ASSERT_EQ(cutter.FormatCount(), 2);
    EXPECT_NE(cutter.Format(0).startNode, nullptr);
    // The record's spec value travels through the print data into the format.
    EXPECT_EQ(cutter.Format(0).value4, 0x1234);
    EXPECT_EQ(cutter.Format(1).startNode, cutter.Format(0).startNode);
    const RasterStoreInfo* info = nullptr;
    const SwathRasterFormat* format = cutter.SelectRasterFormat(
        dalmor::FormatKey(FormatMode::WithPhoto, {600, 1200}, {600, 600}, {600, 600}), info);
    EXPECT_EQ(format, &cutter.Format(0));
    EXPECT_TRUE(cutter.KeyMatched());
    EXPECT_FALSE(cutter.Finished());
    // The colour and photo rows are 600 per inch on a native 1200, so one row takes 1200 / 600 = 2
    // page locations.
    EXPECT_EQ(cutter.GetStore()->GetRowStep(), 2);
}

TEST(DalmorPmSpec, RecordsTheEngineCannotUseLeaveNoPrintMode) {
    struct Case {
        const char* what;
        SpecDesc desc;
    };
    SpecDesc longMap;
    // The map has its end value, but as byte 20 of a 20-byte field.
    longMap.planeMap = std::vector<std::int64_t>(19, 0);
    longMap.planeMap.push_back(3);  // 20 bytes: no room left in the field
    SpecDesc machine5;
    machine5.machine = 5;
    SpecDesc noEnd;
    noEnd.planeMap = {0, 1, 2};
    SpecDesc planeFour;
    // Planes run from 0 to 2 and 3 is the end, so 4 names nothing.
    planeFour.planeMap = {0, 4, 3};
    for (const Case& c : {Case{"map filling its field", longMap}, Case{"machine 5", machine5},
                          Case{"map without its end", noEnd}, Case{"plane 4", planeFour}}) {
        SCOPED_TRACE(c.what);
        const dbwrite::BuiltDatabase db = WithPmSpec(c.desc);
        DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
        CPrintModeConfig config("sorvalen.cfg", &set);
        // The entry itself must be found, so that the invalid abstraction below is due to the
        // record and not to a missing mode.
        ASSERT_EQ(config.FindDatResource(1, 0, 0, 0, 0), 1);
        EXPECT_FALSE(CPrintModeAbstraction(&config).IsValid());
    }
}

// A cutter over a database without the page's print mode: the formats are
// registered by hand as the print data builder does after the machine.
struct CutterSetup {
    // Each of these members is built from the one before it, and C++ initialises them in the order
    // of declaration, so the order must stay: bytes, file set, config, cutter.
    dbwrite::BuiltDatabase db = fixtures::Build(Module::Dalmor, {});
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    CPrintModeConfig config{"sorvalen.cfg", &set};
    // 600 dpi, 11 x 8.5 inches, top edge 60 rows and bottom edge 40.
    CDalmorSwathCutter cutter{1,  0, 0, CDalmorSwathCutter::PackGeometry(600, 600, 6600, 5100, 0, 0, 60, 40),
                              0, -17, 9, &config};
    std::vector<std::uint8_t> map = {0, 0, 1, 2, 3};
    std::vector<StoreInfoEntry> store = {{0, 600, 1200, 1, 0}, {0, 600, 600, 1, 1}, {0, 600, 600, 1, 2}};

    // Taking a span lets a test leave out trailing entries while the plane map stays the same. The
    // 0x55 is the value expected back as the format's value4.
    void Register(std::span<const StoreInfoEntry> entries) {
        dalmor::RegisterFormats(cutter, map, entries, 0x55, nullptr, 0);
    }
};

class DalmorCutter : public ::testing::Test, protected CutterSetup {};

// The 6500 usable rows take 13000 page locations, counted from 0, so the last is 12999.
TEST_F(DalmorCutter, GeometryGivesTheLastUsableLocation) {
    EXPECT_FALSE(cutter.HasMachine());
    // (6600 - 60 - 40) rows at 600 on 1200.
    EXPECT_EQ(cutter.GetStore()->GetLastUsablePgLoc(), 6500 * 2 - 1);
}

TEST_F(DalmorCutter, TwoFormatsEveryPenAndBlackAlone) {
    Register(store);
    ASSERT_EQ(cutter.FormatCount(), 2);
    const SwathRasterFormat& all = cutter.Format(0);
    EXPECT_EQ(all.key, dalmor::FormatKey(FormatMode::WithPhoto, {600, 1200}, {600, 600}, {600, 600}));
    // The format of every pen takes the coarsest of its vertical resolutions, 600 out of 1200, 600
    // and 600. Black alone keeps its own 1200.
    EXPECT_EQ(all.baseRes, 600);
    EXPECT_EQ(all.planeMap, map);
    EXPECT_EQ(all.storeInfo.size(), 3u);
    EXPECT_EQ(all.value4, 0x55);
    const SwathRasterFormat& black = cutter.Format(1);
    EXPECT_EQ(black.key, dalmor::FormatKey(FormatMode::BlackOnly, {600, 1200}, {}, {}));
    EXPECT_EQ(black.baseRes, 1200);
    // The two black entries of the map shrink to one, followed by the end value.
    EXPECT_EQ(black.planeMap, (std::vector<std::uint8_t>{0, 3}));
    ASSERT_EQ(black.storeInfo.size(), 1u);
    EXPECT_EQ(black.storeInfo[0].plane, 0);
}

TEST_F(DalmorCutter, WithoutPhotoTheModeWordIsTwoAndWithoutBlackThereIsOneFormat) {
    // Only the photo entry is dropped, and the map still names plane 2, so the mode word follows
    // the store info and not the map.
    Register(std::span<const StoreInfoEntry>(store).first(2));
    EXPECT_EQ(cutter.Format(0).key[dalmor::kFormatModePlace], 2);
    AssertRecorder checks;
    const std::vector<StoreInfoEntry> colourOnly = {{0, 600, 600, 1, 1}};
    // A second cutter is needed because the fixture's own already has formats registered.
    CDalmorSwathCutter other{1, 0, 0, CDalmorSwathCutter::PackGeometry(600, 600, 6600, 5100, 0, 0, 0, 0), 0, 0, 0, &config};
    dalmor::RegisterFormats(other, std::vector<std::uint8_t>{1, 3}, colourOnly, 0, nullptr, 0);
    EXPECT_EQ(other.FormatCount(), 1);
    EXPECT_TRUE(checks.Fired("Didn't find black store info"));
}

// Each offset is rounded toward zero to a multiple of its pen's row height in locations. With 4
// locations a row, -17 becomes -16, not -20; with 2, 9 becomes 8. A pen missing from the key gets
// pen value 0, and its offset is 0 too.
TEST_F(DalmorCutter, PageKeySelectsItsFormatWithPenValuesAndRoundedOffsets) {
    struct Case {
        const char* what;
        RasterFormatKey key;
        bool matched;
        int format;
        std::array<int, 3> pens;
        std::int32_t blackOffset;
        std::int32_t photoOffset;
    };
    // In the last case no format matches and the cutter falls back to format 0, yet the pen values
    // and the rounding still come from the key that was asked for.
    const Case cases[] = {
        // Black rows are 1 location, photo rows 2: -17 stays, 9 becomes 8.
        {"every pen", dalmor::FormatKey(FormatMode::WithPhoto, {600, 1200}, {600, 600}, {600, 600}), true, 0,
         {1, 1, 1}, -17, 8},
        {"black alone", dalmor::FormatKey(FormatMode::BlackOnly, {600, 1200}, {}, {}), true, 1, {1, 0, 0}, -17, 0},
        // Black at 300 rows: 4 locations a row.
        {"no such format", dalmor::FormatKey(FormatMode::BlackAndColour, {600, 300}, {600, 600}, {}), false, 0,
         {1, 1, 0}, -16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutterSetup fixture;  // a fresh cutter per case
        fixture.Register(fixture.store);
        CDalmorSwathCutter& cut = fixture.cutter;
        AssertRecorder checks;
        // Until a format is selected the getter answers -1 and raises a check, which is why every
        // case starts with a fresh cutter.
        EXPECT_EQ(cut.GetBlackPenValue(), -1);
        EXPECT_TRUE(checks.Fired("not initialized"));
        const RasterStoreInfo* info = nullptr;
        const SwathRasterFormat* format = cut.SelectRasterFormat(c.key, info);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format, &cut.Format(c.format));
        EXPECT_EQ(cut.KeyMatched(), c.matched);
        EXPECT_EQ(checks.Fired("Raster format not compatible with media and quality settings"), !c.matched);
        EXPECT_EQ((std::array{cut.GetBlackPenValue(), cut.GetColorPenValue(), cut.GetPhotoPenValue()}), c.pens);
        EXPECT_EQ(cut.GetBlackOffset(), c.blackOffset);
        EXPECT_EQ(cut.GetPhotoOffset(), c.photoOffset);
        // The store must hold the same rounded offsets as the cutter, under plane 0 for black and
        // plane 2 for photo.
        EXPECT_EQ(cut.GetStore()->GetPlaneOffset(0), c.blackOffset);
        EXPECT_EQ(cut.GetStore()->GetPlaneOffset(2), c.photoOffset);
    }
}

}  // namespace
