/*
 * Checks the database writer at three levels and then the databases built into the modules.
 * Golden-byte cases feed one small pattern to the writer through its C++ interface and as text and
 * demand identical images, a table of bad sources ties each refusal to its message, and a fixture
 * runs the command-line tool in a directory of its own and looks at exit status, stderr and the
 * files left behind. The last group reads the compiled-in images with plain byte arithmetic,
 * through one helper that verifies the container and hands on the entry count and the Features
 * bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dalmor/db/DalmorDatabases.h"
#include "kestrin/db/KestrinDatabases.h"
#include "orvel/db/OrvelDatabases.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dbwrite::SlotRef;

// A small database whose every value differs from its neighbours, so a field
// written one byte off, a record placed at the wrong offset or keys stored out
// of order all change the bytes.
dbwrite::DatabaseSource PatternSource(dbwrite::Module module) {
    dbwrite::DatabaseSource source;
    source.module = module;
    // The module rules are switched off because the pattern breaks them: NameID 0x12345 is 74565,
    // past the 46655 that orvel allows and the 1295 of dalmor, and the records do not have the
    // fixed sizes either.
    source.checks = dbwrite::Checks::LayoutOnly;
    // A dalmor image has no header and so no place for a format value. The four bytes all differ,
    // so a wrong byte order would show.
    if (module != dbwrite::Module::Dalmor) source.formatValue = 0x11223344;
    // References stay valid while the description grows.
    dbwrite::SubTable& common = source.Common();
    dbwrite::SubTable& ms = source.AddSubTable("ms");
    // Key 2 is added before key 1, so the image shows whether the writer keeps the source order or
    // sorts.
    dbwrite::Record& second = ms.Add(2);
    dbwrite::Record& first = ms.Add(1);
    common.Add(1, "features").U16("a", 0xA1A2).U8("b", 0xB1);
    second.U32("c", 0xC1C2C3C4);
    first.I16("d", -2).U8("e", 0x7F);
    source.AddEntryZero();
    source.AddEntry(0x12345, {SlotRef::Table("ms"), SlotRef::None(), SlotRef::Common(), SlotRef::None(),
                              SlotRef::None(), SlotRef::Table("ms")});
    return source;
}

// Mirrors PatternSource, so a change to one needs the same change in the other. The module and
// format lines are left out for the caller to put in front. The value 0x7F appears here as 127, so
// both decimal and hexadecimal numbers are read.
const char* const kPatternText = R"(
subtable common
  record 1 features
    @0 u16 a 0xA1A2
    @2 u8 b 0xB1
  end
end
subtable ms          # keys stored out of order on purpose
  record 2
    u32 c 0xC1C2C3C4
  end
  record 1
    i16 d -2
    u8 e 127
  end
end
entry 0 common common common common common common
entry 0x12345 ms none common none none ms
)";

// Directory entries and tables region shared by both layouts.
Bytes PatternBody() {
    // An absent slot is stored as -1, because offset 0 already means the common sub-table.
    const Bytes none = {0xFF, 0xFF, 0xFF, 0xFF};
    Bytes body;
    auto put = [&](std::initializer_list<std::uint8_t> b) { body.insert(body.end(), b); };
    // A directory entry is a NameID and six slots, 7 x 4 = 28 bytes. Entry 0 is all zero because
    // the common sub-table starts at offset 0 of the tables region.
    put({0, 0, 0, 0}); for (int i = 0; i < 6; ++i) put({0, 0, 0, 0});   // entry 0
    put({0x45, 0x23, 0x01, 0x00});                                       // NameID 0x12345
    // Offset 0x10 is where "ms" begins: the common sub-table before it takes 4 bytes of count, 8
    // for its one pair and 4 for the padded record, 16 in all.
    put({0x10, 0, 0, 0}); body.insert(body.end(), none.begin(), none.end());
    put({0, 0, 0, 0}); body.insert(body.end(), none.begin(), none.end());
    body.insert(body.end(), none.begin(), none.end()); put({0x10, 0, 0, 0});
    // common sub-table at 0: one element, record at 12, padded to 4
    put({1, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0xA2, 0xA1, 0xB1, 0});
    // "ms" at 16: key 2 at 20, key 1 at 24
    put({2, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 24, 0, 0, 0});
    // Record 2 fills four bytes. Record 1 has three, -2 as FE FF and then 7F, and gets one byte of
    // padding.
    put({0xC4, 0xC3, 0xC2, 0xC1, 0xFE, 0xFF, 0x7F, 0});
    return body;
}

TEST(DatabaseWriter, HeaderLayoutGoldenBytes) {
    // Magic, format value, entry count 2 and entry size 28, with the numbers little-endian.
    Bytes expected = {'T', 'D', 'N', 'G', 0x44, 0x33, 0x22, 0x11, 2, 0, 28, 0};
    const Bytes body = PatternBody();
    expected.insert(expected.end(), body.begin(), body.end());

    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(PatternSource(dbwrite::Module::Orvel));
    EXPECT_EQ(built.bytes, expected);
    EXPECT_EQ(built.tablesStart, 12u + 2 * 28);
    EXPECT_EQ(built.SubTableOffset("ms"), 16u);
    // Offsets in the result count from the start of the image, here 68 + 16 + 24 = 108, while
    // those stored in the image count from the sub-table.
    EXPECT_EQ(built.RecordOf("ms", 1).offset, built.tablesStart + 16 + 24);
    // The size leaves out the padding: 2 + 1 bytes, though four are stored.
    EXPECT_EQ(built.RecordOf("ms", 1).size, 3u);
    EXPECT_EQ(built.RecordOf("common", 1).offset, built.tablesStart + 12);
}

TEST(DatabaseWriter, HeaderlessLayoutGoldenBytes) {
    // The head is just the entry count and entry size. The tables start moves from 68 to 60, but
    // the body stays the same because its offsets do not depend on the head.
    Bytes expected = {2, 0, 28, 0};
    const Bytes body = PatternBody();
    expected.insert(expected.end(), body.begin(), body.end());

    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(PatternSource(dbwrite::Module::Dalmor));
    EXPECT_EQ(built.bytes, expected);
    EXPECT_EQ(built.tablesStart, 4u + 2 * 28);
}

TEST(DatabaseWriter, TextDescribesTheSameBytes) {
    for (const auto& [module, word] : {std::pair{dbwrite::Module::Orvel, "orvel"}, {dbwrite::Module::Dalmor, "dalmor"}}) {
        std::string text = std::string("module ") + word + "\n" + kPatternText;
        // The format line goes before the module line, so the parser has to accept it while the
        // module is still unknown.
        if (module == dbwrite::Module::Orvel) text = "format 0x11223344\n" + text;
        dbwrite::DatabaseSource parsed = dbwrite::ParseDatabaseSource({{"pattern.db", text}});
        // Set between parsing and building, because the text has no such setting here and the full
        // checks would refuse the pattern's NameID.
        parsed.checks = dbwrite::Checks::LayoutOnly;
        EXPECT_EQ(dbwrite::BuildDatabase(parsed).bytes, dbwrite::BuildDatabase(PatternSource(module)).bytes) << word;
    }
}

// A valid dalmor database of seven lines; cases add their lines from line 8.
const char* const kDalmorBase =
    "module dalmor\n"
    "subtable common\n"
    "  record 1 FeaturesRecord\n"
    "    u16 Data 1200 1200 1200 300 300 2 1 1\n"
    "  end\n"
    "end\n"
    "entry 0 common common common common common common\n";

std::string Features(const char* module, int size) {
    return std::string("module ") + module + "\nsubtable common\nrecord 1\nzero Data " + std::to_string(size) +
           "\nend\nend\nentry 0 common common common common common common\n";
}

// A kestrin Features record with one black plane of one pen.
std::string KestrinFeatures(int native, int npi) {
    // The fields add up to the 212 bytes a kestrin Features record must have: 4 for Native, 8 for
    // Plane0, 4 for Id, 24 for Pens and 172 for Rest. Changing one means adjusting Rest, or the
    // size check would refuse the record before its values are judged.
    return "module kestrin\nsubtable common\nrecord 1\nu16 Native " + std::to_string(native) + " " +
           std::to_string(native) + "\nu16 Plane0 " + std::to_string(npi) +
           " 1 0 1\nu8 Id 0 0 0 0\nu32 Pens 0 0 0 0 0 0\nzero Rest 172\nend\nend\n"
           "entry 0 common common common common common common\n";
}

struct BadSource {
    // Names the case in a failure message, since all cases share one test.
    const char* what;
    std::string text;
    // A part of the expected text; a case may leave out the file and line.
    const char* message;
};

TEST(DatabaseWriter, RefusesBadSourcesWithTheirLine) {
    const std::string base = kDalmorBase;
    const std::string ms = "subtable ms\nrecord 1\nzero MediaSpeed 100\nend\nend\n";  // lines 8..12
    const BadSource cases[] = {
        {"unknown statement", base + "bogus 1\n", "x.db:8: unknown statement 'bogus'"},
        {"no module", "subtable common\nend\n", "names no module"},
        {"unknown module", "module hawk\n", "x.db:1: unknown module 'hawk'"},
        {"module twice", base + "module orvel\n", "x.db:8: the module is named twice"},
        {"format twice", "format 1\nformat 2\n", "x.db:2: the format value is given twice"},
        {"directory size twice", "entries 3\nentries 3\n", "x.db:2: the directory size is given twice"},
        {"value too wide", base + "subtable t\nrecord 1\nu8 v 256\nend\nend\n", "x.db:10: sub-table 't' record 1 field 'v': 256 does not fit u8"},
        {"negative unsigned", base + "subtable t\nrecord 1\nu16 v -1\nend\nend\n", "x.db:10: sub-table 't' record 1 field 'v': -1 does not fit u16"},
        {"signed range", base + "subtable t\nrecord 1\ni16 v 32768\nend\nend\n", "32768 does not fit i16"},
        {"not a number", base + "subtable t\nrecord 1\nu16 v 12abc\n", "x.db:10: '12abc' is not a number"},
        {"too large a number", base + "subtable t\nrecord 1\nu32 v 0x100000000\n", "x.db:10: '0x100000000' is not a number"},
        {"field off its offset", base + "subtable t\nrecord 1\nu16 a 1\n@4 u16 b 2\nend\nend\n",
         "x.db:11: sub-table 't' record 1 field 'b' lands at byte 2, not at byte 4"},
        {"unknown field type", base + "subtable t\nrecord 1\nu24 v 1\n", "x.db:10: unknown field type 'u24'"},
        {"field without value", base + "subtable t\nrecord 1\nu16 v\n", "x.db:10: expected: [@OFFSET] u16 NAME VALUE..."},
        {"zero of nothing", base + "subtable t\nrecord 1\nzero v 0\n", "x.db:10: a zero field holds 1 to 1048576 bytes"},
        {"not a record", base + "subtable t\nentry 1 none none none none none none\n", "x.db:9: a sub-table holds only 'record KEY [label]' blocks"},
        {"alias of nothing", base + "subtable pm\nalias 2 3\nend\nentry 1 none none pm none none none\n",
         "x.db:9: sub-table 'pm' key 2 shares record 3, which the sub-table does not hold"},
        {"alias of an alias", base + "subtable pm\nrecord 1\nzero a 36\nend\nalias 2 1\nalias 3 2\nend\nentry 1 none none pm none none none\n",
         "x.db:13: sub-table 'pm' key 3 shares record 2, which the sub-table does not hold"},
        {"alias of the wrong size", base + "subtable pm\nrecord 3\nzero a 8\nend\nalias 1 3\nend\nentry 1 none none pm none none none\n",
         "x.db:12: sub-table 'pm' record 1: a PMSpec record of dalmor is 36 bytes, this one 8"},
        {"record not closed", base + "subtable t\nrecord 1\nu8 v 1\n", "x.db:9: record 1 is not closed by 'end'"},
        {"sub-table not closed", base + "subtable t\n", "x.db:8: sub-table 't' is not closed by 'end'"},
        {"end outside", base + "end\n", "x.db:8: 'end' outside a sub-table"},
        {"entry arity", base + "entry 1 none none\n", "x.db:8: expected: entry NAMEID SLOT0 .. SLOT5"},
        {"empty record", base + "subtable ms\nrecord 1\nend\nend\nentry 1 ms none none none none none\n", "x.db:9: sub-table 'ms' record 1 is empty"},
        {"key twice", base + ms + "entry 1 ms none none none none none\n" + "subtable q\nrecord 1\nu8 a 1\nend\nrecord 1\nu8 a 2\nend\nend\n",
         "x.db:18: sub-table 'q' holds key 1 twice"},
        {"key past 16 bits", base + "subtable q\nrecord 65536\nu8 a 1\nend\nend\nentry 1 none none none none none q\n",
         "x.db:9: sub-table 'q' key 65536 can never be found: keys are searched as 16 bits"},
        {"key the slot does not take", base + "subtable pm\nrecord 2\nu8 a 1\nend\nend\nentry 1 none none pm none none none\n",
         "x.db:9: sub-table 'pm' in slot 2 (PMSpec): key 2 is not allowed there in dalmor (keys 1, 3)"},
        {"record of fixed size", base + "subtable ms\nrecord 1\nu32 a 1\nend\nend\nentry 1 ms none none none none none\n",
         "x.db:9: sub-table 'ms' record 1: a MediaSpeedRecord of dalmor is 100 bytes, this one 4"},
        {"unknown sub-table", base + "entry 1 ms none none none none none\n", "x.db:8: no sub-table 'ms'"},
        {"unused sub-table", base + ms, "x.db:8: sub-table 'ms' is used by no directory entry"},
        {"sub-table twice", base + ms + ms + "entry 1 ms none none none none none\n", "x.db:13: sub-table 'ms' is defined twice"},
        {"entry 0 not first", std::string("module dalmor\nsubtable common\nrecord 1\nzero D 16\nend\nend\n") +
                                  "entry 1 common none none none none none\nentry 0 common common common common common common\n",
         "x.db:7: the first directory entry must be entry 0"},
        {"entry 0 with a slot elsewhere", base.substr(0, base.rfind("entry")) + ms + "entry 0 ms common common common common common\n",
         "x.db:12: the first directory entry must be entry 0"},
        {"NameID past the range", base + "entry 1296 none none none none none none\n", "x.db:8: NameID 1296 is outside 1..1295 of dalmor"},
        {"NameID 0 again", base + "entry 0 none none none none none none\n", "x.db:8: NameID 0 is outside 1..1295"},
        {"NameID twice", base + "entry 5 none none none none none none\nentry 5 none none none none none none\n",
         "x.db:9: NameID 5 has two directory entries"},
        {"directory too small", "entries 1\n" + base + "entry 5 none none none none none none\n",
         "x.db:9: the directory holds 1 entries, the source gives 2"},
        {"no common sub-table", "module dalmor\nentry 0 common common common common common common\n",
         "x.db:2: the directory uses the common sub-table, but there is none"},
        {"common with two records", "module dalmor\nsubtable common\nrecord 1\nzero D 16\nend\nrecord 2\nu8 a 1\nend\nend\n"
                                    "entry 0 common common common common common common\n",
         "x.db:2: the common sub-table holds exactly one record, key 1"},
        {"orvel Features size", Features("orvel", 212), "x.db:3: the FeaturesRecord of orvel is 392 bytes, this one 212"},
        {"kestrin Features size", Features("kestrin", 392), "the FeaturesRecord of kestrin is 212 bytes, this one 392"},
        {"orvel NameID range", Features("orvel", 392) + "entry 46656 none none none none none none\n", "x.db:8: NameID 46656 is outside 1..46655 of orvel"},
        {"kestrin Dotmap", Features("kestrin", 212) + "subtable d\nrecord 1\nu8 a 1\nend\nend\nentry 7 none none none none none d\n",
         "key 1 is not allowed there in kestrin (keys none)"},
        {"format without header", "format 5\n" + base, "a dalmor database has no header and so no format value"},
        {"MediaSpeed on the common sub-table", base + "entry 9 common none none none none common\n",
         "x.db:8: NameID 9: slot 0 (MediaSpeed) cannot be 'common' in dalmor: it would read the Features record there"},
        {"kestrin PMSpec on the common sub-table", Features("kestrin", 212) + "entry 7 none none common none none common\n",
         "x.db:8: NameID 7: slot 2 (PMSpec) cannot be 'common' in kestrin"},
        {"orvel Dotmap on the common sub-table", Features("orvel", 392) + "entry 7 none none common common common common\n",
         "x.db:8: NameID 7: slot 5 (Dotmap) cannot be 'common' in orvel"},
        {"too many entries", "entries 40000\n" + Features("orvel", 392), "the directory holds 40000 entries, at most 32767"},
        // What the modules' own check refuses, the writer refuses too.
        {"zero Features", Features("dalmor", 16), "dalmor would refuse this database: the common entry holds no usable Features record"},
        {"kestrin native resolution 1234", KestrinFeatures(1234, 600),
         "kestrin would refuse this database: native resolutions 1234 x 1234 are not 1200 or 2400"},
        {"kestrin nozzle pitch 0", KestrinFeatures(1200, 4800),
         "kestrin would refuse this database: Features plane 0: 4800 nozzles per inch do not divide the native 1200"},
    };
    for (const BadSource& bad : cases) {
        try {
            // A refusal may come from the parser or from the builder, so both calls sit in the
            // same try block.
            dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource({{"x.db", bad.text}}));
            // Reached only when nothing was thrown. It records a failure without ending the test,
            // so the remaining cases still run.
            ADD_FAILURE() << bad.what << ": accepted";
        } catch (const dbwrite::SourceError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << bad.what << ": got \"" << error.what() << "\"";
        }
    }
}

TEST(DatabaseWriter, CppDescriptionErrorsNameTheField) {
    dbwrite::DatabaseSource source;
    source.module = dbwrite::Module::Dalmor;
    // The value 70000 is past the u16 limit of 65535. Describing it must not throw; the refusal is
    // expected from BuildDatabase below.
    source.Common().Add(1, "FeaturesRecord").U16("NativeHorizontalResolution", 1200).U16("Npi", 70000);
    source.AddEntryZero();
    EXPECT_THROW(
        {
            try {
                dbwrite::BuildDatabase(source);
            } catch (const dbwrite::SourceError& error) {
                // A source described in C++ has no file or line, so the message starts at the
                // sub-table and adds the record's label. The whole text is compared here, not a
                // part.
                EXPECT_STREQ(error.what(), "sub-table 'common' record 1 (FeaturesRecord) field 'Npi': 70000 does not fit u16");
                // Rethrown so that EXPECT_THROW sees the exception; swallowed here, it would count
                // as nothing thrown.
                throw;
            }
        },
        dbwrite::SourceError);
}

// Fixtures for reader edge cases may break the rules the modules rely on,
// as long as the layout itself holds.
TEST(DatabaseWriter, LayoutOnlyKeepsDuplicateAndWideKeysInOrder) {
    dbwrite::DatabaseSource source;
    source.checks = dbwrite::Checks::LayoutOnly;
    // In its low 16 bits this key equals 1, the key of the next two records. The image must keep
    // all 32 bits and must not merge the three.
    source.Common().Add(0x10001).U8("wide", 1);
    source.Common().Add(1).U8("first", 2);
    source.Common().Add(1).U8("second", 3);
    source.AddEntryZero();
    source.AddEntry(0x10000, {});
    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(source);
    // The common sub-table is the only one, so it runs from the start of the tables region to the
    // end of the image.
    const Bytes common(built.bytes.begin() + static_cast<std::ptrdiff_t>(built.tablesStart), built.bytes.end());
    // The count and three pairs end at 4 + 3 x 8 = 28, the offset of the first record. Each
    // one-byte record is padded to four, which puts the others at 32 and 36. Both pairs with key 1
    // are there, in source order.
    const Bytes expected = {3, 0, 0, 0, 1, 0, 1, 0, 28, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 36, 0, 0, 0,
                            1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(common, expected);
}

// Two keys may share one record; the shared record is stored once, wherever
// the alias stands.
TEST(DatabaseWriter, AliasesPointAtTheRecordTheyShare) {
    // The alias stands before the record it names, so its offset cannot be known when its line is
    // read.
    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabaseFromText(std::string(kDalmorBase) +
                                                                        "subtable sh\n"
                                                                        "alias 2 3\n"
                                                                        "record 3\n"
                                                                        "u16 Row 0xBEEF\n"
                                                                        "end\n"
                                                                        "record 1\n"
                                                                        "zero Shingler 36\n"
                                                                        "end\n"
                                                                        "end\n"
                                                                        "entry 1 none none none sh none none\n",
                                                                        "alias.db");
    const std::size_t table = built.tablesStart + built.SubTableOffset("sh");
    // Covers the count, the three pairs and the padded two-byte record, 32 bytes in all. Record 1
    // behind them is covered by the total size below.
    const Bytes head(built.bytes.begin() + static_cast<std::ptrdiff_t>(table),
                     built.bytes.begin() + static_cast<std::ptrdiff_t>(table + 4 + 3 * 8 + 4));
    // Keys 2 and 3 both carry offset 28; key 1 follows at 32, after two bytes of data and two of
    // padding.
    const Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0, 28, 0, 0, 0, 3, 0, 0, 0, 28, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0,
                            0xEF, 0xBE, 0, 0};
    EXPECT_EQ(head, expected);
    EXPECT_EQ(built.RecordOf("sh", 2).offset, built.RecordOf("sh", 3).offset);
    // An alias reports the size of the record it shares, again without padding.
    EXPECT_EQ(built.RecordOf("sh", 2).size, 2u);
    // A second copy of the shared record would add four bytes to this total.
    EXPECT_EQ(built.bytes.size(), table + 4 + 3 * 8 + 4 + 36);
}

// ---- The command-line tool ----

class DatabaseWriterTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("zemvi-dbwrite-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier process with the same id would upset the checks that list the
        // directory.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // GoogleTest calls this after a failed assertion too, so the directory is removed either way.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& leaf) const { return (dir_ / leaf).string(); }

    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the tool starts.
    void WriteText(const std::string& leaf, const std::string& text) const { std::ofstream(Path(leaf)) << text; }

    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error.
    std::string ReadText(const std::string& leaf) const {
        std::ifstream in(Path(leaf), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Exit status of the tool; its stderr goes to "stderr.txt".
    int Run(const std::string& arguments) const {
        // The arguments reach the shell as given, so callers quote their own paths. Each run
        // replaces stderr.txt, so a message read afterwards belongs to the latest run.
        const std::string command = std::string("'") + ZEMVI_DBWRITE_TOOL + "' " + arguments + " 2>'" + Path("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        // A result of -1 means the tool did not exit normally, for instance because a signal ended
        // it; no case expects that value.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Sorted because directory iteration has no defined order and callers compare whole lists.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};

TEST_F(DatabaseWriterTool, WritesTheBytesAndTheirCppFileFromSeveralSources) {
    const std::string text = kDalmorBase;
    // The cut falls before the directory entry, so neither file is a whole database: the first
    // holds the module and the common sub-table, the second only the entry that refers to it.
    const std::size_t split = text.find("entry");
    WriteText("heads.db", text.substr(0, split));
    WriteText("modes.db", text.substr(split));
    // The checks below read the output files, so a failed run ends the test here and shows the
    // tool's stderr.
    ASSERT_EQ(Run("--bin '" + Path("out.bin") + "' --cpp '" + Path("out.cpp") + "' --symbol kTest '" +
                  Path("heads.db") + "' '" + Path("modes.db") + "'"), 0) << ReadText("stderr.txt");

    // The unsplit text, built in this process, is the reference: splitting the source must not
    // change a byte.
    const Bytes expected = dbwrite::BuildDatabaseFromText(text).bytes;
    const std::string bin = ReadText("out.bin");
    EXPECT_EQ(Bytes(bin.begin(), bin.end()), expected);
    const std::string cpp = ReadText("out.cpp");
    // The declared array size must agree with the image, and the 4-byte alignment is part of the
    // expected declaration.
    EXPECT_NE(cpp.find("alignas(4) const std::uint8_t kTest[" + std::to_string(expected.size()) + "]"), std::string::npos);
    EXPECT_NE(cpp.find("0x01, 0x00, 0x1c, 0x00,"), std::string::npos);  // one entry of 28 bytes
    // A full listing also shows that the tool left no temporary file behind.
    EXPECT_EQ(Files(), (std::vector<std::string>{"heads.db", "modes.db", "out.bin", "out.cpp", "stderr.txt"}));
}

TEST_F(DatabaseWriterTool, FailsWithoutLeavingOutput) {
    WriteText("good.db", kDalmorBase);
    WriteText("bad.db", std::string(kDalmorBase) + "entry 1 nowhere none none none none none\n");
    // Both paths are writable, so the cases that use this prefix fail because of their source or
    // symbol, not their outputs.
    const std::string outputs = "--bin '" + Path("out.bin") + "' --cpp '" + Path("out.cpp") + "' ";
    struct Case {
        const char* what;
        std::string arguments;
        int status;
        const char* message;
    };
    // Status 1 is for a run that fails on its sources, symbol or outputs, 2 for a command line
    // that cannot be used. In the case with the second output unwritable, out.bin has a good path
    // but must still be absent afterwards.
    const Case cases[] = {
        {"refused source", outputs + "--symbol kTest '" + Path("bad.db") + "'", 1, "bad.db:8: no sub-table 'nowhere'"},
        {"missing source", outputs + "--symbol kTest '" + Path("absent.db") + "'", 1, "cannot read"},
        {"bad symbol", outputs + "--symbol 9lives '" + Path("good.db") + "'", 1, "'9lives' is not a C++ name"},
        {"unwritable output", "--bin '" + Path("no/such/dir/out.bin") + "' '" + Path("good.db") + "'", 1, "cannot write"},
        {"second output unwritable", "--bin '" + Path("out.bin") + "' --cpp '" + Path("no/such/dir/out.cpp") +
                                         "' --symbol kTest '" + Path("good.db") + "'", 1, "cannot write"},
        {"no output asked", "'" + Path("good.db") + "'", 2, "usage"},
        {"cpp without symbol", "--cpp '" + Path("out.cpp") + "' '" + Path("good.db") + "'", 2, "usage"},
        {"unknown option", "--fast '" + Path("good.db") + "'", 2, "bad argument '--fast'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.status) << c.what;
        EXPECT_NE(ReadText("stderr.txt").find(c.message), std::string::npos) << c.what << ": " << ReadText("stderr.txt");
        // The cases share one directory, so after each of them it must hold just the two sources
        // and the captured stderr.
        EXPECT_EQ(Files(), (std::vector<std::string>{"bad.db", "good.db", "stderr.txt"})) << c.what;
    }
}

// ---- The compiled-in databases ----
// What the modules rely on of their own data: the container layout, the
// directory sizes kestrin searches without reading them, and heads that fit
// the models that use them.

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    // Reads without a bounds check: callers keep at + width within `bytes`, and width at most 4
    // because the value has 32 bits.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

struct Container {
    std::size_t entries;
    // The span runs on to the end of the image, not to the end of the record, so tests look only
    // at the leading bytes whose size they know. It views the database's bytes and owns nothing.
    std::span<const std::uint8_t> features;  // record 1 of the common sub-table
};

// Entry 0 first and pointing every slot at the common sub-table, which holds
// the Features record alone.
Container OpenContainer(std::span<const std::uint8_t> bytes, bool header, std::uint32_t format) {
    // The entry count follows the 4-byte magic and the 4-byte format value, or opens the image
    // when there is no header; `format` is then ignored. The entry size sits two bytes further on
    // and the directory four, at byte 12 or byte 4.
    const std::size_t count = header ? 8 : 0;
    EXPECT_GE(bytes.size(), count + 4 + 28);
    if (header) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TDNG");
        EXPECT_EQ(Le(bytes, 4, 4), format);
    }
    const std::size_t entries = Le(bytes, count, 2);
    EXPECT_EQ(Le(bytes, count + 2, 2), 28u);
    const std::size_t directory = count + 4;
    const std::size_t tables = directory + 28 * entries;
    for (std::size_t word = 0; word < 7; ++word) EXPECT_EQ(Le(bytes, directory + 4 * word, 4), 0u);  // NameID, slots
    EXPECT_EQ(Le(bytes, tables, 4), 1u);      // one element
    EXPECT_EQ(Le(bytes, tables + 4, 4), 1u);  // key 1
    // The record starts right behind the count and the only pair, 4 + 8 = 12, which is also where
    // the returned span begins.
    EXPECT_EQ(Le(bytes, tables + 8, 4), 12u);
    return {entries, bytes.subspan(tables + 12)};
}

TEST(CompiledDatabases, KestrinDirectoriesHaveTheSizesTheModuleSearches) {
    const Container primary = OpenContainer(KestrinDatabase(1), true, 533);
    const Container alternate = OpenContainer(KestrinDatabase(2), true, 533);
    // The counts are written out because the module does not read them from the image; adding or
    // removing an entry in the data has to go together with the module's own number.
    EXPECT_EQ(primary.entries, 46u);
    EXPECT_EQ(alternate.entries, 36u);
    // Databases are numbered from 1, and a number on either side of the two gives an empty span.
    EXPECT_TRUE(KestrinDatabase(0).empty());
    EXPECT_TRUE(KestrinDatabase(3).empty());
    // Unused entries (NameID 0, which no print mode can have) lead to no
    // sub-tables.
    for (const int which : {1, 2}) {
        const auto bytes = KestrinDatabase(which);
        const std::size_t entries = which == 1 ? primary.entries : alternate.entries;
        // Starts at 1 because entry 0 also has NameID 0 but must point at the common sub-table.
        for (std::size_t e = 1; e < entries; ++e) {
            if (Le(bytes, 12 + 28 * e, 4) != 0) continue;
            for (std::size_t slot = 0; slot < 6; ++slot) EXPECT_EQ(Le(bytes, 12 + 28 * e + 4 + 4 * slot, 4), 0xFFFFFFFFu);
        }
    }
    ASSERT_GE(primary.features.size(), 212u);
    // Limited to the 212 bytes of the kestrin Features record, as the tables behind it may differ
    // between the two databases.
    EXPECT_TRUE(std::equal(primary.features.begin(), primary.features.begin() + 212, alternate.features.begin()));
}

TEST(CompiledDatabases, DalmorHasNoHeaderAndItsPenGroups) {
    const Container dalmor = OpenContainer(DalmorDatabase(), false, 0);
    EXPECT_EQ(dalmor.entries, 701u);  // entry 0 and every NameID 1..700 the host can ask for
    // Eight 16-bit values are read below, which takes 16 bytes; the assertion ends the test before
    // a short image could be read past its end.
    ASSERT_GE(dalmor.features.size(), 16u);
    // These are the same eight values as in the record of kDalmorBase.
    const std::uint32_t expected[] = {1200, 1200, 1200, 300, 300, 2, 1, 1};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(Le(dalmor.features, 2 * i, 2), expected[i]) << i;
}

// The heads of each orvel database against the models that use it: a plane
// placed on the carriage is present, pens are unique, and the geometry divides
// into whole page locations.
TEST(CompiledDatabases, OrvelHeadsFitTheirModels) {
    struct Use {
        int database;
        // A zero says nothing about a plane; only a non-zero offset demands that the database give
        // it pens.
        std::array<int, 6> planeOffsets;  // of the model that uses it
    };
    const Use uses[] = {{6, {0, 384, 0, 0, 0, 0}}, {5, {0, 384, 0, 0, 0, 0}}, {4, {0, 384, 384, 0, 0, 0}},
                        {3, {0, 0, 0, 0, 0, 0}},   {2, {0, 0, 0, 0, 0, 0}},   {1, {224, 0, 224, 0, 0, 0}}};
    for (const Use& use : uses) {
        // Adds the database number to failures in this pass of the loop, since the checks are the
        // same for all of them.
        SCOPED_TRACE("database " + std::to_string(use.database));
        const Container db = OpenContainer(OrvelDatabase(use.database), true, 604);
        ASSERT_GE(db.features.size(), 392u);
        const auto f = db.features;
        const std::uint32_t nativeV = Le(f, 2, 2);
        EXPECT_EQ(Le(f, 0, 2), 1200u);
        EXPECT_TRUE(nativeV == 1200 || nativeV == 2400);
        EXPECT_EQ(Le(f, 4, 2), 1u);
        // Declared outside the plane loop, so a pen may appear once in the whole database and not
        // just once on each plane.
        std::set<std::uint32_t> pens;
        for (std::size_t p = 0; p < 6; ++p) {
            // Blocks of 48 bytes follow an 8-byte head. Plane 5 starts at 248 and ends at 296,
            // where the words checked after the plane loop begin.
            const std::size_t b = 8 + 48 * p;
            const std::uint32_t penCount = Le(f, b + 8, 2);
            // Pen ids start at byte 24 of the block, so six of them fill it to byte 48. A larger
            // count would read into the next block, hence an assertion that ends the test.
            ASSERT_LE(penCount, 6u);
            if (penCount == 0) {
                EXPECT_EQ(use.planeOffsets[p], 0) << "plane " << p << " is placed but absent";
                EXPECT_EQ(Le(f, b + 10, 2), 0u);
                // An absent plane carries 6, one past the last plane index, where a present plane
                // carries its own index.
                EXPECT_EQ(f[b + 12], 6);
                continue;
            }
            const std::uint32_t npi = Le(f, b + 2, 2), res = Le(f, b + 10, 2);
            EXPECT_EQ(f[b + 12], p);
            EXPECT_TRUE(npi == 600 || npi == 1200) << p;
            EXPECT_TRUE(res == 1200 || res == 2400) << p;
            EXPECT_EQ(nativeV % npi, 0u);
            // With a native 2400, both 1200 and 2400 pass; with 1200, a value of 2400 fails
            // because 1200 % 2400 leaves 1200.
            EXPECT_EQ(nativeV % res, 0u);
            EXPECT_TRUE(Le(f, b + 4, 2) == 1 || Le(f, b + 4, 2) == 2);
            EXPECT_EQ(f[b + 16], 6) << "no linked planes";
            for (std::size_t i = 0; i < penCount; ++i) {
                const std::uint32_t pen = Le(f, b + 24 + 4 * i, 4);
                EXPECT_LE(pen, 17u);
                // The insertion reports false when the pen is already in the set, on this plane or
                // an earlier one.
                EXPECT_TRUE(pens.insert(pen).second) << "pen " << pen << " twice";
            }
        }
        EXPECT_TRUE(pens.count(0)) << "the black pen";
        for (std::size_t p = 0; p < 6; ++p) {
            // Two rows of six words start at 296 and 368; the second ends at 392, the size of the
            // orvel Features record.
            EXPECT_EQ(Le(f, 296 + 4 * p, 4), 2u);
            EXPECT_EQ(Le(f, 296 + 72 + 4 * p, 4), 1u);
        }
    }
    // Cut to the 392-byte record, so the comparison stops before the tables behind it.
    const auto heads5 = OpenContainer(OrvelDatabase(5), true, 604).features.first(392);
    const auto heads6 = OpenContainer(OrvelDatabase(6), true, 604).features.first(392);
    EXPECT_TRUE(std::equal(heads5.begin(), heads5.end(), heads6.begin())) << "a model's alternate database has its heads";
    // Valid numbers run from 1 to 6; the neighbours on both sides must give an empty span.
    EXPECT_TRUE(OrvelDatabase(0).empty());
    EXPECT_TRUE(OrvelDatabase(7).empty());
}

}  // namespace
