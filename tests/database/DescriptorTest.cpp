/*
 * Tests the default contents of the media speed, dry time and Quo records, and how the descriptors
 * overwrite them from a database. The descriptor tests build an image, open a DatFileSet over it
 * and let CPrintModeConfig look up a mode. The lookup leaves its choice in the set, and the
 * descriptors, given the same set, read the records of that mode. The lookup must therefore come
 * before the reads, and the image must outlive the set.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "database/DbFixtures.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"

namespace {

using dbwrite::Module;

// One little-endian value to place in an expected image. The width is at most 4, since the value
// has 32 bits, and offset plus width must stay within the image because Image does not check it.
struct Put {
    std::size_t offset, width;
    std::uint32_t value;
};

template <std::size_t N>
std::array<std::uint8_t, N> Image(std::initializer_list<Put> puts) {
    std::array<std::uint8_t, N> bytes{};
    for (const Put& p : puts) {
        // The lowest byte goes first: 96000 is 0x00017700 and is stored as 00 77 01 00. Bytes that
        // no Put names stay 0.
        for (std::size_t b = 0; b < p.width; ++b) bytes[p.offset + b] = static_cast<std::uint8_t>(p.value >> (8 * b));
    }
    return bytes;
}

TEST(RecordDefaults, MediaSpeedRecord) {
    const auto expected = Image<136>({{12, 4, 1}, {16, 4, 1}, {52, 1, 4}, {53, 1, 4}, {54, 1, 4}, {55, 1, 1}, {57, 1, 2},
                                      {58, 1, 60}, {60, 1, 2}, {61, 1, 1}, {68, 1, 1}, {80, 4, 0x0FFFFFFF}, {123, 1, 4},
                                      {124, 4, 96000}, {128, 1, 1}, {129, 1, 1}});
    EXPECT_EQ(MediaSpeedRecord().Bytes(), expected);
    EXPECT_EQ(MediaDryTimeRecord().Bytes(), (std::array<std::uint8_t, 248>{}));
}

TEST(RecordDefaults, QuoBlockAndItsFieldTable) {
    std::initializer_list<Put> puts = {{0, 2, 1}, {14, 1, 100}, {15, 1, 100}, {16, 1, 100}, {17, 1, 100}, {18, 1, 100},
                                       {19, 1, 1}, {20, 1, 1},  {21, 1, 1},   {22, 1, 1},   {23, 1, 1},   {24, 1, 1},
                                       {25, 1, 1}, {29, 1, 55}, {30, 1, 55},  {31, 1, 55},  {32, 4, 0x0FFFFFFF},
                                       {44, 4, 0x64646464},     {48, 4, 0x64646464}};
    EXPECT_EQ(QuoBlock().Bytes(), Image<52>(puts));

    // The table covers the 52 bytes once, and every default lies in its range.
    const auto fields = QuoFieldTable();
    EXPECT_EQ(fields.size(), 30u);
    std::array<int, 52> cover{};
    for (const FieldDescription& f : fields) {
        SCOPED_TRACE(f.name);
        // Kind 2 marks a field with several elements, kind 0 a single value.
        EXPECT_EQ(f.kind, f.count > 1 ? 2u : 0u);
        EXPECT_GE(f.defaultValue, f.minimum);
        EXPECT_LE(f.defaultValue, f.maximum);
        // Using at() turns a field that reaches past byte 51 into an exception instead of a stray
        // write.
        for (std::size_t b = 0; b < f.elementSize * f.count; ++b) ++cover.at(f.offset + b);
    }
    for (int c : cover) EXPECT_EQ(c, 1);
}

TEST(RecordDefaults, FillDefaultsStaysInsideTheRecord) {
    // The second entry has an element size of 3, and the third asks for three 4-byte elements from
    // offset 4, up to byte 16, in a span of 10.
    const FieldDescription fields[] = {
        {"ok", 0, 2, 0, 0, 0x0102, 0, 0xFFFF, 1},
        {"odd size", 0, 3, 0, 2, 7, 0, 9, 1},
        {"runs past", 2, 4, 0, 4, -1, -1, 0, 3},
    };
    std::array<std::uint8_t, 12> record;
    // The array is two bytes longer than the span and filled with 0xEE, so a write past the span
    // shows up in bytes 10 and 11.
    record.fill(0xEE);
    AssertRecorder checks;
    CResourceDescriptor::FillDefaults(fields, std::span<std::uint8_t>(record).first(10));
    EXPECT_TRUE(checks.Fired("Invalid table entry"));
    // The odd-sized entry leaves zeros, not its default 7. Of the last entry only the element at
    // bytes 4 to 7 fits; the next would need bytes 8 to 11, so 8 and 9 end as 0.
    const std::array<std::uint8_t, 12> expected = {2, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(record, expected);
}

TEST(MediaSpeedDescriptor, CopiesTheModesRecords) {
    const dbwrite::BuiltDatabase db = fixtures::Build(Module::Orvel, {{33, 7, 2}, {65, 8, 0}});
    DatFileSet set = fixtures::SetOver(Module::Orvel, db.bytes);
    CPrintModeConfig config("sorvalen.cfg", &set);
    // For Orvel the second argument counts in steps of 32 from NameID 1: 1 gives 33 and 2 gives
    // 65.
    ASSERT_EQ(config.FindDatResource(0, 1, 0, 0, 0), 1);  // NameID 33

    AssertRecorder checks;
    CMediaSpeedDescriptor speed("", &set);
    MediaSpeedRecord record;
    MediaDryTimeRecord dry;
    ASSERT_TRUE(speed.GetMediaSpeedRecord(record));
    ASSERT_TRUE(speed.GetMediaDryTimeRecord(dry));
    EXPECT_EQ(record.U8(0), 7);
    EXPECT_EQ(record.U8(94), 2);
    // The default here is 96000, so reading 0 shows that the stored zeros replaced it.
    EXPECT_EQ(record.U32(124), 0u);  // all 136 bytes come from the database
    EXPECT_EQ(dry.U8(0), 7);
    const auto table = speed.GetMediaSpeedTable();
    EXPECT_EQ(table.count, 2);
    // The entries are a view into the image itself, not a copy.
    EXPECT_EQ(table.entries.Data(), db.bytes.data() + db.RecordOf("ms7", 3).offset);
    EXPECT_EQ(table.entries.U32(4), 0xB007u);
    EXPECT_TRUE(checks.Messages().empty());

    ASSERT_EQ(config.FindDatResource(0, 2, 0, 0, 0), 1);  // NameID 65: byte 94 is 0
    // The fixture writes record 3 for this mode as well, so the empty view follows from the zero
    // count, not from a lacking record.
    const auto empty = CMediaSpeedDescriptor("", &set).GetMediaSpeedTable();
    EXPECT_EQ(empty.count, 0);
    EXPECT_TRUE(empty.entries.Empty());
}

TEST(MediaSpeedDescriptor, ShortRecordsOfTheNamedModules) {
    for (Module module : {Module::Kestrin, Module::Dalmor}) {
        SCOPED_TRACE(dbwrite::ModuleName(module));
        const dbwrite::BuiltDatabase db = fixtures::Build(module, {{9, 5}});
        DatFileSet set = fixtures::SetOver(module, db.bytes);
        CPrintModeConfig config("sorvalen.cfg", &set);
        // NameID 9 is 8 * 1 + 1 for Kestrin and 4 * 2 + 1 for Dalmor, hence the different
        // arguments.
        ASSERT_EQ(config.FindDatResource(0, module == Module::Kestrin ? 1 : 2, 0, 0, 0), 1);  // NameID 9
        CMediaSpeedDescriptor speed("", &set);
        MediaSpeedRecord record;
        MediaDryTimeRecord dry;
        // The stored record has 12 bytes, so byte 12 is the first one the copy must leave alone.
        dry.Set8(12, 0x55);
        ASSERT_TRUE(speed.GetMediaSpeedRecord(record));
        ASSERT_TRUE(speed.GetMediaDryTimeRecord(dry));
        EXPECT_EQ(record.U8(0), 5);
        // Its default is 1, so the 0 was copied from the database.
        EXPECT_EQ(record.U8(68), 0);         // inside the stored 100 bytes
        EXPECT_EQ(record.U32(124), 96000u);  // behind them: the default stays
        EXPECT_EQ(dry.U8(0), 5);
        EXPECT_EQ(dry.U8(12), 0x55);  // three values copied, no more
        EXPECT_EQ(speed.GetMediaSpeedTable().count, 0);
    }
}

TEST(MediaSpeedDescriptor, NoPrintModeLeavesTheDefaults) {
    const dbwrite::BuiltDatabase db = fixtures::Build(Module::Orvel, {{33, 7}});
    DatFileSet set = fixtures::SetOver(Module::Orvel, db.bytes);
    CPrintModeConfig config("sorvalen.cfg", &set);
    // The key stands for NameID 161, which the database lacks, so no mode is chosen.
    ASSERT_EQ(config.FindDatResource(0, 5, 0, 0, 0), 0);
    AssertRecorder checks;
    CMediaSpeedDescriptor speed("", &set);
    MediaSpeedRecord record;
    EXPECT_FALSE(speed.GetMediaSpeedRecord(record));
    // A failed read must leave the caller's record just as it was constructed.
    EXPECT_EQ(record.Bytes(), MediaSpeedRecord().Bytes());
    EXPECT_TRUE(checks.Fired("Couldn't load MediaSpeed Resource"));
    EXPECT_TRUE(checks.Fired("doh, invalid ptr"));
    CQuoDescriptor quo("", &set);
    QuoBlock block;
    EXPECT_FALSE(quo.GetBlock(block));
    EXPECT_EQ(block.Bytes(), QuoBlock().Bytes());
}

TEST(QuoDescriptor, ReadsTheModesBlockWhateverItsName) {
    // Dalmor is left out because the fixture gives its modes no Quo sub-table.
    for (Module module : {Module::Orvel, Module::Kestrin}) {
        SCOPED_TRACE(dbwrite::ModuleName(module));
        const dbwrite::BuiltDatabase db = fixtures::Build(module, {{33, 3}, {65, 4}});
        DatFileSet set = fixtures::SetOver(module, db.bytes);
        CPrintModeConfig config("sorvalen.cfg", &set);
        ASSERT_EQ(config.FindDatResource(0, module == Module::Orvel ? 2 : 8, 0, 0, 0), 1);  // NameID 65
        // The path names a different file on purpose: neither the base name nor the block found
        // may depend on it.
        CQuoDescriptor quo("c:\\somewhere\\other.quo", &set);
        EXPECT_STREQ(quo.BaseName(), "sorvalen");
        QuoBlock block;
        ASSERT_TRUE(quo.GetBlock(block));
        // Marker 4 belongs to the second mode, so the block follows the lookup and is not simply
        // the first one stored.
        EXPECT_EQ(block.U16(0), 4);
        EXPECT_EQ(block.U8(14), 0);  // the stored block replaces every default
    }
}

}  // namespace
