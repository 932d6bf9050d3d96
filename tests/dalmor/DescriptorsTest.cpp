// The pen-temperature and dot-map readers over databases written with the
// database writer: what they copy out, and what they refuse to read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/DbFixtures.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dotmap.h"
#include "zemvi_encap/swath_mgr/swathcut/pentemp.h"

namespace {

using dbwrite::Module;
using dbwrite::SlotRef;

// Mode 9 (media 2) has its own pen temperatures and dot maps; mode 13
// (media 3) keeps its Dotmap slot on the common sub-table.
dbwrite::BuiltDatabase DalmorDatabase() {
    dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Dalmor, {{9, 5}, {13, 6}});
    dbwrite::SubTable& temps = source.AddSubTable("pt");
    std::vector<std::int64_t> limits, table;
    // The values name their own position: limit bytes run 1 to 24 and table words 0x100 to 0x157,
    // so a copy that starts or ends in the wrong place gives a wrong value.
    for (int i = 0; i < 24; ++i) limits.push_back(i + 1);
    for (int i = 0; i < 88; ++i) table.push_back(0x100 + i);
    temps.Add(1).Add(dbwrite::FieldType::U8, "limits", limits);
    temps.Add(2).Add(dbwrite::FieldType::U16, "table", table);

    dbwrite::SubTable& maps = source.AddSubTable("dm");
    // The fields before the data take 2 + 2 + 4 + 4 + 4 = 16 bytes, so a data offset of 16 points
    // just past them. Data starts at 0xA0 + key, which tells one item's bytes from another's.
    auto item = [&](std::uint32_t key, std::int64_t bits, std::int64_t offset, std::size_t data) {
        dbwrite::Record& r = maps.Add(key).U16("kind", 0).U16("bits per dot", bits).U32("reserved", 0);
        r.U32("data offset", offset).Zero("pad", 4);
        for (std::size_t i = 0; i < data; ++i) r.U8("data", static_cast<std::int64_t>(0xA0 + key + i));
    };
    item(0, 2, 16, 4);
    item(3, 8, 16, 8);
    item(5, 3, 16, 4);
    item(7, 4, 400, 4);  // data offset outside the item
    item(16, 4, 4, 4);   // data offset inside the header
    // This record exists but has only 4 bytes, less than the 16-byte header, whereas keys 1 and 17
    // have no record at all.
    maps.Add(9).U32("short", 1);
    for (dbwrite::DirectoryEntry& entry : source.entries) {
        if (entry.nameId == 9 || entry.nameId == 13) entry.slots[1] = SlotRef::Table("pt");
        if (entry.nameId == 9) entry.slots[5] = SlotRef::Table("dm");
    }
    return dbwrite::BuildDatabase(source);
}

class DalmorDescriptors : public ::testing::Test {
protected:
    // Keep this order: members are constructed as declared, set is built from db.bytes, and config
    // takes the address of set.
    dbwrite::BuiltDatabase db = DalmorDatabase();
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    CPrintModeConfig config{"sorvalen.cfg", &set};
};

TEST_F(DalmorDescriptors, PenTemperaturesComeFromTheirOwnSlotWhateverTheName) {
    // Media 2 with the other inputs zero keys mode 9 (1 + 4 x 2). The descriptors below are given
    // the set but not config, yet they read the mode found here.
    ASSERT_EQ(config.FindDatResource(0, 2, 0, 0, 0), 1);
    for (const char* name : {"", "other.cfg"}) {
        AssertRecorder checks;
        CPenTempDescriptor temps(name, &set);
        EXPECT_STREQ(temps.ResourceName(), "sorvalen_PenTemp");
        PenTempLimits limits;
        PenTempTable table;
        ASSERT_TRUE(temps.CopyLimits(limits));
        ASSERT_TRUE(temps.CopyTable(table));
        EXPECT_EQ(limits.U8(0), 1);
        EXPECT_EQ(limits.U8(23), 24);
        EXPECT_EQ(table.U16(0), 0x100);
        // U16 takes a byte offset: the last of the 88 words starts at 87 x 2 = 174.
        EXPECT_EQ(table.U16(174), 0x100 + 87);
        EXPECT_TRUE(checks.Messages().empty());
    }
    const PenTempMediaRecord media;
    EXPECT_EQ(std::vector<std::uint8_t>(media.Bytes().begin(), media.Bytes().begin() + 5),
              (std::vector<std::uint8_t>{20, 4, 4, 1, 0}));
}

