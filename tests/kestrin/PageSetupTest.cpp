// Kestrin's page set-up through its job writer, over a database of its own
// given as the module's override file: the print mode found by media and
// quality, the raster-format key its page set-up builds against the keys its
// print data builder registers, where the page and the planes start, and the
// page record taken from its 100-byte media speed record, and black windows
// that can or cannot put every row of the page under a nozzle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kestrin/KestrinOverride.h"
#include "printer/ModuleHead.h"
#include "printer/PageImage.h"
#include "printer/PagePrint.h"
#include "kestrin/KestrinPageSetupRules.h"
#include "kestrin/KestrinProfile.h"
#include "support/RecordingStream.h"
#include "support/TrustedFolder.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

namespace {

// Heads: black at 600 nozzles per inch from nozzle row 294, colour from row
// 0, the third plane from row 300; store info at 600 x 600 for planes 0 to 2.
// One print mode (media 2, quality 1, pen set 3) on state machine 2, whose
// media speed bytes are their own offsets, so every value read tells where
// it came from.  `element` is the element of transition 9, which the machine
// builds but never runs; `entries` the entry count of every Shingler record
// (none: type 6, no shinglers; else type 1 with none of its entries there).
// `advance`: the rows transition 7 moves the paper after it prints.
std::string DatabaseText(const std::string& element = "type 21 finished", int entries = 0, int advance = 32,
                         const std::string& pageEnd = "AdvanceUntil finished 1 1 64 1 1 64 1") {
    std::string text = R"(module kestrin
format 533
entries 4
subtable common
  record 1 FeaturesRecord
    @0   u16 NativeHorizontalResolution 1200
    @2   u16 NativeVerticalResolution 1200
    @4   u16 NozzlesPerInch 600
    @6   u16 PenPartitions 1
    @8   u16 FirstNozzleOffset 294
    @10  u16 PenCount 1
    @12  u8  PlaneId 0
    @13  zero Reserved 3
    @16  u32 PenIds 0 0 0 0 0 0
    @40  u16 NozzlesPerInch 600
    @42  u16 PenPartitions 1
    @44  u16 FirstNozzleOffset 0
    @46  u16 PenCount 3
    @48  u8  PlaneId 1
    @49  zero Reserved 3
    @52  u32 PenIds 1 2 3 0 0 0
    @76  u16 NozzlesPerInch 600
    @78  u16 PenPartitions 1
    @80  u16 FirstNozzleOffset 300
    @82  u16 PenCount 3
    @84  u8  PlaneId 2
    @85  zero Reserved 3
    @88  u32 PenIds 4 5 6 0 0 0
    @112 u16 NozzlesPerInch 0
    @114 u16 PenPartitions 0
    @116 u16 FirstNozzleOffset 0
    @118 u16 PenCount 0
    @120 u8  PlaneId 4
    @121 zero Reserved 3
    @124 u32 PenIds 0 0 0 0 0 0
    @148 u32 PenSetRow0 2 2 2 2
    @164 u32 PenSetRow1 1 0 0 2
    @180 u32 PenSetRow2 0 1 1 2
    @196 u32 PenSetRow3 1 1 1 2
  end
end
subtable ms
  record 1 MediaSpeedRecord
)";
    text += "    u8 Bytes";
    for (int i = 0; i < 100; ++i) text.append(" ").append(std::to_string(i));
    text += R"(
  end
  record 2 MediaDryTimeRecord
    u32 Words 0 0x0708 0
  end
end
subtable pm
  pmspec
    planes 0 1 2 4
    machine 2
    store 0 600 600 1 0
    store 0 600 600 1 1
    store 0 600 600 1 2
  end
end
subtable tr
  transition 10 when Constant 1
    type 21 finished
  end
  transition 11 when Constant 1
    type 21 finished
  end
  transition 12 when Constant 1
    type 21 finished
  end
  transition 7 when AdvanceDistance 1 1 1 64 1
    PrintKColor1 yield 0 1 1 64 600 0 0 0 0 1 64 600 0 0 0 0 40 trailer 1 2 10 10 20 3
    Advance finished )" + std::to_string(advance) + R"( 600
  end
  transition 9 when Constant 0
    )" + element + R"(
  end
  transition 19 when Constant 1
    type 21 finished
  end
  transition 20 when DataBeyond -1000000
    )" + pageEnd + R"(
  end
  transition 21 when Constant 0
    type 21 finished
  end
  transition 22 when Constant 0
    type 21 finished
  end
end
subtable sh
)";
    for (int selector = 1; selector <= 9; ++selector) {
        text += "  record " + std::to_string(selector) + " KestrinShingler\n    u32 SelectorAndType " +
                std::to_string(selector) + (entries == 0 ? " 6" : " 1") + "\n    u16 Header " + std::to_string(entries) +
                " 0 0 1 0 600 600 0\n  end\n";
    }
    text += R"(end
