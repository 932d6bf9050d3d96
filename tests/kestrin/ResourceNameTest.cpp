/*
 * Checks how descriptors find their records by name in a print-mode database. ModeTables writes a
 * small database, and a mode must be selected in the KestrinModeDb before the PMSD, PMM and
 * shingle-selector descriptors are constructed over its files, because their lookups depend on the
 * cursor that selection leaves there. The other tests pin the length and termination rules of the
 * name formatter and the limits held in two engine profiles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kestrin/KestrinModeDb.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"
#include "zemvi_encap/swath_mgr/swathcut/pmspecd.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"

namespace {

// The formatter answers the length the whole name needs, even when it had to cut the name. 53
// letters, the underscore and "Transition" make 53 + 1 + 10 = 64, one more than the field can hold
// beside its terminator, so a caller must pass the answer to ResourceNameFits.
TEST(FormatResourceName, AnswersTheWholeLengthAndKeepsTheFieldTerminated) {
    struct Case {
        std::string prefix;
        const char* kind;
        int length;
        bool fits;
    };
    const Case cases[] = {
        {"sorvalen", "PMSpec", 15, true},
        {"", "Shingler", 9, true},
        {std::string(52, 'p'), "Transition", 63, true},  // the longest that fits
        {std::string(53, 'p'), "Transition", 64, false},
        {std::string(90, 'p'), "Dotmap", 97, false},
    };
    for (const Case& c : cases) {
        AssertRecorder checks;
        char name[CResourceDescriptor::kNameLength];
        // Filling the field with x first means a terminator that was not written cannot be
        // mistaken for a zero that happened to be there.
        std::memset(name, 'x', sizeof name);
        const int length = FormatResourceName(name, "%s_%s", c.prefix.c_str(), c.kind);
        EXPECT_EQ(length, c.length) << c.prefix.size();
        EXPECT_EQ(CResourceDescriptor::ResourceNameFits(length), c.fits) << c.prefix.size();
        EXPECT_EQ(checks.Fired("Res type string too long"), !c.fits) << c.prefix.size();
        EXPECT_EQ(std::strlen(name), static_cast<std::size_t>(std::min(length, 63))) << "cut and terminated";
        EXPECT_EQ(std::string(name).substr(0, std::min<std::size_t>(c.prefix.size(), 63)),
                  c.prefix.substr(0, std::min<std::size_t>(c.prefix.size(), 63)));
    }
}

// A print mode whose PMSpec, Shingler and Transition records sit in their
// own slots, and a decoy of each kind in the common sub-table and in a second
// mode, so a load that searched the wrong place shows.
std::array<std::string, 6> ModeTables(dbwrite::DatabaseSource& source) {
    dbwrite::SubTable& pm = source.AddSubTable("pm");
    dbwrite::Record& spec = pm.Add(1, "spec");
    spec.Add(dbwrite::FieldType::U8, "plane map", {0, 1, 2, 4}).Zero("map rest", 16);
    spec.U8("machine", 2).U8("store count", 1).U8("map length", 4).U8("pad", 0).U8("rows", 0).U8("columns", 0);
    spec.U16("pad2", 0).U32("spec", 0x5EC7);
    pm.Add(3, "store").U16("row", 0).U16("h", 600).U16("v", 600).U8("divisions", 1).U8("plane", 0);
    pm.Add(2, "division").U32("none", 0);
    dbwrite::SubTable& tr = source.AddSubTable("tr");
    // Id 56 is the last of the 57 transition slots, counted from 0.
    for (std::uint32_t id : {1u, 7u, 56u}) tr.Add(id).U32("marker", 0x7700 + id).Zero("rest", 44);
    dbwrite::SubTable& sh = source.AddSubTable("sh");
    // 4 + 4 + 16 makes the 24 bytes the size check below expects. The keys leave a gap, so
    // selector 3 can be asked for and found empty.
    for (std::uint32_t key : {1u, 2u, 9u}) sh.Add(key).U32("selector", key).U32("type", 6).Zero("rest", 16);
    return {"", "", "pm", "sh", "tr", ""};
}

TEST(ResourcesByName, DescriptorsReadTheChosenModesRecordsByTheirNames) {
    KestrinModeDb db(ModeTables);
    ASSERT_TRUE(db.Select());
    AssertRecorder checks;

    PMSD pmsd("", &db.Files());
    ASSERT_TRUE(pmsd.IsValid());
    EXPECT_EQ(pmsd.GetStateMachineNumber(), 2);
    EXPECT_EQ(pmsd.GetSpecValue(), 0x5EC7u);

    PMM pmm("", &db.Files(), KestrinEngineProfile().machine);
    EXPECT_EQ(pmm.IdSlots(), 57);
    for (int id : {1, 7, 56}) EXPECT_TRUE(pmm.HasRecord(id)) << id;
    EXPECT_FALSE(pmm.HasRecord(2));
    EXPECT_FALSE(pmm.HasRecord(57)) << "57 means no transition";

    // The slot count and the first selector come from the profile: selectors start at 1 here,
    // which is why place 0 must stay empty.
    const MachineRules& rules = KestrinEngineProfile().machine;
    ShingleSelectorDescriptor selectors("", &db.Files(), rules.shingleSelectors, rules.firstShingleSelector);
    for (int s : {1, 2, 9}) {
        const DbView record = selectors.GetShingler(s);
        ASSERT_EQ(record.Size(), 24u) << "cut to the record's own bytes";
        EXPECT_EQ(record.U32(0), static_cast<std::uint32_t>(s));
    }
    EXPECT_TRUE(selectors.GetShingler(0).Empty()) << "place 0 stays empty";
    EXPECT_TRUE(selectors.GetShingler(3).Empty());
    EXPECT_FALSE(checks.Fired("Res type string too long"));
}

// A failed Select still leaves a cursor on the files, in the not-found state. Descriptors built
// over it must come out invalid or empty.
TEST(ResourcesByName, WithoutAChosenModeNothingIsReadAndNothingBreaks) {
    KestrinModeDb db(ModeTables);
    EXPECT_FALSE(db.Select(4242)) << "no entry carries that key";
    ASSERT_TRUE(db.Files().HasResourceCursor());
    EXPECT_FALSE(db.Files().ResourceCursor().Found());
    PMSD pmsd("", &db.Files());
    EXPECT_FALSE(pmsd.IsValid());
    PMM pmm("", &db.Files(), KestrinEngineProfile().machine);
    EXPECT_FALSE(pmm.HasRecord(7));
    ShingleSelectorDescriptor selectors("", &db.Files(), 10, 1);
    EXPECT_TRUE(selectors.GetShingler(1).Empty());
}

// The two profiles differ in slot count and first selector, 57 and 1 against 59 and 0, so code
// that sizes or walks these tables has to take the limits from the profile it is given.
TEST(ResourcesByName, KestrinMachineRulesAreItsOwn) {
    const MachineRules& k = KestrinEngineProfile().machine;
    EXPECT_EQ(k.transitionSlots, 57);
    EXPECT_EQ(k.elementParamWords, 26);
    EXPECT_EQ(k.selectorNone, 10);
    EXPECT_EQ(k.shingleSelectors, 10);
    EXPECT_EQ(k.firstShingleSelector, 1);
    EXPECT_EQ(k.emptyElementType, 21);
    EXPECT_EQ(k.conditionTypes, 10);
    const MachineRules& o = OrvelEngineProfile().machine;
    EXPECT_EQ(o.transitionSlots, 59) << "the other modules keep theirs";
    EXPECT_EQ(o.firstShingleSelector, 0);
}

}  // namespace
