// Computed print modes in the database source: the records they write, and
// every description the engine could not print refused at build time with
// the reason, on the heads of the database they are written into.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "SourceEdits.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

// Reads the whole heads file on each call, so the modes are built against the pens of model 2 as
// they stand in the source tree. A file that does not open gives an empty string here and no
// error.
std::string ModelTwoHeads() {
    std::ifstream in(std::string(ZEMVI_ORVEL_DB_DIR) + "/heads-model-2.db");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Black one bit at level 3 and colour two bits, 600 dpi data fired at 1200 on
// the 1200-npi heads of model 2, in 2 passes on machine 3.
const char* const kMode = R"(
module orvel
entry 0 common common common common common common
subtable u
  uber
    data 600 600
    bits 1 2
    machine 3
    planeset 0 0 1 2
    plane 0 nozzles 1200 passes 2 levels 3 speeds 20
    plane 1 nozzles 1200 passes 2 levels 2 3 speeds 20 24 slow 10
    plane 2 nozzles 1200 passes 2 levels 3 speeds 20
  end
end
entry 1 none none common common common u
)";

// Parses the heads and the mode text as one database. The name "mode.db" given here is what the
// refusals are later searched for, so the two must stay the same. Errors from parsing and from
// building both pass straight to the caller, and a test need not care which of the two stages
// refused.
dbwrite::BuiltDatabase Build(const std::string& mode) {
    return dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource({{"heads.db", ModelTwoHeads()}, {"mode.db", mode}}));
}

using source_edits::Le;
using source_edits::Replaced;

TEST(UberSource, WritesTheRecordLayouts) {
    // The inner edit adds two lines below the machine line, and the outer one fills in the
    // optional words of plane 1. The mode in kMode leaves these out, so without the edits their
    // fields would only show defaults. The pen mask 0xE has bits 1, 2 and 3 set, which names slots
    // 1 to 3.
    const std::string text = Replaced(Replaced(kMode, "machine 3", "machine 3\n    flags depletion overload-side\n    minadvance 8"),
                                      "plane 1 nozzles 1200", "plane 1 pens 0xE direction 2 nozzles 1200 overlap 4 stagger 2 sine 6 margin 2");
    const dbwrite::BuiltDatabase db = Build(text);
    // Record 1 of the subtable is the general one and the planes follow in order, so plane p is
    // record p + 2: plane 0 is record 2, plane 1 is record 3 and plane 2 is record 4.
    const dbwrite::PlacedRecord& general = db.RecordOf("u", 1);
    // The size is asserted, not just expected, because the reads below go by raw offset into the
    // whole database. With a shorter record they would compare bytes of whatever comes next.
    ASSERT_EQ(general.size, 24u);
    const auto& b = db.bytes;
    const std::size_t g = general.offset;
    EXPECT_EQ(Le(b, g + 0, 2), 600u);
    // The source names only two resolutions, yet the fourth 16-bit field is filled too: colour
    // takes the black figures unless the data line carries four numbers, as the first refused case
    // below does.
    EXPECT_EQ(Le(b, g + 6, 2), 600u);
    EXPECT_EQ(Le(b, g + 8, 1), 1u);
    EXPECT_EQ(Le(b, g + 9, 1), 2u);
    EXPECT_EQ(Le(b, g + 10, 1), 3u);
    EXPECT_EQ(Le(b, g + 11, 1), 100u);
    EXPECT_EQ(Le(b, g + 12, 4), 0x7u);  // planes 0, 1 and 2 in set 0
    // The two words of the flags line share one byte, 8 + 4 = 12. A flag that was dropped, or that
    // overwrote the other, would leave 8 or 4 alone.
    EXPECT_EQ(Le(b, g + 16, 1), 8u | 4u);
    EXPECT_EQ(Le(b, g + 18, 2), 1200u);
    EXPECT_EQ(Le(b, g + 20, 2), 8u);

    const dbwrite::PlacedRecord& colour = db.RecordOf("u", 3);
    // Plane 1 is the one read in full, since it has two levels, two speeds and a slow speed, while
    // the black planes have a single level and speed.
    ASSERT_EQ(colour.size, 48u);
    const std::size_t c = colour.offset;
    EXPECT_EQ(Le(b, c + 0, 4), 0xEu);
    EXPECT_EQ(Le(b, c + 4, 4), 2u);
    EXPECT_EQ(Le(b, c + 8, 2), 1200u);
    EXPECT_EQ(Le(b, c + 14, 2), 4u);
    EXPECT_EQ(Le(b, c + 16, 2), 2u);
    EXPECT_EQ(Le(b, c + 18, 2), 6u);
    EXPECT_EQ(Le(b, c + 22, 2), 2u);
    EXPECT_EQ(Le(b, c + 30, 1), 100u);
    EXPECT_EQ(Le(b, c + 32, 4), 0x0302u);  // levels 2 3, the rest 0
    // Lists are stored one byte an entry with the first entry lowest. Speeds 20 and 24 are 0x14
    // and 0x18, so a little-endian read of four bytes gives 0x1814, and the two unused entries
    // stay 0.
    EXPECT_EQ(Le(b, c + 40, 4), 0x1814u);  // speeds 20 24
    // Four single bytes are checked in one read. From the lowest offset up they are 2, 1, 10 and
    // 2. The source names no sub-sweeps for this plane, so the 1 is the default.
    EXPECT_EQ(Le(b, c + 44, 4), 0x020A0102u);  // 2 passes, 1 sub-sweep, slow 10, 2 levels
    // Black sides declare slot 0, colour sides slots 1..27 unless told.
    EXPECT_EQ(Le(b, db.RecordOf("u", 2).offset, 4), 1u);
    // Plane 2 is a black side although it comes after the colour plane, so its default mask is
    // slot 0 again and not the colour slots.
    EXPECT_EQ(Le(b, db.RecordOf("u", 4).offset, 4), 1u);
    // One general record and three planes make four, so asking for a fifth must throw. This also
    // shows that no record is written for a plane the source does not describe.
    EXPECT_THROW(db.RecordOf("u", 5), std::out_of_range);
}

