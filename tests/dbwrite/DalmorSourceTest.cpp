// The three-pen module's print-mode records in the database source: what the
// blocks write, read back through the module's own readers, the directory
// keys named by ranges of host values, and every description its readers
// would refuse refused at build time with the line and the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dalmor/DalmorShingleSelectorDescriptor.h"
#include "database/DbFixtures.h"
#include "SourceEdits.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "tools/zemvi-dbwrite/NameIdKeys.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dotmap.h"
#include "zemvi_encap/swath_mgr/swathcut/pentemp.h"

namespace {

using dbwrite::Module;

// Holds the part shared by every source built here. Entry 0 fills its six slots with the one
// sub-table `common`, so directory counts in the tests are one more than the number of NameIDs,
// and a mode's `keys` line may itself name `common`, as one refusal case does.
const char* const kHeads = R"(module dalmor
subtable common
  record 1 FeaturesRecord
    u16 NativeResolutions 1200 1200
    u16 NozzlesPerInch 1200 300 300
    u16 Partitions 2 1 1
  end
end
entry 0 common common common common common common
)";

// Line numbers of the mode source matter to the refusal table below.
const char* const kMode = R"(subtable pt
  pentemp
    header 20 15 30 0
    limits black 40 45 65
    limits colour 45 50 70
    limits 6 35 40 60
    table black 41 7 43 8
    table photo 36 9
  end
end
subtable pm
  pmspec
    planes 0 0 1 2 3
    machine 1
    spec 300000000
    store 0 600 1200 1 0
    store 0 600 600 2 1
    store 0 600 600 1 2
  end
end
subtable sh
  shingler 1 passes 2 resolution 600 600 value 5
    mask plane 0 planevalue 9 pattern 64 16 columns
  end
  shingler 2 passes 2 resolution 600 300
    mask plane 1 planevalue 11 pattern 8 40 checkerboard
    mask plane 2 planevalue 12 redirect 0
    mask plane 3 planevalue 13 redirect 0
  end
  shingler 4 dotmap passes 1
    mask plane 4 value 2 pattern 8 32 full
  end
  shingler 7 empty
  end
end
subtable tr
  transition 7 when Distance 1 0 1 128 0 0
    PrintKColor yield 0 1 128 600 0 0 0 0 1 32 600 0 0 0 0 40 trailer 1 2 10 20 3
    PrintKMod continue 1 128 0 600 0 2 4 3 trailer 1 10 10 20 3
    Advance finished 64 600 0
  end
  transition 8 when Constant 0
    Empty finished
  end
end
subtable dm
  dotmap
    item 2 bits 4 size 1030 halves 2 values 1 2 3
  end
end
keys 0..3 * 0 0 none pt pm sh tr dm
)";

// The two texts go in as separately named parts, and a refusal counts lines from the start of its
// own part. Lines added to kHeads therefore leave the "mode.db" line numbers expected below
// unchanged.
dbwrite::BuiltDatabase Build(const std::string& mode) {
    return dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource({{"heads.db", kHeads}, {"mode.db", mode}}));
}

using source_edits::Le;
using source_edits::Replaced;

// The mode's records, found the way the module finds them.
class DalmorSource : public ::testing::Test {
protected:
    // Members are initialised in the order declared, and each needs the one before it: the set is
    // built over the written bytes, and the config keeps to that set by pointer. Reordering them
    // would use a member before it exists.
    dbwrite::BuiltDatabase db = Build(kMode);
    DatFileSet set = fixtures::SetOver(Module::Dalmor, db.bytes);
    CPrintModeConfig config{"sorvalen.cfg", &set};

    // The values asked for lie inside the mode's `keys 0..3 * 0 0`, so the lookup has to succeed.
    // The readers in the test bodies are handed the set without a key, so the lookup comes first;
    // a failure here skips the body.
    void SetUp() override { ASSERT_EQ(config.FindDatResource(2, 3, 0, 0, 0), 1); }
};