TEST_F(DalmorDescriptors, NoPrintModeLeavesThePenTemperaturesAsTheyWere) {
    AssertRecorder checks;
    CPenTempDescriptor temps("", &set);  // no mode chosen yet
    PenTempLimits limits;
    // This marker differs from the 1 stored as the first limit, so a stray copy and a cleared
    // buffer would both be noticed.
    limits.Set8(0, 0x55);
    EXPECT_FALSE(temps.CopyLimits(limits));
    EXPECT_EQ(limits.U8(0), 0x55);
    EXPECT_TRUE(checks.Fired("Couldn't load Selected Resource"));
    EXPECT_TRUE(checks.Fired("Doh!"));
}

TEST_F(DalmorDescriptors, DotMapItemsAndTheirData) {
    ASSERT_EQ(config.FindDatResource(0, 2, 0, 0, 0), 1);
    AssertRecorder checks;
    CDotmapDescriptor maps("sorvalen.cfg", &set);
    EXPECT_STREQ(maps.ResourceName(), "sorvalen_Dotmap");
    struct Case {
        std::uint32_t key;
        bool item;
        int dataSize;  // -1: no data
        int code;
    };
    // Bits per dot 2, 4 and 8 give codes 1, 2 and 3; 3 bits and absent items fall back to 1. Keys
    // 7 and 16 still give code 2, because only their data offset is bad.
    const Case cases[] = {
        {0, true, 4, 1},   {3, true, 8, 3},  {5, true, 4, 1},   {7, true, -1, 2},
        {16, true, -1, 2}, {1, false, -1, 1}, {9, false, -1, 1}, {17, false, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const DbView item = maps.GetItem(c.key);
        EXPECT_EQ(!item.Empty(), c.item);
        // The item may be empty here, and both static readers must accept that, giving no data and
        // code 1.
        const DbView data = CDotmapDescriptor::GetItemData(item);
        EXPECT_EQ(data.Empty() ? -1 : static_cast<int>(data.Size()), c.dataSize);
        if (!data.Empty()) {
            EXPECT_EQ(data.U8(0), 0xA0 + c.key);
        }
        EXPECT_EQ(CDotmapDescriptor::GetBitsPerDotCode(item), c.code);
    }
    // Bits per dot 3, and the missing items, fire the check.
    EXPECT_TRUE(checks.Fired("doh! invalid value!"));
}

TEST_F(DalmorDescriptors, ACommonDotmapSlotHasNoItemsNotTheFeaturesRecord) {
    ASSERT_EQ(config.FindDatResource(0, 3, 0, 0, 0), 1);
    CDotmapDescriptor maps("sorvalen.cfg", &set);
    for (std::uint32_t k = 0; k < CDotmapDescriptor::kItems; ++k) EXPECT_TRUE(maps.GetItem(k).Empty()) << k;
}

TEST(DalmorDescriptorNames, ALongBaseNameIsCutToTheField) {
    CDotmapDescriptor maps("abcdefghijklmnopqrstuvwxyz01234.cfg", nullptr);
    // The base name alone has 31 characters; the field keeps one place for the terminating null.
    EXPECT_EQ(std::string(maps.ResourceName()).size(), static_cast<std::size_t>(CDotmapDescriptor::kResourceNameLength - 1));
    EXPECT_TRUE(maps.GetItem(0).Empty());
}

}  // namespace
