// Kestrin's two compiled-in databases and the writer's kestrin layout: the
// element names its state machine numbers, Shingler records in its 20-byte
// entry layout, the directories of 46 and 36 entries, every print mode
// building its machine, and every media and quality the host can ask for
// setting up a page from the database its job mode chooses.
#include <gtest/gtest.h>

#include "kestrin/CompiledModeShinglers.h"
#include "kestrin/KestrinMaskerParameters.h"
#include "kestrin/KestrinPageSetupRules.h"
#include "kestrin/KestrinShinglerFactory.h"
#include "kestrin/KestrinProfile.h"
#include "kestrin/db/KestrinDatabases.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "tools/zemvi-dbwrite/PrintModeRecords.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

namespace {

using dbwrite::Module;

TEST(KestrinDatabases, ElementNamesAreKestrinsTypes) {
    EXPECT_EQ(dbwrite::ElementTypeByName("Empty", Module::Kestrin), 21u);
    EXPECT_EQ(dbwrite::ElementTypeByName("Unknown", Module::Kestrin), 20u);
    EXPECT_EQ(dbwrite::ElementTypeByName("SetStoreValue", Module::Kestrin), 19u);
    EXPECT_EQ(dbwrite::ElementTypeByName("PrintKColor1", Module::Kestrin), 9u);
    EXPECT_FALSE(dbwrite::ElementTypeByName("IncModifier", Module::Kestrin));
    EXPECT_FALSE(dbwrite::ElementTypeByName("ClearModifier", Module::Kestrin));
    EXPECT_EQ(dbwrite::ElementTypeByName("Empty", Module::Orvel), 23u);
    EXPECT_EQ(dbwrite::ElementTypeByName("IncModifier", Module::Orvel), 20u);
}

// Header as the other module's; entries of 20 bytes; level records behind
// them; an empty selector is constructor type 6.
TEST(KestrinDatabases, ShinglerRecordsTakeTheKestrinLayout) {
    dbwrite::DatabaseSource source = dbwrite::ParseDatabaseSource({{"src",
        "module kestrin\nsubtable common\n  record 1 Features\n    zero Bytes 212\n  end\nend\n"
        "entry 0 common common common common common common\n"
        "subtable sh\n"
        "  shingler 1 passes 2 resolution 600 1200\n"
        "    entry pen 3 kind 1 levels 5 type 2 subsweeps 1 a -7 rowshift 9 d 4 mask 4 8 columns\n"
        "    entry pen 4 shared\n"
        "  end\n"
        "  shingler 2 empty\n  end\n"
        "end\n"
        "entry 100 none none none sh none none\n"}});
    source.checks = dbwrite::Checks::LayoutOnly;
    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(source);
    const DbView one(std::span<const std::uint8_t>(built.bytes).subspan(built.RecordOf("sh", 1).offset));
    EXPECT_EQ(one.U32(0), 1u);
    EXPECT_EQ(one.U32(4), 1u);
    EXPECT_EQ(one.U16(8), 2u);
    EXPECT_EQ(one.U16(14), 2u);
    EXPECT_EQ(one.U16(18), 600u);
    EXPECT_EQ(one.U16(20), 1200u);
    // Entry 0 at 24, entry 1 at 44.
    EXPECT_EQ(one.U32(24), 1u);
    EXPECT_EQ(one.U8(28), 1u);  // level count
    EXPECT_EQ(one.U8(29), 2u);  // mask type
    EXPECT_EQ(one.U16(30), 1u);
    EXPECT_EQ(static_cast<std::int16_t>(one.U16(32)), -7);
    EXPECT_EQ(one.U16(34), 9u);
    EXPECT_EQ(one.U8(36), 3u);
    EXPECT_EQ(one.U16(38), 4u);
    EXPECT_EQ(one.U16(40), 1u);
    EXPECT_EQ(one.U8(44 + 12), 4u);
    EXPECT_EQ(one.U16(44 + 16), 0u) << "a shared entry has no level records";
    // Two level records (one owner, two passes) from 64: rows, columns.
    EXPECT_EQ(one.U16(64), 4u);
    EXPECT_EQ(one.U16(66), 8u);
    const DbView two(std::span<const std::uint8_t>(built.bytes).subspan(built.RecordOf("sh", 2).offset));
    EXPECT_EQ(two.U32(4), 6u);
    EXPECT_EQ(two.U16(8), 0u);
}

// A masker record written by name reads back, field by field, as the masker
// reads it: the level record's offset leads to it.
TEST(KestrinDatabases, MaskerRecordsWrittenByNameReadBack) {
    dbwrite::DatabaseSource source = dbwrite::ParseDatabaseSource({{"src",
        "module kestrin\nsubtable common\n  record 1 Features\n    zero Bytes 212\n  end\nend\n"
        "entry 0 common common common common common common\n"
        "subtable sh\n"
        "  shingler 1 passes 2 resolution 600 600\n"
        "    entry pen 0 kind 4 type 3 subsweeps 2 masker passes 2 screen 2 2 height 256 width 8 pen 300 first 3"
        " drops 1 2 bits 2 expansion 1 2 1 2 0 1 boundary 4 2 2 overlap 2 1 splitting 2 fortify 150 1"
        " replace 3 2 5 9 subsweeps 2 1 4 2\n"
        "  end\n"
        "end\n"
        "entry 100 none none none sh none none\n"}});
    source.checks = dbwrite::Checks::LayoutOnly;
    const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(source);
    const DbView record(std::span<const std::uint8_t>(built.bytes).subspan(built.RecordOf("sh", 1).offset));
    // One entry: its two level records from 44, a record's offset at 8 of each.
    const std::uint32_t at = record.U32(44 + 8);
    ASSERT_NE(at, 0u);
    const auto p = KestrinMaskerParameters::Read(record.From(at));
    ASSERT_TRUE(p);
    // The second pass's level record holds a copy of its own.
    const auto second = KestrinMaskerParameters::Read(record.From(record.U32(64 + 8)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Size(), p->Size());
    EXPECT_EQ(p->sourcePasses, 2);
    EXPECT_EQ(p->passCount, 2);
    EXPECT_EQ(p->levelCount, 2);
    EXPECT_EQ(p->screenRows, 2);
    EXPECT_EQ(p->screenColumns, 2);
    // Diagonal: level k of cell (i, j) in band (k + i + j) mod 2.
    const std::vector<std::int8_t> screen{0, 1, 1, 0, 1, 0, 0, 1};
    EXPECT_EQ(p->screen, screen);
    EXPECT_EQ(p->verticalExpansion, 1);
    EXPECT_EQ(p->horizontalExpansion, 2);
    EXPECT_EQ(p->expansionMask, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(p->maskHeight, 256);
    EXPECT_EQ(p->maskWidth, 8);
    EXPECT_EQ(p->shiftedRange, 4);
    EXPECT_EQ(p->sineAmplitude, 2);
    EXPECT_EQ(p->sinePeriodDivisor, 2);
    EXPECT_EQ(p->overlapRows, 2);
    EXPECT_EQ(p->plainOverlapDither, 1);
    EXPECT_EQ(p->splittingPeriod, 2);
    EXPECT_EQ(p->bitsPerLevel, 2);
    EXPECT_EQ(p->dropsPerPixel, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(p->fortificationAmount, 150);
    EXPECT_EQ(p->clampAfterFortification, 1);
    EXPECT_EQ(p->penHeight, 300);
    EXPECT_EQ(p->firstNozzle, 3);
    EXPECT_EQ(p->nozzleReplacement, 1);
    EXPECT_EQ(p->deadNozzleTableIndex, 3);
    EXPECT_EQ(p->firingDivisions, 2);
    EXPECT_EQ(p->deadNozzles, (std::vector<std::uint16_t>{5, 9}));
    EXPECT_EQ(p->subSweeps, 2);
    EXPECT_EQ(p->subSweepNumber, 1);
    EXPECT_EQ(p->subSweepNozzleStep, 4);
    EXPECT_EQ(p->splitPeriod, 2);
}

// A masker description the writer cannot lay out is refused with the reason.
TEST(KestrinDatabases, MaskerDescriptionsThatDoNotHoldAreRefused) {
    const struct {
        const char* words;
        const char* reason;
    } cases[] = {
        {"passes 2 screen 2 2 width 8", "needs its 'height' and 'width'"},
        {"passes 2 height 256 width 8 colour 3", "unknown word 'colour'"},
        {"passes 2 height 256 width 8 drops", "'drops' needs its values"},
        {"passes 70000 height 256 width 8", "passes must lie in 0..65535"},
        {"passes 2 height 256 width", "'width' needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string text =
            std::string("module kestrin\nsubtable common\n  record 1 Features\n    zero Bytes 212\n  end\nend\n"
                        "entry 0 common common common common common common\n"
                        "subtable sh\n  shingler 1 passes 2\n    entry pen 0 kind 4 masker ") +
            c.words + "\n  end\nend\nentry 100 none none none sh none none\n";
        try {
            dbwrite::ParseDatabaseSource({{"src", text}});
            ADD_FAILURE() << "written";
        } catch (const dbwrite::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The in-place masker modes of both databases split each pixel's one drop
// among the passes of a band: for every nozzle the mode prints with and every column,
// exactly one band of the mask fires (band p read at p window heights, as
// the print elements' mask values give), and every band fires its share.
TEST(KestrinDatabases, MaskerModesFireEachPixelInOnePass) {
    const struct {
        int which;
        std::uint32_t nameId;  // media 0
        int passes;
    } cases[] = {{1, 5400 + 72 * 1 + 1, 4}, {2, 5400 + 72 * 1 + 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + ": " + std::to_string(c.nameId));
        const CompiledModeShinglers mode(c.which, c.nameId);
        ASSERT_TRUE(mode.Built());
        // Black: odd nozzles of a 128-nozzle window; colour pen 4: all of 64.
        for (const auto& [selector, penId, window, nozzleStep] : {std::tuple{1, 0u, 128, 2}, {2, 4u, 64, 1}}) {
            SCOPED_TRACE(selector);
            const CFirmwareShingler* shingler = mode.Of(selector, penId);
            ASSERT_NE(shingler, nullptr);
            ASSERT_EQ(shingler->GetPassCount(), c.passes);
            const MaskDescriptor* mask = shingler->GetCurrentProvider()->GetMask();
            ASSERT_NE(mask, nullptr);
            ASSERT_NE(mask->maskData, nullptr);
            const std::uint32_t rows = mask->maskData[0] | mask->maskData[1] << 8;
            const std::uint32_t rowBytes = mask->maskData[4] | mask->maskData[5] << 8;
            ASSERT_EQ(rows, static_cast<std::uint32_t>(c.passes * window));
            const std::uint8_t* first = mask->maskData + 16;  // the set a one-level pixel reads
            std::vector<int> shares(static_cast<std::size_t>(c.passes), 0);
            for (int nozzle = 1; nozzle <= window; nozzle += nozzleStep) {
                for (std::uint32_t column = 0; column < rowBytes * 8; ++column) {
                    int fired = 0;
                    for (int band = 0; band < c.passes; ++band) {
                        const std::uint32_t row = static_cast<std::uint32_t>(nozzle - 1 + band * window);
                        if ((first[row * rowBytes + column / 8] & (0x80 >> (column % 8))) != 0) {
                            ++fired;
                            ++shares[static_cast<std::size_t>(band)];
                        }
                    }
                    ASSERT_EQ(fired, 1) << "nozzle " << nozzle << " column " << column;
                }
            }
            for (int share : shares) EXPECT_EQ(share * c.passes, (window / nozzleStep) * static_cast<int>(rowBytes * 8));
        }
    }
}

// Every mode builds its machine and shinglers without a failed check.
TEST(KestrinDatabases, DirectoriesHold46And36EntriesAndEveryModeBuilds) {
    const struct {
        int which;
        int entries;
    } cases[] = {{1, 46}, {2, 36}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        const std::optional<DatTable> table = OpenDatTable(KestrinDatabase(c.which), DatLayout::Headed);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->entryCount, c.entries);
        AssertRecorder checks;
        for (const PrintModeFault& f : CheckPrintModes(*table, KestrinEngineProfile())) {
            ADD_FAILURE() << f.nameId << ": " << f.what;
        }
        for (const std::string& m : checks.Messages()) ADD_FAILURE() << "check failed: " << m;
    }
}

// The page layouts the host can send, as the frame lays out kestrin's seven
// plane slots: raster-format code and the slots present (group 1 is black,
// or black and slot 6 in the two-group layouts; group 0 the colour planes).
struct Layout {
    const char* name;
    int code;
    std::vector<int> slots;
};

const Layout kLayouts[] = {
    {"1: black and three colours", 3, {0, 1, 2, 3}},
    {"2: black and three colours", 4, {0, 1, 2, 3}},
    {"2: black only", 1, {0}},
    {"2: three colours only", 4, {1, 2, 3}},
    {"4: black and three colours", 1, {0, 1, 2, 3}},
    {"3/5/6: two groups, three colours", 7, {0, 1, 2, 3, 6}},
    {"3/5/6: two groups, six colours", 7, {0, 1, 2, 3, 4, 5, 6}},
    {"3/5/6: two groups, black only", 7, {0, 6}},
};

RasterFormat FormatOf(const Layout& layout, std::uint16_t resolution = 600, std::uint16_t rows = 0) {
    PlaneTable table{};
    for (int id : layout.slots) {
        table[static_cast<std::size_t>(id)] = {1, resolution, rows != 0 ? rows : resolution, 0, id};
    }
    RasterFormat format(7, true);
    format.Set(static_cast<int>(layout.slots.size()), table, layout.code);
    return format;
}

struct Page {
    std::uint32_t code = 0;
    bool keyRegistered = false;
};

Page StartPage(CZemviJobWriter& writer, int media, int quality, const RasterFormat& format, std::uint16_t dpi,
               std::uint16_t rows = 600) {
    PageInfo info{};
    info.kind = kPageInfoKind;
    info.horizontalResolution = dpi;
    info.verticalResolution = rows;
    info.pageWidth = 4800;
    info.pageHeight = 6000;
    Page page;
    try {
        writer.StartPage(media, &info, quality, format);
    } catch (const CZeltException& e) {
        page.code = e.GetErrorCode();
        return page;
    }
    const CSwathCutter* cutter = writer.SwathManager().Cutter();
    const RasterFormatKey key = KestrinPageSetup().KeyOf(format);
    for (int i = 0; cutter != nullptr && i < cutter->FormatCount(); ++i) {
        page.keyRegistered = page.keyRegistered || cutter->Format(i).key == key;
    }
    writer.EndPage();
    return page;
}

// Every media and quality the host can ask for, on every page layout at the
// quality's resolution (300 x 600 for superdraft, 600 x 600 for the others): the key
// the page set-up builds is one the print mode registered.  The job mode
// (engine option) 16 chooses the alternate database, with print modes for
// media 0 to 6; the primary one has them for 0 to 8.
TEST(KestrinDatabases, EveryPageLayoutOfEveryReachableModeMatchesARegisteredKey) {
    const ModuleProfile& profile = KestrinProfile();
    for (const std::uint32_t option : {0u, 16u}) {
        SCOPED_TRACE(option);
        RecordingStream stream;
        CPenMap penMap(7);
        const JobOptions options{{option, 0, 0, 0, 0, 0}};
        CZemviJobWriter writer(profile, 0, 1);
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, &options);
        const int mediaWithModes = option == 16 ? 7 : 9;
        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE(layout.name);
            for (int media = 0; media <= 8; ++media) {
                for (int quality = -2; quality <= 2; ++quality) {
                    const std::uint16_t dpi = quality == -2 ? 300 : 600;
                    const Page page = StartPage(writer, media, quality, FormatOf(layout, dpi, 600), dpi);
                    EXPECT_EQ(page.code, media < mediaWithModes ? 0u : 13u) << "media " << media << " quality " << quality;
                    EXPECT_EQ(page.keyRegistered, page.code == 0) << "media " << media << " quality " << quality;
                }
            }
        }
        // A page at a resolution no print mode takes fails; it would
        // otherwise print with the first format at the wrong scale.
        EXPECT_EQ(StartPage(writer, 0, 0, FormatOf(kLayouts[1], 300), 300, 300).code, 13u);
        EXPECT_EQ(StartPage(writer, 0, -2, FormatOf(kLayouts[1], 600), 600).code, 13u);
        EXPECT_EQ(StartPage(writer, 0, -2, FormatOf(kLayouts[1], 300), 300, 300).code, 13u);
        writer.EndJob();
    }
}

}  // namespace