TEST_F(DalmorSource, PmSpecIsThirtySixBytesWithItsStoreInfo) {
    const dbwrite::PlacedRecord& spec = db.RecordOf("pm", 1);
    ASSERT_EQ(spec.size, 36u);
    const std::vector<std::uint8_t> want = {0, 0, 1, 2, 3};
    // The plane map starts 4 bytes into the record and its closing 3 is stored too, which makes
    // five bytes: offsets 4 to 8, with 9 as the exclusive end.
    EXPECT_EQ(std::vector<std::uint8_t>(db.bytes.begin() + static_cast<std::ptrdiff_t>(spec.offset) + 4,
                                        db.bytes.begin() + static_cast<std::ptrdiff_t>(spec.offset) + 9),
              want);
    EXPECT_EQ(db.bytes[spec.offset + 24], 1);  // machine
    EXPECT_EQ(db.bytes[spec.offset + 25], 3);  // store entries
    EXPECT_EQ(db.bytes[spec.offset + 26], 5);  // map length
    // 300000000 is larger than three bytes can hold, so this also shows that the value is written
    // at its full width, low byte first.
    EXPECT_EQ(Le(db.bytes, spec.offset + 28, 4), 300000000u);
    // Three store entries of 8 bytes give the 24. Entry n starts at 8 * n, with its vertical
    // resolution at +4, its divisions at +6 and its plane at +7.
    const dbwrite::PlacedRecord& store = db.RecordOf("pm", 3);
    ASSERT_EQ(store.size, 24u);
    EXPECT_EQ(Le(db.bytes, store.offset + 8 + 4, 2), 600u);  // second entry's vertical resolution
    EXPECT_EQ(db.bytes[store.offset + 8 + 6], 2);             // its divisions
    EXPECT_EQ(db.bytes[store.offset + 16 + 7], 2);            // third entry's plane
    // Record ids go by kind and do not close up: without a division-order table id 2 stays unused
    // and the store entries keep id 3.
    EXPECT_THROW((void)db.RecordOf("pm", 2), std::out_of_range);  // no division-order table
}

TEST_F(DalmorSource, ShinglersReadBackThroughTheModulesDescriptor) {
    const DalmorShingleSelectorDescriptor selectors("", &set);
    // The source describes only selectors 1, 2, 4 and 7. The others must count as usable too, so a
    // missing record is no fault; HasRecord is what tells the two apart, as selector 3 shows
    // below.
    for (int s = 1; s <= 8; ++s) EXPECT_TRUE(selectors.IsUsable(s)) << s;
    EXPECT_EQ(selectors.GetConstructorType(1), 1u);
    EXPECT_EQ(selectors.GetSelectorValue(1), 5);
    EXPECT_EQ(selectors.GetPassCount(1), 2);
    EXPECT_EQ(selectors.GetPlaneValue(1, 0), 9);
    EXPECT_EQ(selectors.GetConstructorType(4), 4u);
    // For a dot-map shingler the mask value is the number of a dot-map item. It is the 2 of `item
    // 2`, and the build refuses a mode whose Dotmap slot lacks that item.
    EXPECT_EQ(selectors.GetMaskValue(4, 0), 2u);
    EXPECT_EQ(selectors.GetConstructorType(7), 6u);
    EXPECT_FALSE(selectors.HasRecord(3));

    // The colour pen: three planes whose second and third mask records share
    // the first one's masks but keep their own plane values.
    EXPECT_EQ(selectors.GetMaskCount(2), 3);
    EXPECT_EQ(selectors.GetSecondMaskResolution(2), 300);
    // The second argument is a plane, not a mask index. Plane 3's own line says `planevalue 13`,
    // but the reader follows the redirect to mask 0 and answers with the 11 given there.
    EXPECT_EQ(selectors.GetPlaneValue(2, 3), 11);  // through the redirect
    std::array<std::uint8_t, 1> plane{};
    // Here the second argument is a mask index counted from 0, so index 2 is the third mask line,
    // the one for plane 3.
    ASSERT_TRUE(selectors.GetMaskPlaneIds(2, 2, plane));
    EXPECT_EQ(plane[0], 3);
    const auto first = selectors.GetMaskPassEntries(2, 0);
    const auto third = selectors.GetMaskPassEntries(2, 2);
    ASSERT_TRUE(first && third);
    ASSERT_EQ(first->size(), 2u);
    // Comparing the pointers, not the bits, proves that the redirected mask uses the first one's
    // storage; an equal copy would fail.
    EXPECT_EQ((*third)[1].data, (*first)[1].data);

    // Pass p of a checkerboard fires (row + column) mod 2 = p, stored as a
    // mask set: rows, bytes a row (40 columns repeat out to 160 bits), three
    // sets of rows.
    for (int p = 0; p < 2; ++p) {
        const DalmorPassEntry& e = (*first)[static_cast<std::size_t>(p)];
        EXPECT_EQ(e.width, 40);
        EXPECT_EQ(e.height, 8);
        ASSERT_NE(e.data, nullptr);
        // A 16-byte head is followed by three sets of 8 rows of 20 bytes, 496 bytes in all.
        // Checking the size first keeps the copy below inside the data.
        ASSERT_GE(e.dataSize, 16u + 3 * 8 * 20);
        const std::vector<std::uint8_t> bits(e.data, e.data + 16 + 3 * 8 * 20);
        EXPECT_EQ(Le(bits, 0, 4), 8u);
        EXPECT_EQ(Le(bits, 4, 4), 20u);
        for (int row = 0; row < 8; ++row) {
            for (int x = 0; x < 160; ++x) {
                // The leftmost dot is the top bit of its byte. Row 1, column 45 is in byte 16 + 20
                // + 5 = 41, bit 7 - 5 = 2; it repeats column 5, and (1 + 5) mod 2 = 0, so it fires
                // in pass 0. Only the first of the three sets is walked.
                const std::size_t at = 16 + static_cast<std::size_t>(row) * 20 + static_cast<std::size_t>(x) / 8;
                const bool fires = (bits[at] >> (7 - x % 8) & 1) != 0;
                ASSERT_EQ(fires, (row + x % 40) % 2 == p) << "pass " << p << " row " << row << " column " << x;
            }
        }
    }
}

