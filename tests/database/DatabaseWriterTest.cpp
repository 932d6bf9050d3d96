#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
    source.checks = dbwrite::Checks::LayoutOnly;
    if (module != dbwrite::Module::Dalmor) source.formatValue = 0x11223344;
    source.Common().Add(1, "features").U16("a", 0xA1A2).U8("b", 0xB1);
    dbwrite::SubTable& ms = source.AddSubTable("ms");
    ms.Add(2).U32("c", 0xC1C2C3C4);
    ms.Add(1).I16("d", -2).U8("e", 0x7F);
    source.AddEntryZero();
    source.AddEntry(0x12345, {SlotRef::Table("ms"), SlotRef::None(), SlotRef::Common(), SlotRef::None(),
                              SlotRef::None(), SlotRef::Table("ms")});
    return source;
}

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
    const Bytes none = {0xFF, 0xFF, 0xFF, 0xFF};
    Bytes body;
    auto put = [&](std::initializer_list<std::uint8_t> b) { body.insert(body.end(), b); };
    put({0, 0, 0, 0}); for (int i = 0; i < 6; ++i) put({0, 0, 0, 0});   // entry 0
    put({0x45, 0x23, 0x01, 0x00});                                       // NameID 0x12345
    put({0x10, 0, 0, 0}); body.insert(body.end(), none.begin(), none.end());
    put({0, 0, 0, 0}); body.insert(body.end(), none.begin(), none.end());
    body.insert(body.end(), none.begin(), none.end()); put({0x10, 0, 0, 0});
    // common sub-table at 0: one element, record at 12, padded to 4
    put({1, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0xA2, 0xA1, 0xB1, 0});
    // "ms" at 16: key 2 at 20, key 1 at 24
    put({2, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 24, 0, 0, 0});
    put({0xC4, 0xC3, 0xC2, 0xC1, 0xFE, 0xFF, 0x7F, 0});
    return body;
}

TEST(DatabaseWriter, HeaderLayoutGoldenBytes) {
    Bytes expected = {'T', 'D', 'N', 'G', 0x44, 0x33, 0x22, 0x11, 2, 0, 28, 0};
    const Bytes body = PatternBody();
    expected.insert(expected.end(), body.begin(), body.end());

    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(PatternSource(dbwrite::Module::Orvel));
    EXPECT_EQ(built.bytes, expected);
    EXPECT_EQ(built.tablesStart, 12u + 2 * 28);
    EXPECT_EQ(built.SubTableOffset("ms"), 16u);
    EXPECT_EQ(built.RecordOf("ms", 1).offset, built.tablesStart + 16 + 24);
    EXPECT_EQ(built.RecordOf("ms", 1).size, 3u);
    EXPECT_EQ(built.RecordOf("common", 1).offset, built.tablesStart + 12);
}

TEST(DatabaseWriter, HeaderlessLayoutGoldenBytes) {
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
        if (module == dbwrite::Module::Orvel) text = "format 0x11223344\n" + text;
        dbwrite::DatabaseSource parsed = dbwrite::ParseDatabaseSource({{"pattern.db", text}});
        parsed.checks = dbwrite::Checks::LayoutOnly;
        EXPECT_EQ(dbwrite::BuildDatabase(parsed).bytes, dbwrite::BuildDatabase(PatternSource(module)).bytes) << word;
    }
}

}  // namespace