entry 0 common common common common common common
# variant 0, media 2, quality 1 (host code 1), pen set 3
entry 5489 ms none pm sh tr none
)";
    return text;
}

// Points the module's override path at a file holding the test database for
// the test's lifetime.
class OverrideDatabase {
public:
    // `cut`: bytes left off the file's end; `edit` changes the written bytes.
    explicit OverrideDatabase(const std::string& text = DatabaseText(), std::size_t cut = 0,
                              const std::function<void(dbwrite::BuiltDatabase&)>& edit = {})
        : saved_(KestrinOverrideFile().Path()) {
        dbwrite::BuiltDatabase db = dbwrite::BuildDatabaseFromText(text, "page-setup");
        if (edit) edit(db);
        const std::vector<std::uint8_t> bytes(db.bytes.begin(), db.bytes.end() - static_cast<long>(cut));
        KestrinOverrideFile().SetPath(folder_.Write("kestrin-page.dll", bytes));
    }
    ~OverrideDatabase() { KestrinOverrideFile().SetPath(saved_); }

private:
    TrustedFolder folder_;
    std::string saved_;
};

ModuleProfile WithEngine() {
    ModuleProfile profile = KestrinProfile();
    profile.engineProfile = KestrinEngineProfile;
    return profile;
}

// A page of black (raster plane 0) and three colour planes (1 to 3) at
// 600 x 600: raster-format code 4.
RasterFormat ColourPage(std::uint16_t colourResolution = 600) {
    PlaneTable table{};
    table[0] = {1, 600, 600, 0, 0};
    for (int id = 1; id <= 3; ++id) table[static_cast<std::size_t>(id)] = {1, colourResolution, colourResolution, 0, id};
    RasterFormat format(7, true);
    format.Set(4, table, 4);
    return format;
}

struct Job {
    explicit Job(const std::string& text = DatabaseText(), std::size_t cut = 0,
                 const std::function<void(dbwrite::BuiltDatabase&)>& edit = {})
        : database(text, cut, edit) {
        penMap.SetEntry(1, 0, 6);
        penMap.SetEntry(4, 0, -5);
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, &options);
    }
    // Starts a page; the CZeltException code it threw, or 0.
    std::uint32_t StartPage(int media, int qualityCode, const RasterFormat& format, std::uint16_t edgeFlag = 0) {
        page = PageInfo{};
        page.kind = kPageInfoKind;
        page.horizontalResolution = page.verticalResolution = 600;
        page.pageWidth = 4800;
        page.pageHeight = 6000;
        page.edgeFlag = edgeFlag;
        page.verticalExtent22 = 150;
        try {
            writer.StartPage(media, &page, qualityCode, format);
        } catch (const CZeltException& e) {
            return e.GetErrorCode();
        }
        return 0;
    }
    const CSwathManager& Manager() { return writer.SwathManager(); }

    OverrideDatabase database;
    ModuleProfile profile = WithEngine();
    RecordingStream stream;
    CPenMap penMap{7};
    JobOptions options{};
    PageInfo page{};
    CZemviJobWriter writer{profile, 0, 1};
};