TEST_F(DalmorSource, PenTemperaturesAndDotMapsReadBack) {
    const CPenTempDescriptor temps("", &set);
    PenTempLimits limits;
    PenTempTable table;
    ASSERT_TRUE(temps.CopyLimits(limits));
    ASSERT_TRUE(temps.CopyTable(table));
    // Three limits for each of eight planes, in plane order. `black` fills plane 0, `colour`
    // planes 1 to 3, and `limits 6` the seventh group; planes the source does not mention stay
    // zero.
    const std::vector<int> wantLimits = {40, 45, 65, 45, 50, 70, 45, 50, 70, 45, 50, 70,
                                         0,  0,  0,  0,  0,  0,  35, 40, 60, 0,  0,  0};
    for (std::size_t i = 0; i < wantLimits.size(); ++i) EXPECT_EQ(limits.U8(i), wantLimits[i]) << i;
    EXPECT_EQ(table.U16(2), 15);
    // U16 takes a byte offset, hence the factor 2. Words 0 to 3 are the header, then come pairs of
    // temperature and value, so `41 7 43 8` occupies words 4 to 7.
    EXPECT_EQ(table.U16(2 * 4), 41);            // black's first temperature
    EXPECT_EQ(table.U16(2 * 7), 8);             // and its second value
    // Each plane owns 12 words after the 4 of the header, so plane 4 starts at word 4 + 48 = 52.
    EXPECT_EQ(table.U16(2 * (4 + 12 * 4)), 36); // photo plane 4
    EXPECT_EQ(table.U16(2 * (4 + 12 * 6)), 36); // and plane 6

    const CDotmapDescriptor dotmaps("", &set);
    const DbView item = dotmaps.GetItem(2);
    // The view is bounded by the next record and not by the item's own size, so it may be longer
    // than the 12 bytes of head plus 1030 of data.
    ASSERT_GE(item.Size(), 12u + 1030u);  // to the next record
    EXPECT_EQ(item.U16(0), 1);
    EXPECT_EQ(CDotmapDescriptor::GetBitsPerDotCode(item), 2);
    EXPECT_EQ(item.U16(4), 2);
    EXPECT_EQ(item.U16(6), 3);
    EXPECT_EQ(item.U16(8), 12);
    EXPECT_EQ(item.U16(10), 1);
    // The data is found through the offset stored at byte 8. Byte 1025 is 1025 - 1024 = 1, and it
    // lies past the first 1024 bytes, which the source demands that an item exceed.
    EXPECT_EQ(item.From(item.U16(8)).U8(1025), 1);  // data byte i is i mod 256
    EXPECT_TRUE(dotmaps.GetItem(1).Empty());
}

