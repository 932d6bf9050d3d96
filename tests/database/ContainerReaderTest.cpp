/*
 * Builds small databases in memory and checks that the readers find each record at the place where
 * the writer put it. A DatFileSet laid over the built bytes holds the tables and a cursor. Loading
 * a directory entry chooses a print mode and sets that cursor, and later resource loads on the
 * same set search the chosen mode's sub-tables, so the order of loads matters. Most lookups are
 * compared by address, which proves the place and not just the value. Other tests cover the choice
 * between primary, alternate and override tables, and how a descriptor shortens its file name.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"

namespace {

using dbwrite::Module;
using dbwrite::SlotRef;
using fixtures::Bytes;

// Gives the address expected of a record. The set reads the built bytes in place, so they must
// stay alive and unmoved for as long as the set or any view from it is used.
const std::uint8_t* At(const Bytes& bytes, std::size_t offset) { return bytes.data() + offset; }

// Every record the writer placed is found by the readers at that very place,
// through the module's own load route.
class RoundTrip : public testing::TestWithParam<Module> {};

TEST_P(RoundTrip, EveryRecordIsReadWhereTheWriterPutIt) {
    const Module module = GetParam();
    // Each mode pairs a NameID with a marker, and the marker names its sub-tables: mode 33 with
    // marker 11 owns ms11 and quo11.
    const std::vector<fixtures::ModeDesc> modes = {{33, 11}, {65, 12}, {97, 13}};
    const dbwrite::BuiltDatabase db = fixtures::Build(module, modes);
    DatFileSet set = fixtures::SetOver(module, db.bytes);
    ASSERT_TRUE(ValidateDatabase(set.PrimaryTable(), *set.Database(), false));
    // The table start and entry count read from the image must agree with what the writer recorded
    // while building it.
    EXPECT_EQ(set.PrimaryTable().TablesOffset(), db.tablesStart);
    EXPECT_EQ(static_cast<std::size_t>(set.PrimaryTable().entryCount), db.directoryEntries);

    // Collects the checks that fail from here on, so the expectation at the end covers every load
    // in this test.
    AssertRecorder checks;
    CResourceDescriptor reader("", &set);
    // Orvel is searched by resource type and the other two modules by name. The lambda takes both
    // and passes on just one, which is why an orvel-only load can give an empty name.
    const bool byName = module != Module::Orvel;
    auto load = [&](ResourceType type, const char* name, std::uint32_t key) {
        return byName ? reader.Load(name, key) : reader.Load(type, key);
    };
    // Features is read before any mode is chosen, as it comes from the common sub-table.
    EXPECT_EQ(load(ResourceType::Features, "sorvalen_Features", 1).Data(), At(db.bytes, db.RecordOf("common", 1).offset));
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.nameId);
        const std::string ms = "ms" + std::to_string(mode.marker);
        // This load chooses the mode, and all the loads below in this pass read that mode's slots.
        const DbView entry = load(ResourceType::DirectoryEntry, "sorvalen_Selected", mode.nameId);
        ASSERT_FALSE(entry.Empty());
        EXPECT_EQ(fixtures::NameIdOf(entry), mode.nameId);
        EXPECT_EQ(load(ResourceType::MediaSpeed, "sorvalen_MediaSpeed", 1).Data(), At(db.bytes, db.RecordOf(ms, 1).offset));
        EXPECT_EQ(load(ResourceType::MediaSpeed, "sorvalen_MediaSpeed", 2).Data(), At(db.bytes, db.RecordOf(ms, 2).offset));
        if (module == Module::Orvel) {
            EXPECT_EQ(load(ResourceType::MediaSpeed, "", 3).Data(), At(db.bytes, db.RecordOf(ms, 3).offset));
        }
        // Dalmor has no Quo resource; its slot 1 goes by another name.
        if (module != Module::Dalmor) {
            const std::string quo = "quo" + std::to_string(mode.marker);
            EXPECT_EQ(load(ResourceType::Quo, "sorvalen_Quo", 1).Data(), At(db.bytes, db.RecordOf(quo, 1).offset));
        }
        EXPECT_TRUE(load(ResourceType::PMSpec, "sorvalen_PMSpec", 1).Empty());  // slot -1
    }
    EXPECT_TRUE(checks.Messages().empty());
}

// The suite runs once per module. The module's name becomes the test's suffix, so names must be
// unique and hold only characters that gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip, testing::Values(Module::Orvel, Module::Kestrin, Module::Dalmor),
                         [](const testing::TestParamInfo<Module>& p) { return std::string(dbwrite::ModuleName(p.param)); });

// One orvel database whose sub-tables exercise the lookup rules.
struct LookupFixture {
    Bytes bytes;
    dbwrite::BuiltDatabase built;
    LookupFixture() {
        dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Orvel, {});
        // Only the layout is checked in this build; the source has a repeated key, a key wider
        // than 16 bits and a sub-table with no records.
        source.checks = dbwrite::Checks::LayoutOnly;
        auto& slots = source.AddSubTable("slots");
        // The order matters: 0x10001 stands before both records of key 1, at indexes 1 and 3, so a
        // search that cut stored keys to 16 bits would stop at index 0 and one that took the last
        // match would give index 3.
        for (std::uint32_t key : {0x10001u, 1u, 2u, 1u}) slots.Add(key).U32("tag", 0xAA00 + key + slots.records.size());
        source.AddSubTable("empty");
        auto& resource = source.AddSubTable("resource");
        resource.Add(7).U32("tag", 0x77);
        // 33: a resource mode using each slot; 65: an uber mode (slots 2..4 common).
        source.AddEntry(33, {SlotRef::Table("slots"), SlotRef::Table("resource"), SlotRef::Table("slots"),
                             SlotRef::Table("empty"), SlotRef::None(), SlotRef::Table("resource")});
        source.AddEntry(65, {SlotRef::Table("resource"), SlotRef::None(), SlotRef::Common(), SlotRef::Common(),
                             SlotRef::Common(), SlotRef::Table("slots")});
        built = dbwrite::BuildDatabase(source);
        // Tests lay the set over this copy and must measure addresses from it, not from the bytes
        // in built.
        bytes = built.bytes;
    }
    // Finds the record at the given position within one sub-table, in stored order.
    // Offset("slots", 2) passes the records of keys 0x10001 and 1 and gives that of key 2. An
    // unknown table or index gives 0, the start of the image.
    std::size_t Offset(const char* table, std::size_t index) const {
        std::size_t seen = 0;
        for (const auto& r : built.records) {
            // The name is tested first, so seen grows only for records of the wanted sub-table.
            if (r.subTable == table && seen++ == index) return r.offset;
        }
        return 0;
    }
};

TEST(ResourceLookup, TypesSlotsAndKeys) {
    LookupFixture f;
    DatFileSet set = fixtures::SetOver(Module::Orvel, f.bytes);
    CResourceDescriptor reader("", &set);
    struct Case {
        std::uint32_t mode;
        ResourceType type;
        std::uint32_t key;
        const char* table;  // nullptr: nothing found
        std::size_t index;  // record of that sub-table, in stored order
    };
    // With key 0x10001 the search key becomes 1. The record at index 0 keeps its full stored key
    // and does not match, so index 1 is found. In mode 65, key 2 finds no Shingler because the
    // common sub-table has no such key.
    const Case cases[] = {
        {33, ResourceType::MediaSpeed, 1, "slots", 1},   // key stored as 0x10001 never matches 1; first equal wins
        {33, ResourceType::MediaSpeed, 0x10001, "slots", 1},  // the search key is cut to 16 bits
        {33, ResourceType::MediaSpeed, 2, "slots", 2},
        {33, ResourceType::Quo, 7, "resource", 0},
        {33, ResourceType::PMSpec, 2, "slots", 2},
        {33, ResourceType::Shingler, 1, nullptr, 0},      // a sub-table with no elements
        {33, ResourceType::Transition, 1, nullptr, 0},    // slot -1
        {33, ResourceType::Dotmap, 7, "resource", 0},
        {33, static_cast<ResourceType>(7), 1, "common", 0},  // no slot: the common sub-table
        {65, ResourceType::PMSpec, 1, "common", 0},       // uber mode: the Features record
        {65, ResourceType::Shingler, 2, nullptr, 0},
        {65, ResourceType::Transition, 1, "common", 0},
        {65, ResourceType::Dotmap, 2, "slots", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << static_cast<int>(c.type) << " key " << c.key);
        // The mode is chosen again for each case, so no case depends on the one before it.
        ASSERT_FALSE(reader.Load(ResourceType::DirectoryEntry, c.mode).Empty());
        const DbView found = reader.Load(c.type, c.key);
        if (c.table == nullptr) {
            EXPECT_TRUE(found.Empty());
        } else {
            ASSERT_FALSE(found.Empty());
            EXPECT_EQ(found.Data(), f.bytes.data() + f.Offset(c.table, c.index));
            // The view runs from the record to the end of the whole image, so its size does not
            // tell where the record ends.
            EXPECT_EQ(found.Data() + found.Size(), f.bytes.data() + f.bytes.size());
        }
    }
}

TEST(ResourceLookup, CursorFollowsTheChosenModeOnly) {
    LookupFixture f;
    DatFileSet set = fixtures::SetOver(Module::Orvel, f.bytes);
    CResourceDescriptor reader("", &set);
    // Before any choice there is nothing to read, and nothing crashes.
    EXPECT_TRUE(reader.Load(ResourceType::MediaSpeed, 7).Empty());

    // Slot 0 of mode 65 is the resource sub-table, whose one record has key 7, so a MediaSpeed
    // load with key 7 succeeds only while this mode is chosen.
    ASSERT_FALSE(reader.Load(ResourceType::DirectoryEntry, 65).Empty());
    // A Features load reads the common entry and leaves the chosen mode alone.
    EXPECT_EQ(reader.Load(ResourceType::Features, 1).Data(), f.bytes.data() + f.Offset("common", 0));
    EXPECT_EQ(reader.Load(ResourceType::MediaSpeed, 7).Data(), f.bytes.data() + f.Offset("resource", 0));

    // A failed choice leaves no entry behind.
    EXPECT_TRUE(reader.Load(ResourceType::DirectoryEntry, 999).Empty());
    // The earlier mode is not kept as a fallback: the load that worked above now finds nothing.
    EXPECT_TRUE(reader.Load(ResourceType::MediaSpeed, 7).Empty());

    // Freeing the cursor (the page's cutter is gone) forgets the mode.
    ASSERT_FALSE(reader.Load(ResourceType::DirectoryEntry, 65).Empty());
    set.FreeResourceCursor();
    EXPECT_FALSE(set.HasResourceCursor());
    EXPECT_TRUE(reader.Load(ResourceType::MediaSpeed, 7).Empty());
    // Even a load that finds nothing creates the cursor again, so having a cursor does not mean
    // that a mode is chosen.
    EXPECT_TRUE(set.HasResourceCursor());
}

TEST(ResourceLookup, NamesReachTheirSlots) {
    const dbwrite::BuiltDatabase k = fixtures::Build(Module::Kestrin, {{33, 5}});
    const dbwrite::BuiltDatabase d = fixtures::Build(Module::Dalmor, {{33, 5}});
    DatFileSet kset = fixtures::SetOver(Module::Kestrin, k.bytes);
    DatFileSet dset = fixtures::SetOver(Module::Dalmor, d.bytes);
    // Each reader works on its own set, so choosing a mode in one leaves the other alone.
    CResourceDescriptor kr("", &kset), dr("", &dset);
    ASSERT_FALSE(kr.Load("sorvalen_Selected", 33).Empty());
    ASSERT_FALSE(dr.Load("belmaz_Selected", 33).Empty());
    // Marker 5 gives the sub-table name ms5. All three prefixes must lead to this one record.
    const auto speed = k.RecordOf("ms5", 1).offset;
    for (const char* name : {"sorvalen_MediaSpeed", "belmaz_MediaSpeed", "_MediaSpeed"}) {
        EXPECT_EQ(kr.Load(name, 1).Data(), k.bytes.data() + speed) << name;
    }
    EXPECT_EQ(kr.Load("_Quo", 1).Data(), k.bytes.data() + k.RecordOf("quo5", 1).offset);
    // Unknown names (case differs, or the slot word of the other module) search
    // the sub-table at the start of the tables region: the common one.
    EXPECT_EQ(kr.Load("sorvalen_mediaspeed", 1).Data(), k.bytes.data() + k.RecordOf("common", 1).offset);
    // The bare underscore form of Features ends at the common record through the same fallback.
    EXPECT_EQ(kr.Load("_Features", 1).Data(), k.bytes.data() + k.RecordOf("common", 1).offset);
    // Kestrin's slot 1 is Quo, so PenTemp is unknown here and the search goes to the common
    // sub-table, which has no key 2. The dalmor line below is the mirror case.
    EXPECT_TRUE(kr.Load("_PenTemp", 2).Empty());
    EXPECT_TRUE(dr.Load("_Quo", 2).Empty());
    EXPECT_TRUE(dr.Load("_PenTemp", 1).Empty());  // dalmor slot 1: none in this fixture
    // The Selected name finds nothing for a missing key and clears the choice.
    EXPECT_TRUE(kr.Load("sorvalen_Selected", 34).Empty());
    // Key 1 was found under this name earlier; it is empty now only because the failed choice
    // cleared the mode.
    EXPECT_TRUE(kr.Load("sorvalen_MediaSpeed", 1).Empty());
}

// Every recognised name, with each of its three prefixes, reaches its own slot
// of the chosen entry; each slot holds a sub-table of its own.
TEST(ResourceLookup, EveryRecognisedNameReachesItsSlot) {
    for (Module module : {Module::Kestrin, Module::Dalmor}) {
        SCOPED_TRACE(dbwrite::ModuleName(module));
        dbwrite::DatabaseSource source = fixtures::ModuleSource(module, {});
        source.checks = dbwrite::Checks::LayoutOnly;
        std::array<SlotRef, 6> slots;
        for (std::uint32_t slot = 0; slot < 6; ++slot) {
            const std::string table = "slot" + std::to_string(slot);
            // The tag tells the slots apart: a load that reaches slot 3 must read 0x5103. All the
            // records share key 1, so a wrong slot would still find a record but show the wrong
            // tag.
            source.AddSubTable(table).Add(1).U32("tag", 0x5100 + slot);
            slots[slot] = SlotRef::Table(table);
        }
        source.AddEntry(33, slots);
        const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(source);
        DatFileSet set = fixtures::SetOver(module, built.bytes);
        CResourceDescriptor reader("", &set);
        // One choice serves all the loads below, since resource loads do not change the mode.
        ASSERT_FALSE(reader.Load("sorvalen_Selected", 33).Empty());
        // Slot 1 is the only one whose name depends on the module.
        const std::pair<const char*, std::uint32_t> kinds[] = {
            {"MediaSpeed", 0}, {module == Module::Kestrin ? "Quo" : "PenTemp", 1}, {"PMSpec", 2},
            {"Shingler", 3},   {"Transition", 4},                                  {"Dotmap", 5}};
        for (const auto& [word, slot] : kinds) {
            for (const char* prefix : {"sorvalen_", "belmaz_", "_"}) {
                const std::string name = std::string(prefix) + word;
                EXPECT_EQ(reader.Load(name.c_str(), 1).U32(0), 0x5100u + slot) << name;
            }
        }
        // Only the two full prefixes are tried, because the bare underscore form is not a
        // recognised name for Features.
        for (const char* name : {"sorvalen_Features", "belmaz_Features"}) {
            EXPECT_EQ(reader.Load(name, 1).Data(), built.bytes.data() + built.RecordOf("common", 1).offset) << name;
        }
    }
}

// The directory search: which table, which entry.
struct DirectoryFixture {
    Bytes primary, alternate, override;
    // Builds a directory with the ids in the given order. With entryZeroFirst the source's own
    // first entry stays at index 0, so Make({33, 0x10041}, true) puts 33 at index 1 and 0x10041 at
    // index 2. Without it, the ids start at index 0.
    static Bytes Make(const std::vector<std::uint32_t>& ids, bool entryZeroFirst) {
        dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Kestrin, {});
        source.checks = dbwrite::Checks::LayoutOnly;
        if (!entryZeroFirst) source.entries.clear();
        // Only an entry of key 0 holds the Features record in slot 0.
        for (std::uint32_t id : ids) {
            // Only the low 16 bits count as the key, so an id of 0x10000 is treated as key 0 too.
            const SlotRef first = (id & 0xFFFF) == 0 ? SlotRef::Common() : SlotRef::None();
            source.AddEntry(id, {first, SlotRef::None(), SlotRef::None(), SlotRef::None(), SlotRef::None(), SlotRef::Common()});
        }
        return dbwrite::BuildDatabase(source).bytes;
    }
};

// Turns the entry that was found into its index in the expected table by comparing addresses. The
// result is -1 when nothing was found and -2 when the entry lies in none of that table's places.
int EntryIndex(const DatFileSet& set, const DatTable& table, std::uint16_t key) {
    CursorRecord cursor;
    // The search returns true even when no entry matches; Found is what tells the two apart.
    EXPECT_TRUE(FindDatFileEntry(set, key, cursor));
    if (!cursor.Found()) {
        EXPECT_TRUE(cursor.tables.Empty());
        return -1;
    }
    // The cursor must also carry the tables region of the same table, since later resource loads
    // search there.
    EXPECT_TRUE(SamePlace(cursor.tables, table.Tables()));
    for (int i = 0; i < table.entryCount; ++i) {
        if (cursor.entry.Data() == table.Entry(i).Data()) return i;
    }
    return -2;  // an entry of another table
}

TEST(FindDatFileEntry, ChoosesTheTable) {
    const Bytes primary = DirectoryFixture::Make({33, 0x10041}, true);
    const Bytes alternate = DirectoryFixture::Make({65, 33}, true);
    // The two directories hold the same keys in opposite order, so the index shows which table
    // answered: 33 is at 1 in the primary and at 2 in the alternate.
    DatFileSet both = fixtures::SetOver(Module::Kestrin, primary, &alternate);
    DatFileSet primaryOnly = fixtures::SetOver(Module::Kestrin, primary);

    EXPECT_EQ(both.AlternateDatabaseFlag(), 1);
    EXPECT_EQ(EntryIndex(both, both.PrimaryTable(), 33), 1);
    EXPECT_EQ(EntryIndex(both, both.PrimaryTable(), 0x41), 2);  // the low 16 bits of the NameID
    // 65 is 0x41, so it matches the stored 0x10041 by its low 16 bits.
    EXPECT_EQ(EntryIndex(both, both.PrimaryTable(), 65), 2);
    EXPECT_EQ(EntryIndex(both, both.PrimaryTable(), 66), -1);

    both.SetAlternateDatabaseFlag(2);
    EXPECT_EQ(both.AlternateDatabaseFlag(), 2);
    EXPECT_EQ(EntryIndex(both, both.AlternateTable(), 65), 1);
    EXPECT_EQ(EntryIndex(both, both.AlternateTable(), 33), 2);
    both.SetAlternateDatabaseFlag(1);
    EXPECT_EQ(EntryIndex(both, both.PrimaryTable(), 33), 1);

    // Without an alternate database the flag changes nothing.
    primaryOnly.SetAlternateDatabaseFlag(2);
    EXPECT_EQ(EntryIndex(primaryOnly, primaryOnly.PrimaryTable(), 33), 1);
}

// The option value that selects the alternate differs by engine: 30 for orvel and 16 for kestrin.
// Neither value tried for dalmor selects it.
TEST(FindDatFileEntry, EngineOptionThatSelectsTheAlternate) {
    struct Case {
        const EngineProfile& profile;
        std::int32_t option;
        int flag;
    };
    const Case cases[] = {
        {OrvelEngineProfile(), 30, 2},   {OrvelEngineProfile(), 16, 1},  {KestrinEngineProfile(), 16, 2},
        {KestrinEngineProfile(), 30, 1}, {DalmorEngineProfile(), 0, 1},  {DalmorEngineProfile(), 16, 1},
    };
    for (const Case& c : cases) {
        // The option sets the flag with no database present, and a new set for each case keeps an
        // earlier flag from carrying over.
        DatFileSet set(c.profile, std::nullopt);
        set.SetAlternateDatabaseOption(c.option);
        EXPECT_EQ(set.AlternateDatabaseFlag(), c.flag) << c.option;
    }
}

// The result is 1 for reversed and negative ranges as well, so it tells a caller nothing about
// whether the range makes sense.
TEST(EngineHelpers, AcceptRowRangeTakesEveryRange) {
    EXPECT_EQ(AcceptRowRange(0, 0, 100), 1);
    EXPECT_EQ(AcceptRowRange(6, 50, 10), 1);  // last below first
    EXPECT_EQ(AcceptRowRange(-1, -5, -9), 1);
}

// An override answers by position, not by an exact key: key 0 takes the first entry and any other
// key takes the first entry whose key is not 0, so even 999 gets index 1.
TEST(FindDatFileEntry, OverrideAnswersWithItsFirstEntries) {
    const Bytes primary = DirectoryFixture::Make({33}, true);
    const Bytes alternate = DirectoryFixture::Make({0x30, 0x25}, true);
    struct Case {
        std::vector<std::uint32_t> ids;  // the override's directory
        bool entryZeroFirst;
        std::uint16_t key;
        int expected;  // kRefused: the file is not used
    };
    // Differs from the -1 and -2 that EntryIndex can return, so a refused file is not mistaken for
    // a failed search.
    constexpr int kRefused = -3;
    // With ids 0, 0 and 0x30, key 7 passes both zero entries and gets index 2. An id of 0x10000
    // has a key of 0, so the list that ends with it has no print mode and is refused.
    const Case cases[] = {
        {{0, 0x30, 0x25}, false, 0, 0},     // key 0: the first entry
        {{0, 0x30, 0x25}, false, 0x25, 1},  // any other key: the first non-zero entry
        {{0, 0x30, 0x25}, false, 0x30, 1},
        {{0, 0x30, 0x25}, false, 999, 1},
        {{0, 0, 0x30}, false, 7, 2},
        // A file whose first entry is a print mode, or that holds none, is
        // not used at all.
        {{0x25, 0, 0x30}, false, 0, kRefused},
        {{0, 0, 0x10000}, false, 7, kRefused},
        {{0}, false, 0, kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " first id " << c.ids[0]);
        const Bytes image = DirectoryFixture::Make(c.ids, c.entryZeroFirst);
        // Each case starts from a fresh set, so an override accepted earlier cannot answer for a
        // refused one.
        DatFileSet set = fixtures::SetOver(Module::Kestrin, primary, &alternate);
        const bool used = set.SetOverride(std::make_shared<const Bytes>(image));
        EXPECT_EQ(used, c.expected != kRefused);
        EXPECT_EQ(set.OverridePresent(), used);
        // A refused file leaves no override table to search.
        if (!used) continue;
        set.SetAlternateDatabaseFlag(2);  // the override wins over both compiled-in tables
        EXPECT_EQ(EntryIndex(set, set.OverrideTable(), c.key), c.expected);
    }
}

TEST(ResourceDescriptor, NamesAndBaseNames) {
    struct Case {
        const char* name;
        const char* base;
        const char* check;  // nullptr: no check fails
    };
    // The cases keep pointers into these two strings, so both must outlive the array. 64 letters
    // are one more than a stored name can hold.
    const std::string long64(64, 'n');
    // At 44 characters the whole name is under that limit, but its base of 40 letters is still too
    // long and gets cut.
    const std::string longBase = std::string(40, 'b') + ".cfg";
    // The base starts after the last slash or backslash, skips leading dots and ends at the next
    // dot, so ..hidden.name.cfg gives hidden. An empty name passes without a check, while a name
    // of dots alone gives an empty base and fails one.
    const Case cases[] = {
        {"sorvalen.cfg", "sorvalen", nullptr},
        {"c:\\drivers\\sorvalen.cfg", "sorvalen", nullptr},
        {"c:\\x/y\\data/..hidden.name.cfg", "hidden", nullptr},
        {"", "", nullptr},
        {"...", "", "doh!"},
        {longBase.c_str(), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "file base name too long"},
        {long64.c_str(), "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "Full file name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder must exist before the descriptor, because the name checks fire while it is
        // constructed. A new one per case keeps messages apart.
        AssertRecorder checks;
        CResourceDescriptor d(c.name, nullptr);
        EXPECT_STREQ(d.BaseName(), c.base);
        EXPECT_LT(std::string(d.Name()).size(), 64u);
        if (c.check == nullptr) {
            EXPECT_TRUE(checks.Messages().empty());
        } else {
            EXPECT_TRUE(checks.Fired(c.check));
        }
        EXPECT_TRUE(d.Load(ResourceType::Features, 1).Empty());  // no databases: nothing, no crash
    }
}

}  // namespace