TEST(KestrinPageSetup, MediaKindsMapToTheirIndex) {
    const struct {
        std::int64_t kind;
        int index;
    } cases[] = {{1, 5}, {2, 0}, {3, 1}, {24, 12}, {25, 3}, {26, 2}, {28, 7}, {45, 4},
                 {71, 13}, {92, 9}, {101, 14}, {-90, 8}, {-81, 6}, {0, 0}, {100, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(KestrinPageSetupRules::MediaIndex(static_cast<std::uint32_t>(c.kind)), c.index) << c.kind;
    }
}

// Each entry names the raster plane whose resolutions it takes (-1: zeros).
TEST(KestrinPageSetup, KeyEntriesComeFromThePlanesTheFormatCodeNames) {
    PlaneTable table{};
    for (int id = 0; id < 7; ++id) {
        table[static_cast<std::size_t>(id)] = {1, static_cast<std::uint16_t>(100 + id), static_cast<std::uint16_t>(200 + id), 0, id};
    }
    const struct {
        int code;
        std::array<int, 3> planes;
    } cases[] = {{1, {0, -1, 0}}, {2, {-1, -1, 6}}, {3, {1, 1, 1}}, {4, {0, 1, 0}},
                 {5, {-1, 1, 6}}, {6, {-1, 1, 4}}, {7, {0, 1, 4}}, {0, {0, 1, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RasterFormat format(7, true);
        format.Set(7, table, c.code);
        RasterFormatKey want{};
        for (std::size_t e = 0; e < 3; ++e) {
            if (c.planes[e] < 0) continue;
            want[3 * e] = static_cast<std::uint16_t>(100 + c.planes[e]);
            want[3 * e + 1] = static_cast<std::uint16_t>(200 + c.planes[e]);
            want[3 * e + 2] = 1;
        }
        EXPECT_EQ(KestrinPageSetup().KeyOf(format), want);
    }
}

// Element types 0 to 19 have elements, 20 is known but has none, 21 is the
// empty record; a type above is refused with the print mode.  (The
// six-plane module's 20 and 21 are its modifier elements.)
TEST(KestrinPageSetup, ElementTypesAreKestrinsOwn) {
    const struct {
        const char* element;
        std::uint32_t result;
    } cases[] = {{"type 21 finished", 0}, {"type 20 finished", 0}, {"type 22 finished", 13},
                 {"type 23 finished", 13}, {"SetStoreValue finished 1", 0}};
    for (const auto& c : cases) {
        Job job(DatabaseText(c.element));
        EXPECT_EQ(job.StartPage(2, 1, ColourPage()), c.result) << c.element;
    }
}

// A mode that passes every check but never moves the paper, and ends at the
// page end, prints its first window only: the page fails, where it once
// reported success with most of its dots unprinted.
TEST(KestrinPageSetup, APageTheMachineCannotPrintWholeFailsWith13) {
    for (const auto& [advance, result] : {std::pair{32, 0u}, std::pair{0, 13u}}) {
        SCOPED_TRACE(advance);
        Job job(DatabaseText("type 21 finished", 0, advance, "Empty finished"));
        const RasterFormat format = ColourPage();
        ASSERT_EQ(job.StartPage(2, 1, format), 0u);
        printer::PageImage black(64, 400);
        for (int y = 0; y < 400; ++y) black.Set(y % 64, y);
        pageprint::SendRows(job.writer, format, {{0, &black}});
        std::uint32_t code = 0;
        try {
            job.writer.EndPage();
        } catch (const CZeltException& e) {
            code = e.GetErrorCode();
        }
        EXPECT_EQ(code, result);
    }
}

// A black head (nozzles per inch, partitions, first-nozzle offset), the
// print element's black window (first nozzle, 128 page locations long, and
// the partitions it selects), the advance after each sweep (amount, rows per
// inch) and how the page ends (0 or the error).
struct BlackWindowCase {
    int npi, partitions, offset, firstNozzle, selected;
    const char* advance;
    std::uint32_t result;
};

// The fixture's database with the case's black head, window and advance.
std::string BlackWindowDatabase(const BlackWindowCase& c) {
    std::string text = DatabaseText();
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("@4   u16 NozzlesPerInch 600\n    @6   u16 PenPartitions 1\n    @8   u16 FirstNozzleOffset 294",
            "@4   u16 NozzlesPerInch " + std::to_string(c.npi) + "\n    @6   u16 PenPartitions " +
                std::to_string(c.partitions) + "\n    @8   u16 FirstNozzleOffset " + std::to_string(c.offset));
    const int last = c.firstNozzle + 128 / (1200 / c.npi) - 1;
    replace("PrintKColor1 yield 0 1 1 64 600 0 0 0 0 ", "PrintKColor1 yield 0 1 " + std::to_string(c.firstNozzle) + " " +
                                                          std::to_string(last) + " 600 0 0 0 " +
                                                          std::to_string(c.selected) + " ");
    replace("Advance finished 32 600", std::string("Advance finished ") + c.advance);
    return text;
}

// A 200-row black ladder printed with the database `text`: the error the
// page ended with (0: printed) and the black dots the printer model fired,
// whose head is the one that database describes.
struct LadderPrint {
    std::uint32_t code = 0;
    std::uint64_t fired = 0;
};

LadderPrint PrintBlackLadder(const std::string& text, const std::function<void(dbwrite::BuiltDatabase&)>& edit = {}) {
    Job job(text, 0, edit);
    const RasterFormat format = ColourPage();
    LadderPrint result;
    result.code = job.StartPage(2, 1, format);
    EXPECT_EQ(result.code, 0u);
    if (result.code != 0) return result;
    printer::PageImage black(64, 200);
    for (int y = 0; y < 200; ++y) black.Set(y % 64, y);
    try {
        pageprint::SendRows(job.writer, format, {{0, &black}});
        job.writer.EndPage();
    } catch (const CZeltException& e) {
        result.code = e.GetErrorCode();
    }
    if (result.code != 0) return result;
    job.writer.EndJob();
    printer::PrinterModel model(printer::KestrinHead());
    EXPECT_TRUE(model.Run(job.stream.Bytes())) << model.Error();
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        result.fired += sweep.dots.count(0) ? sweep.dots.at(0) : 0;
    }
    return result;
}

// Black's data rows lie every other page location.  A window whose selected
// nozzles all sit between them (a first-nozzle offset of odd page locations,
// a window of every other nozzle from the wrong one, or an advance of odd
// page locations) cannot print the page: it fails, where it once sent each
// row to the nozzle half a row below it.  Where a nozzle of the window's own
// partition is over the rows, the page prints, every row at a place of the
// printer's.  A window from nozzle 5 passes over the page's first row: the
// page fails, where it once dropped that row and reported the rest printed.
TEST(KestrinPageSetup, BlackWindowsThatCannotPutEveryRowUnderANozzleFailWith13) {
    const BlackWindowCase cases[] = {
        {600, 1, 294, 5, 0, "32 600", 13},
        {600, 1, 294, 1, 0, "32 600", 0},   {600, 1, 295, 1, 0, "32 600", 13},  {600, 1, 294, 1, 0, "66 1200", 0},
        {600, 1, 294, 1, 0, "65 1200", 13}, {1200, 2, 294, 1, 1, "32 600", 0},  {1200, 2, 294, 2, 1, "32 600", 13},
        {1200, 2, 294, 2, 2, "32 600", 0},  {1200, 2, 295, 2, 1, "32 600", 0},  {1200, 2, 295, 1, 1, "32 600", 13},
    };
    for (const BlackWindowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.npi << " npi, " << c.partitions << " partitions, offset " << c.offset
                                        << ", window from nozzle " << c.firstNozzle << ", selection " << c.selected
                                        << ", advance " << c.advance);
        const LadderPrint print = PrintBlackLadder(BlackWindowDatabase(c));
        EXPECT_EQ(print.code, c.result);
        if (print.code == 0) {
            EXPECT_EQ(print.fired, 200u);
        }
    }
}

// A head whose third plane lists the black pen as well, at another pitch:
// black stays on the first plane that lists it (1200 nozzles per inch, every
// other nozzle), and the printer lays its data out at that pitch too.
TEST(KestrinPageSetup, ABlackPenThatASecondPlaneListsPrintsAtItsFirstPlanesPitch) {
    std::string text = BlackWindowDatabase({1200, 2, 294, 1, 1, "32 600", 0});
    const std::string third = "@82  u16 PenCount 3";
    ASSERT_NE(text.find(third), std::string::npos);
    text.replace(text.find(third), third.size(), "@82  u16 PenCount 4");
    {
        const OverrideDatabase database(text);
        EXPECT_EQ(printer::KestrinHead().slots[0].nozzlesPerInch, 1200u);
    }
    const LadderPrint print = PrintBlackLadder(text);
    EXPECT_EQ(print.code, 0u);
    EXPECT_EQ(print.fired, 200u);
}

// The test database with black's shingler masks made by the writer: `passes`
// masks of the window's 64 rows, each firing the pixels of `pattern` whose
// number is its pass.
std::string MaskedBlackDatabase(int passes, const std::string& pattern, int advance) {
    std::string text = DatabaseText("type 21 finished", 0, advance);
    const std::size_t at = text.find("subtable sh\n");
    EXPECT_NE(at, std::string::npos);
    const std::size_t end = text.find("end\n", text.find("KestrinShingler", at));
    std::string sh = "subtable sh\n  shingler 1 passes " + std::to_string(passes) +
                     " resolution 600 600\n    entry pen 0 kind 1 levels 1 type 2 subsweeps 1 mask 64 8 " + pattern +
                     "\n  end\n";
    for (int selector = 2; selector <= 9; ++selector) sh += "  shingler " + std::to_string(selector) + " empty\n  end\n";
    const std::size_t last = text.find("end\nentry 0", end);
    text.replace(at, last - at, sh);
    return text;
}

// A one-pass mode prints each row with one nozzle row of black's masks.  With
// every other word of those masks cleared (in the file, past the writer's
// checks), the rows under them lose dots: the page fails with 13 instead of
// being reported printed.  The masks as written print every dot.
TEST(KestrinPageSetup, MasksThatLeaveDotsOfARowUnfiredFailThePageWith13) {
    const std::string text = MaskedBlackDatabase(1, "full", 64);
    const LadderPrint whole = PrintBlackLadder(text);
    EXPECT_EQ(whole.code, 0u);
    EXPECT_EQ(whole.fired, 200u);

    const LadderPrint cleared = PrintBlackLadder(text, [](dbwrite::BuiltDatabase& db) {
        // Every other whole word of the full masks.
        const dbwrite::PlacedRecord record = db.RecordOf("sh", 1);
        bool clear = false, any = false;
        for (std::size_t at = record.offset; at + 4 <= record.offset + record.size; at += 4) {
            if (db.bytes[at] != 0xFF || db.bytes[at + 1] != 0xFF || db.bytes[at + 2] != 0xFF || db.bytes[at + 3] != 0xFF) {
                continue;
            }
            if (clear) std::fill_n(db.bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0});
            any = any || clear;
            clear = !clear;
        }
        if (any) return;
        ADD_FAILURE() << "no mask word to clear";
    });
    EXPECT_EQ(cleared.code, 13u) << cleared.fired;
}