TEST_F(DalmorSource, PrintElementsCarryFiveTrailerWords) {
    const dbwrite::PlacedRecord& t = db.RecordOf("tr", 7);
    // The elements follow a 48-byte transition head. Each one is three words (type, how it ends,
    // parameter count), then its parameters, then five trailer words if it prints.
    std::size_t at = t.offset + 48;
    // PrintKColor: type 9, yield, 16 parameters, five trailer words.
    EXPECT_EQ(Le(db.bytes, at, 4), 9u);
    EXPECT_EQ(Le(db.bytes, at + 4, 4), 1u);
    EXPECT_EQ(Le(db.bytes, at + 8, 4), 16u);
    // Skips 12 bytes of element head and 16 parameters, 76 bytes, to land on the trailer `1 2 10
    // 20 3`. Its words 0, 2 and 4 are checked.
    at += 12 + 4 * 16;
    EXPECT_EQ(Le(db.bytes, at, 4), 1u);
    EXPECT_EQ(Le(db.bytes, at + 8, 4), 10u);
    EXPECT_EQ(Le(db.bytes, at + 16, 4), 3u);
    at += 20;
    EXPECT_EQ(Le(db.bytes, at, 4), 6u);  // PrintKMod
    // PrintKMod has 8 parameters, so the whole element is 12 + 32 + 20 = 64 bytes.
    at += 12 + 4 * 8 + 20;
    EXPECT_EQ(Le(db.bytes, at, 4), 1u);  // Advance, finished, no trailer
    EXPECT_EQ(Le(db.bytes, at + 4, 4), 2u);
    // Advance takes 12 + 12 = 24 bytes and must end exactly where the record does. A trailer
    // written by mistake, or a wrong length in any earlier element, would break this sum.
    EXPECT_EQ(at + 12 + 4 * 3, t.offset + t.size);
    EXPECT_EQ(Le(db.bytes, db.RecordOf("tr", 8).offset + 48, 4), 16u);  // Empty
}

TEST(DalmorKeys, RangesOfHostValuesNameOneEntryEach) {
    const dbwrite::BuiltDatabase db = Build(kMode);
    // Variants 0..3 x media 0..6 at quality 0, job kind 0: NameIDs 1..28.
    ASSERT_EQ(db.directoryEntries, 29u);
    // The directory starts 4 bytes in and its entries are 28 bytes long with the NameID first.
    // Entry 0 comes from kHeads, so here entry n holds NameID n.
    for (std::uint32_t id = 1; id <= 28; ++id) EXPECT_EQ(Le(db.bytes, 4 + 28 * id, 4), id);

    // 4 variants, 7 media, 5 qualities and 5 job kinds make 700 keys, plus entry 0.
    const std::string all = Replaced(kMode, "keys 0..3 * 0 0", "keys * * * *");
    EXPECT_EQ(Build(all).directoryEntries, 701u);  // NameID 1..700: every host key
    const std::string picked = Replaced(kMode, "keys 0..3 * 0 0", "keys 2 3 4 1");
    const dbwrite::BuiltDatabase one = Build(picked);
    // The weights are 1, 4, 28 and 140, and 1 is added at the end: 2 + 12 + 112 + 140 + 1 = 267.
    // With a single key it stands in entry 1.
    EXPECT_EQ(Le(one.bytes, 4 + 28, 4), 2u + 4 * 3 + 28 * 4 + 140 * 1 + 1);
    // Lists of values and ranges.
    const dbwrite::BuiltDatabase listed = Build(Replaced(kMode, "keys 0..3 * 0 0", "keys 1,3 0,5..6 0 0"));
    // Variants 1 and 3 with media 0, 5 and 6: medium 5 gives 1 + 20 + 1 = 22 and 3 + 20 + 1 = 24.
    // The ids are expected in ascending order.
    std::vector<std::uint32_t> ids;
    for (std::size_t e = 1; e < listed.directoryEntries; ++e) ids.push_back(Le(listed.bytes, 4 + 28 * e, 4));
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 4, 22, 24, 26, 28}));
}