// Each case makes one edit to a mode that builds, so a refusal can be put down to that edit. The
// expected text carries the numbers of the rule, which catches a refusal made for another reason.
TEST(UberSource, RefusesWhatTheEngineCouldNotPrint) {
    // One edit and its outcome: the text to find in kMode, what takes its place, and a part of the
    // expected refusal. An empty message means the edited mode must build.
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    // Several cases sit just past a limit worked out from other lines. Data at 600 fired at 1200
    // gives an expansion of 2, so 2 passes x 2 firings allow drop level 3. Data at 1200 leaves 2 x
    // 1 = 2, and the same level 3 is refused. A 1-bit pixel has one inked value and so takes one
    // level, a 2-bit pixel up to three. Margin 500 and overlap 60 already come to 560, more than
    // the 512 nozzles of the pen. Changing a number in kMode can therefore move the outcome of
    // cases that do not mention it.
    const Case cases[] = {
        {"data 600 600", "data 600 600 600 1200", "black data 600 x 600 and colour data 600 x 1200 differ"},
        {"data 600 600", "data 600 500", "data resolution 600 x 500: the vertical one must divide 2400"},
        {"data 600 600", "data 2400 2400", "data vertical resolution 2400 does not divide the native 1200"},
        {"machine 3", "machine 3\n    units 1000", "units 1000 do not divide 2400"},
        {"bits 1 2", "bits 4 2", "black bit depth 4 is not 1, 2 or 3"},
        {"bits 1 2", "bits 1 0", "colour bit depth 0 is not 1, 2 or 3"},
        {"machine 3", "machine 2", "state machine 2: computed modes run on machines 1, 3 and 4"},
        {"machine 3", "machine 5", "state machine 5: computed modes run on machines 1, 3 and 4"},
        {"planeset 0 0 1 2", "planeset 0 0 1 2\n    planeset 1 2", "plane 2 is in two plane sets"},
        {"planeset 0 0 1 2", "planeset 0 0 1", "plane 2 is described but in no plane set"},
        {"    plane 2 nozzles 1200 passes 2 levels 3 speeds 20\n", "",
         "planes 1 and 2 are the colour and black sides of one group: describe both or neither"},
        {"machine 3", "machine 1", "machine 1 prints black in its smart-pass group: it needs plane 3"},
        {"plane 0 nozzles", "plane 0 pens 3 nozzles", "plane 0: pen mask 0x3 of a black side must be 1 (slot 0)"},
        {"plane 1 nozzles", "plane 1 pens 0x1F nozzles", "plane 1: pen mask 0x1F must name colour slots 1..27 only"},
        {"plane 1 nozzles", "plane 1 pens 0x1000000E nozzles", "plane 1: pen mask 0x1000000E must name colour slots 1..27 only"},
        {"plane 0 nozzles", "plane 0 direction 4 nozzles", "plane 0: direction 4 is not 1, 2 or 3"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 0", "plane 0: no passes"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 subsweeps 3", "plane 0: 3 sub-sweeps (1 or 2)"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 3 subsweeps 2 subadvance 8",
         "plane 0: 3 passes do not split into 2 sub-sweeps"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 subsweeps 2",
         "plane 0: a sub-sweep advance goes with 2 sub-sweeps, and only with them"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 overload 80",
         "plane 0: an overload other than 100 needs 2 passes in 2 sub-sweeps"},
        {"plane 1 nozzles 1200 passes 2", "plane 1 nozzles 1200 passes 4 overload 80",
         "plane 1: an overload other than 100 needs 2 passes"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 overload 201", "plane 0: overload 201 above 200"},
        {"plane 0 nozzles 1200 passes 2 levels 3", "plane 0 nozzles 1200 passes 2 levels 2 3",
         "plane 0: 2 drop levels; a 1-bit pixel takes 1 to 1"},
        {"levels 2 3 speeds", "levels 3 2 speeds", "plane 1: drop levels must rise strictly from 1 up"},
        {"plane 0 nozzles 1200 passes 2 levels 3 speeds 20", "plane 0 nozzles 1200 passes 2 levels 3 speeds 90",
         "plane 0: speed 90 is not below 90"},
        {"plane 0 nozzles 1200 passes 2 levels 3 speeds 20", "plane 0 nozzles 1200 passes 2 levels 3 speeds 0",
         "plane 0: 1 to 4 speeds, the first not 0"},
        {"plane 0 nozzles 1200", "plane 0 maskwidth 48 nozzles 1200",
         "plane 0: mask width 48 is not 0 or a multiple of 32 up to 256"},
        {"plane 0 nozzles 1200", "plane 0 maskwidth 288 nozzles 1200",
         "plane 0: mask width 288 is not 0 or a multiple of 32 up to 256"},
        {"plane 0 nozzles 1200", "plane 0 nozzles 300", "plane 0: nozzle resolution 300 is below the data's 600"},
        {"data 600 600", "data 450 600", "plane 0: firing at 1200 dpi over data at 450 is not an expansion of 1, 2 or 4"},
        {"plane 0 nozzles 1200", "plane 0 nozzles 900", "plane 0: it fires at 900 dpi, which no print element takes"},
        {"plane 0 nozzles 1200 passes 2 levels 3", "plane 0 nozzles 1200 passes 2 levels 2",
         "plane 0: every drop level is a multiple of the vertical expansion 2"},
        {"plane 1 nozzles 1200 passes 2 levels 2 3", "plane 1 nozzles 1200 passes 2 levels 1 2 3 4",
         "plane 1: 4 drop levels; a 2-bit pixel takes 1 to 3"},
        {"bits 1 2", "bits 1 3", ""},  // three levels of three bits are fine
        {"plane 1 nozzles 1200 passes 2 levels 2 3", "plane 1 nozzles 1200 passes 2 levels 2 3 9",
         "plane 1: drop level 9 needs more than 4 mask passes x 2 firings"},
        {"data 600 600", "data 1200 1200", "plane 0: drop level 3 needs more than 2 mask passes x 1 firings"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 fulltaper subsweeps 2 subadvance 8",
         "plane 0: a full taper needs more than one pass a sub-sweep"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 swath 600",
         "plane 0: swath 600 longer than the pen (512)"},
        {"plane 0 nozzles 1200 passes 2", "plane 0 nozzles 1200 passes 2 margin 500 overlap 60",
         "plane 0: margins, overlap, sine, stagger and sub-sweep advance leave no nozzles to advance with"},
        {"plane 1 nozzles 1200 passes 2", "plane 1 nozzles 1200 passes 6", "planes 1 and 2: colour passes must be the black ones or twice them"},
        {"plane 1 nozzles 1200 passes 2", "plane 1 nozzles 1200 passes 4 subsweeps 2 subadvance 8",
         ""},  // colour 4 passes in 2 sub-sweeps over black 2 in 1
        {"plane 2 nozzles 1200 passes 2", "plane 2 nozzles 1200 passes 2 subsweeps 2 subadvance 8",
         "planes 1 and 2: black in 2 sub-sweeps needs colour in them too"},
        {"plane 1 nozzles 1200 passes 2 levels 2 3 speeds 20 24 slow 10\n    plane 2 nozzles 1200 passes 2",
         "plane 1 nozzles 1200 passes 4 levels 2 3 speeds 20 24 slow 10\n    plane 2 nozzles 1200 passes 2 subsweeps 2 subadvance 8",
         "planes 1 and 2: black in 2 sub-sweeps needs colour in them too"},
        {"plane 1 nozzles 1200 passes 2", "plane 1 nozzles 1200 passes 2 subsweeps 2 subadvance 8 fulltaper",
         "plane 1: a full taper needs more than one pass a sub-sweep"},
    };
    for (const Case& c : cases) {
        // Names the edit in any failure below, since the loop runs every case through the same few
        // lines.
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Every case starts again from the unedited mode, so edits do not pile up from one case to
        // the next.
        std::string text = kMode;
        // "\n" in a case stands for a line break.
        std::string to = c.to;
        for (std::size_t at = to.find("\\n"); at != std::string::npos; at = to.find("\\n")) {
            to[at] = '\n';
            to.erase(at + 1, 1);
        }
        text = Replaced(text, c.from, to);
        // The accepted modes are near neighbours of refused ones. Colour may take 4 passes in 2
        // sub-sweeps over black in 1, while black in 2 over colour in 1 is refused. They keep a
        // rule from being tightened too far.
        if (*c.message == '\0') {
            EXPECT_NO_THROW(Build(text));
            continue;
        }
        // The exception is caught by hand because its text has to be read. An exception of another
        // type is not caught here and fails the test as a whole.
        try {
            Build(text);
            // Reached only when Build returns, which means that a mode the engine could not print
            // was let through.
            ADD_FAILURE() << "accepted";
        } catch (const dbwrite::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The refusal must point into the mode source, even where the limit it broke comes
            // from the heads. The writer of the mode then knows which file to change.
            EXPECT_NE(std::string(e.what()).find("mode.db:"), std::string::npos) << e.what();
        }
    }
}

TEST(UberSource, RefusesComputedModesOutsideTheDotmapSlotAndOrvel) {
    // The edit leaves u in the last column, where it is accepted, and names it in the third as
    // well. The refusal is therefore due to the extra place alone.
    EXPECT_THROW(Build(Replaced(kMode, "entry 1 none none common common common u", "entry 1 none none u common common u")),
                 dbwrite::SourceError);
    // The machine line has no default: a computed mode that leaves it out is refused.
    EXPECT_THROW(Build(Replaced(kMode, "    machine 3\n", "")), dbwrite::SourceError);
    try {
        // The text replaced is the end of the uber block together with the end of the subtable, so
        // the second plane 0 lands inside the block, after plane 2. Its values differ from the
        // first description, and the message is checked to make sure the repetition is what was
        // refused.
        Build(Replaced(kMode, "  end\nend", "    plane 0 nozzles 600 passes 1 levels 1 speeds 20\n  end\nend"));
        ADD_FAILURE() << "accepted";
    } catch (const dbwrite::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("plane 0 is described twice"), std::string::npos) << e.what();
    }
}

}  // namespace