TEST(KestrinPageSetup, APrintModeWhoseShinglerRecordIsRefusedFailsThePage) {
    Job job(DatabaseText("type 21 finished", 11));
    EXPECT_EQ(job.StartPage(2, 1, ColourPage()), 13u);
}

// Kestrin's Shingler keys start at 1: a mode with records 1 to 9 is whole.
TEST(KestrinPageSetup, ThePrintModeCheckTakesKestrinsSelectors) {
    const dbwrite::BuiltDatabase good = dbwrite::BuildDatabaseFromText(DatabaseText(), "good");
    for (const PrintModeFault& f : CheckPrintModes(*OpenDatTable(good.bytes, DatLayout::Headed), KestrinEngineProfile())) {
        ADD_FAILURE() << f.nameId << ": " << f.what;
    }
    const dbwrite::BuiltDatabase refused =
        dbwrite::BuildDatabaseFromText(DatabaseText("type 21 finished", 11), "refused");
    EXPECT_EQ(CheckPrintModes(*OpenDatTable(refused.bytes, DatLayout::Headed), KestrinEngineProfile()).size(), 1u);
}

TEST(KestrinPageSetup, ThePagesKeyMatchesAFormatThePrintModeRegistered) {
    Job job;
    ASSERT_EQ(job.StartPage(2, 1, ColourPage()), 0u);
    const CSwathCutter* cutter = job.Manager().Cutter();
    ASSERT_NE(cutter, nullptr);
    EXPECT_TRUE(cutter->KeyMatched());
    // Three installed planes register nine formats, kestrin's limit.
    EXPECT_EQ(cutter->FormatCount(), 9);
    for (int i = 0; i < cutter->FormatCount(); ++i) {
        const RasterFormatKey& key = cutter->Format(i).key;
        for (std::size_t w = 12; w < key.size(); ++w) EXPECT_EQ(key[w], 0) << "format " << i << " word " << w;
    }
}