// Each module's weights: the largest keys of the three modules' ranges.
TEST(NameIdKeys, EachModuleWeighsItsInputs) {
    // Reads plain numbers only and never throws SourceError, so the refusals below come from
    // ExpandNameIds itself, which also has to deal with `*` and ranges.
    auto number = [](const std::string& t) { return static_cast<std::int64_t>(std::stoll(t)); };
    using V = std::vector<std::uint32_t>;
    // Every input is at its largest, so the result equals the number of combinations: 32 * 10 * 6
    // * 5 * 4 = 38400.
    EXPECT_EQ(dbwrite::ExpandNameIds(Module::Orvel, {"31", "9", "5", "4", "3"}, number), V{38400});
    // The added 1 keeps NameID 0 out of reach of any combination of host values.
    EXPECT_EQ(dbwrite::ExpandNameIds(Module::Orvel, {"0", "0", "0", "0", "0"}, number), V{1});
    // Each weight is the product of the ranges before it: 8, 72, 360 and 1800. The sum is 7200,
    // which is again 8 * 9 * 5 * 5 * 4.
    EXPECT_EQ(dbwrite::ExpandNameIds(Module::Kestrin, {"7", "8", "4", "4", "3"}, number), V{7 + 64 + 288 + 1440 + 5400 + 1});
    EXPECT_EQ(dbwrite::ExpandNameIds(Module::Dalmor, {"3", "6", "4", "4"}, number), V{700});
    EXPECT_EQ(dbwrite::ExpandNameIds(Module::Kestrin, {"0", "1", "0", "0", "*"}, number).size(), 4u);
    // Three ways to be refused: a value above its range, one input too many for the module, and a
    // range that runs backwards.
    EXPECT_THROW(dbwrite::ExpandNameIds(Module::Orvel, {"32", "0", "0", "0", "0"}, number), dbwrite::SourceError);
    EXPECT_THROW(dbwrite::ExpandNameIds(Module::Dalmor, {"0", "0", "0", "0", "0"}, number), dbwrite::SourceError);
    EXPECT_THROW(dbwrite::ExpandNameIds(Module::Dalmor, {"2..1", "0", "0", "0"}, number), dbwrite::SourceError);
}

// A template's lines stand where it is used: inside a sub-table and inside
// a block, giving the bytes of the lines written out.
TEST(DalmorTemplates, UsedInsideSubTablesAndBlocks) {
    // The inner replacement puts both templates in front of `subtable sh`, and the outer one swaps
    // two mask lines for uses with the same plane and value. Replaced throws when its text is not
    // found, so a change to kMode cannot quietly turn this into a comparison of equal sources.
    const std::string templated = Replaced(
        Replaced(kMode, "subtable sh\n", "template redirect PLANE VALUE\n    mask plane $PLANE planevalue $VALUE redirect 0\n"
                                         "endtemplate\ntemplate empty SELECTOR\n  shingler $SELECTOR empty\n  end\n"
                                         "endtemplate\nsubtable sh\n"),
        "    mask plane 2 planevalue 12 redirect 0\n    mask plane 3 planevalue 13 redirect 0\n",
        "    use redirect 2 12\n    use redirect 3 13\n");
    // This use stands at sub-table level and gives a whole block, `end` included, where the two
    // above give single lines inside a block.
    const std::string both = Replaced(templated, "  shingler 7 empty\n  end\n", "  use empty 7\n");
    EXPECT_EQ(Build(both).bytes, Build(kMode).bytes);
}

TEST(DalmorSourceRefusals, EachNamesItsLineAndReason) {
    struct Case {
        const char* from;
        const char* to;
        int line;  // of kMode, 1-based
        const char* message;
    };
    const Case cases[] = {
        {"planes 0 0 1 2 3", "planes 0 0 1 2", 19, "a plane map ends in 3"},
        {"planes 0 0 1 2 3", "planes 0 4 1 2 3", 19, "the planes are 0 black"},
        {"planes 0 0 1 2 3", "planes 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3", 19, "1 to 19 planes"},
        {"machine 1", "machine 5", 19, "the state machine is 5"},
        {"store 0 600 1200 1 0", "store 0 600 1200 1 1", 19, "needs a black entry"},
        {"store 0 600 600 1 2", "store 0 600 600 1 3", 19, "a store entry's plane"},
        {"    spec 300000000\n", "    division 1 1 0\n", 19, "has no division-order table"},
        {"mask plane 0 planevalue 9", "mask plane 7 planevalue 9", 24, "mask 0: the plane is 7"},
        {"shingler 1 passes 2", "shingler 1 passes 21", 24, "the pass count is 21"},
        {"mask plane 3 planevalue 13 redirect 0", "mask plane 3 planevalue 13 redirect 3", 29, "a redirect names another mask"},
        {"mask plane 3 planevalue 13 redirect 0", "mask plane 3 planevalue 13 redirect 1", 29, "a redirect names another mask"},
        {"mask plane 3 planevalue 13 redirect 0", "mask plane 2 planevalue 13 redirect 0", 29, "plane 2 has a mask already"},
        {"mask plane 4 value 2", "mask plane 4 value 17", 32, "the dot-map item"},
        {"shingler 4 dotmap passes 1\n    mask plane 4 value 2 pattern 8 32 full",
         "shingler 4 dotmap passes 1\n    mask plane 4 value 2 pattern 8 32 full\n    mask plane 5 pattern 8 32 full", 33,
         "selector 4 holds one mask"},
        {"shingler 7 empty\n", "shingler 7 empty\n    mask plane 0 pattern 8 8 full\n", 35, "an empty shingler holds no masks"},
        {"shingler 7 empty", "shingler 9 empty", 34, "a shingler's selector is 9"},
        {"0 1 128 600 0 0 0 0 1 32 600", "0 1 128 600 0 0 0 0 1 32 700", 38, "firing resolution 700"},
        {"0 1 128 600 0 0 0 0 1 32 600", "0 1 417 600 0 0 0 0 1 32 600", 38, "the last nozzle is 417"},
        {"0 1 128 600 0 0 0 0 1 32 600", "4 1 128 600 0 0 0 0 1 32 600", 38, "the line-select mode is 4"},
        {"trailer 1 2 10 20 3", "trailer 1 10 10 20 3", 38, "the shingle selector of a printing group is 10"},
        {"trailer 1 2 10 20 3", "trailer 1 2 10 81 3", 38, "the carriage speed is 81"},
        {"trailer 1 2 10 20 3", "trailer 1 2 10 20 6", 38, "the carriage direction is 6"},
        {"trailer 1 2 10 20 3", "trailer 1 2 10 20 3 0", 38, "a trailer has five words"},
        {"1 128 0 600 0 2 4 3 trailer", "1 128 0 600 0 2 4 9 trailer", 39, "the shift entries (P8) is 9"},
        {"Advance finished 64 600 0", "Advance finished 64 600 0 trailer 1 1 1 1 1", 40, "takes no trailer"},
        {"Advance finished", "Advance yield", 41, "its last element must be 'finished'"},
        {"transition 8 when Constant 0", "transition 8 when DataBeyond 0", 42, "condition type 7 does not exist here"},
        {"transition 8 when", "transition 49 when", 42, "a transition id is 49"},
        {"when Distance 1 0 1 128 0 0", "when Distance 0 0 1 128 0 0", 37, "watches neither black (C1) nor colour"},
        {"when Distance 1 0 1 128 0 0", "when Distance 1 0 600 700 0 0", 37, "the window's first nozzle (C3) is 600"},
        {"when Distance 1 0 1 128 0 0", "when Distance 1 0 0 0 0 0", 37, "needs its nozzle window"},
        {"when Distance 1 0 1 128 0 0", "when Accumulate 0", 37, "Accumulate: the rows (C1) is 0"},
        {"when Distance 1 0 1 128 0 0", "when SmartPass 1 1 1 3", 37, "the pens to watch (C4) is 3"},
        {"    Empty finished\n  end\nend", "    type 17 finished\n  end\nend", 43, "element types are 0..16"},
        {"item 2 bits 4", "item 2 bits 3", 49, "2, 4 or 8 bits a dot"},
        {"size 1030 halves 2", "size 1024 halves 2", 49, "more than 1024 bytes"},
        {"item 2 bits", "item 17 bits", 49, "a dot-map item is 17"},
        {"keys 0..3 * 0 0", "keys 0..4 * 0 0", 51, "the variant '0..4' is not within 0..3"},
        {"keys 0..3 * 0 0 none", "keys 0..3 * 0 none", 51, "expected: keys VARIANT MEDIA QUALITY JOBKIND SLOT0"},
        {"keys 0..3 * 0 0 none pt pm sh tr dm\n", "keys 0..3 * 0 0 none pt pm sh tr dm\nkeys 1 1 0 0 none pt pm sh tr dm\n",
         52, "NameID 6 has two directory entries"},
        // A dot-map shingler's mode needs the items: the common slot has none.
        {"sh tr dm\n", "sh tr dm\nkeys 0 0 1 0 none pt pm sh tr common\n", 52, "its Dotmap slot holds no dot maps"},
        {"item 2 bits", "item 3 bits", 51, "takes dot-map item 2, which sub-table 'dm' does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Only SourceError counts as a refusal. The logic_error that Replaced throws for a `from`
        // no longer in kMode escapes and fails the test.
        try {
            (void)Build(Replaced(kMode, c.from, c.to));
            ADD_FAILURE() << "not refused";
        } catch (const dbwrite::SourceError& e) {
            const std::string message = e.what();
            const std::string place = "mode.db:" + std::to_string(c.line) + ": ";
            EXPECT_TRUE(message.starts_with(place)) << message;
            // The reason may stand anywhere in the message, so the wording around it is free to
            // change.
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

}  // namespace