TEST(KestrinPageSetup, APageWhoseKeyMatchesNoFormatFailsWith13) {
    Job job;
    EXPECT_EQ(job.StartPage(2, 1, ColourPage(300)), 13u);
    EXPECT_EQ(job.Manager().Cutter(), nullptr);
    // The job goes on.
    EXPECT_EQ(job.StartPage(2, 1, ColourPage()), 0u);
}

TEST(KestrinPageSetup, VerticalOriginFollowsTheEdgeFlag) {
    Job job;
    ASSERT_EQ(job.StartPage(2, 1, ColourPage(), 1), 0u);
    EXPECT_EQ(job.Manager().Page()->verticalOrigin, 150 * -1200 / 600 * 2);
    ASSERT_EQ(job.StartPage(2, 1, ColourPage(), 0), 0u);
    EXPECT_EQ(job.Manager().Page()->verticalOrigin, 168);
}

TEST(KestrinPageSetup, PlanesStartFromNozzleRow294AndPlaneThreeRepeatsPlaneTwo) {
    OverrideDatabase database;
    DatFileSet files = DatFileSet::ForModel(KestrinEngineProfile(), 0);
    CPrintModeConfig config("sorvalen.cfg", &files);
    ASSERT_TRUE(config.HasFeatures());
    const std::array<std::int32_t, 6> counters =
        KestrinPageSetup().AdvanceCounters(config, KestrinEngineProfile().database->modelTable[0], 6);
    EXPECT_EQ(counters, (std::array<std::int32_t, 6>{0, -294, 6, 6, 0, 0}));
}

TEST(KestrinPageSetup, InstalledPlanesAndCutterOffsetsAreFixed) {
    Job job;
    ASSERT_EQ(job.StartPage(2, 1, ColourPage()), 0u);
    const CPrintModeConfig* config = job.Manager().Config();
    ASSERT_NE(config, nullptr);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(config->IsPlaneInstalled(plane), plane < 3) << plane;
    // Pen-map entries 1 and 4 (6 and -5) are planes 0 and 2; rounded to whole
    // rows of 1200 / 600.
    EXPECT_EQ(job.Manager().Cutter()->GetPlaneOffset(0), 6);
    EXPECT_EQ(job.Manager().Cutter()->GetPlaneOffset(1), 0);
    EXPECT_EQ(job.Manager().Cutter()->GetPlaneOffset(2), -4);
}

TEST(KestrinPageSetup, PageRecordTakesKestrinsMediaSpeedBytes) {
    Job job;
    ASSERT_EQ(job.StartPage(2, 1, ColourPage()), 0u);
    const PageRecord& record = job.Manager().GetPageRecord();
    EXPECT_EQ(record.mediaSpeed53, 49);
    EXPECT_EQ(record.ejectValue, 50);
    EXPECT_EQ(record.byte2, 0);
    EXPECT_EQ(record.dryTime, 0x0708);
    EXPECT_EQ(record.mediaSpeed57, 53);
    EXPECT_EQ(record.mediaSpeed58, 54u | 55u << 8 | 56u << 16 | 57u << 24);
    EXPECT_EQ(record.mediaSpeed16, 16);
    EXPECT_EQ(record.mediaSpeed62, 58u | 59u << 8 | 60u << 16 | 61u << 24);
}

// A file whose last record runs past its end is not used at all: the page
// takes the compiled-in mode of media 2 at best quality and its media records.
TEST(KestrinPageSetup, AnOverrideFileThatDoesNotHoldIsIgnoredWhole) {
    Job job(DatabaseText(), 100);
    ASSERT_EQ(job.StartPage(2, 1, ColourPage()), 0u);
    const PageRecord& record = job.Manager().GetPageRecord();
    EXPECT_EQ(record.mediaSpeed53, 4);
    EXPECT_EQ(record.dryTime, 0);
    ASSERT_NE(job.Manager().Config(), nullptr);
    EXPECT_EQ(job.Manager().Config()->GetPlaneNpi(0), 1200) << "the compiled-in heads, not the file's";
}

TEST(KestrinPageSetup, AModeWithoutMediaRecordsKeepsKestrinsDefaults) {
    const MediaSpeedRecord record = KestrinPageSetup().DefaultMediaSpeed();
    EXPECT_EQ(record.U32(12), 1u);
    EXPECT_EQ(record.U32(16), 1u);
    const std::array<std::uint8_t, 12> bytes48{4, 4, 4, 1, 0, 2, 60, 0, 2, 1, 0, 0};
    for (std::size_t i = 0; i < bytes48.size(); ++i) EXPECT_EQ(record.U8(48 + i), bytes48[i]) << 48 + i;
    for (std::size_t i = 68; i < 90; ++i) EXPECT_EQ(record.U8(i), 1) << i;
    // Nothing past the module's 100 bytes: no ink-flux window.
    EXPECT_EQ(record.U32(104), 0u);
    EXPECT_EQ(record.U32(0), 0u);
}

TEST(KestrinPageSetup, OneDirectionWhenThePenMapIsUnchangedAndTheMediaIsNotZero) {
    PageSetup setup;
    const PageInfo info{};
    for (const auto& [changed, media, want] : {std::tuple{false, 2, true}, {false, 0, false}, {true, 2, false}}) {
        setup.penMapChanged = changed;
        setup.mediaCode = media;
        EXPECT_EQ(KestrinPageSetup().OneDirection(setup, info), want);
    }
}

}  // namespace
