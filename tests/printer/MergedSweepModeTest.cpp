// A print mode whose black-and-colour element merges the sweeps of every pen
// of the heads into one: up to 28 pens that sweep prints; beyond, the merge
// cannot hold them and the page fails with error 13 before any sweep of it
// goes out, rather than sending one group's part and dropping the others,
// whose rows the cutter has already counted as printed.  The mode is written
// like the shipped ones (the media and quality records and the black-and-
// colour template of modes.db) over crafted heads of five colour planes, and
// printed in place of orvelmod's database 4, through its job writer and
// through its render interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "database/DbFixtures.h"
#include "frame/LiveModule.h"
#include "printer/FixtureModule.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/ZemviPackets.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

using namespace pageprint;

constexpr int kModel = 2;     // the render module's printer model,
constexpr int kDatabase = 4;  // whose primary database is number 4
constexpr int kMedia = 0;     // NameID 641: media 0,
constexpr int kQuality = 0;   // print-mode quality 2
constexpr int kDpi = 600;
constexpr int kRasterPlanes = 18;  // raster plane = pen id, 0 to 17

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Black (pen 0) and five colour planes of 96 nozzles at 600 per inch, their
// first nozzles level, holding `colourPens` colour pens.  Colour plane p
// holds pen p, so that the host's colour planes 1 to 5 reach every one of
// them.  Pen ids index 28-entry tables, so heads of more than 27 colour pens
// name pen 27 again.
fixtures::FeaturesDesc Heads(int colourPens) {
    std::vector<std::vector<std::uint32_t>> pens = {
        {0}, {1, 6, 7, 8, 9, 10}, {2, 11, 12, 13, 14, 15}, {3, 16, 17, 18, 19, 20}, {4, 21, 22, 23, 24, 25}, {5, 26, 27},
    };
    for (int extra = 27; extra < colourPens; ++extra) pens[5].push_back(27);
    fixtures::FeaturesDesc heads;
    for (std::uint8_t plane = 0; plane < 6; ++plane) {
        heads.planes.push_back({.nozzles = 96, .npi = 600, .partitions = 1, .firstNozzle = 0, .resolution = 1200,
                                .planeId = plane, .columns = 1, .pens = pens[plane]});
    }
    heads.penSets[0] = heads.penSets[1] = heads.penSets[2] = {2, 2, 2, 2, 2, 2};
    heads.penSets[3] = {1, 1, 1, 1, 1, 1};
    return heads;
}

// One pass: black and every colour pen print the whole 96-row window, the
// colour pens from one group over planes 1 to 5 (mask 31).
std::string ModeText() {
    std::ostringstream text;
    text << "module orvel\nformat 604\n"
            "entry 0 common common common common common common\n"
            "template pmk12345 NAME NPI\n"
            "subtable $NAME\n  pmspec\n    planes 0 1 2 3 4 5 6\n    machine 2\n";
    for (int plane = 0; plane <= 5; ++plane) text << "    store 0 $NPI $NPI 1 " << plane << "\n";
    text << "  end\nend\nendtemplate\n"
            "subtable sh1x96\n"
            "  shingler 0 passes 1 resolution 600 600\n"
            "    entry pen 0 kind 1 levels 1 type 2 subsweeps 1 mask 96 4 columns\n  end\n"
            "  shingler 1 passes 1 resolution 600 600\n"
            "    entry pen 1 kind 1 levels 1 type 2 subsweeps 1 mask 96 4 columns\n";
    for (int pen = 2; pen <= 27; ++pen) text << "    entry pen " << pen << " kind 1 levels 1 type 2 subsweeps 1 shared\n";
    text << "  end\n";
    for (int s = 2; s < 8; ++s) text << "  shingler " << s << " empty\n  end\n";
    // kc ID NAMEID SHINGLERS NPI LAYOUT COLOURS KFIRST KLAST CFIRST CLAST SWATH FIRST GRAIN
    text << "end\nuse kc m0q2 641 sh1x96 600 k12345 31 1 96 1 96 96 1 2\n";
    return text.str();
}

std::vector<std::uint8_t> Database(int colourPens) {
    dbwrite::DatabaseSource source = dbwrite::ParseDatabaseSource(
        {{"modes.db", ReadText(ZEMVI_ORVEL_DB_DIR "/modes.db")}, {"merged", ModeText()}});
    fixtures::AddOrvelFeatures(source.Common().Add(1, "features"), Heads(colourPens));
    return dbwrite::BuildDatabase(source).bytes;
}

// Every raster plane inked from the first row on, each a picture of its own.
struct Page {
    Page() {
        for (int id = 0; id < kRasterPlanes; ++id) {
            Image& image = images.emplace_back(64, 150);
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    if ((3 * x + 5 * y + id) % 7 == 0) image.Set(x, y);
                }
            }
        }
        PlaneTable table{};
        for (int id = 0; id < kRasterPlanes; ++id) {
            planes.emplace_back(id, &images[static_cast<std::size_t>(id)]);
            table[static_cast<std::size_t>(id)] = {1, kDpi, kDpi, 0, id};
        }
        format.Set(kRasterPlanes, table, 4);
        info.kind = kPageInfoKind;
        info.horizontalResolution = info.verticalResolution = kDpi;
        info.pageWidth = 64;
        info.pageHeight = 150;
    }
    std::vector<Image> images;
    Planes planes;
    RasterFormat format;
    PageInfo info{};
};

struct Printed {
    std::optional<std::uint32_t> error;  // the page's CZeltException
    std::vector<std::uint8_t> stream;    // the whole job
    std::vector<std::string> checks;
};

// One job of one page; the job is ended whether the page printed or failed,
// so the stream holds everything the module sent.
Printed PrintJob(const Page& page) {
    Printed printed;
    AssertRecorder checks;
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer(FixtureModule(), kModel, FixtureModule().jobWriterMode);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
    PageInfo info = page.info;
    try {
        writer.StartPage(kMedia, &info, kQuality, page.format);
        SendRows(writer, page.format, page.planes);
        writer.EndPage();
    } catch (const CZeltException& e) {
        printed.error = e.GetErrorCode();
    }
    writer.EndJob();
    printed.stream = stream.Bytes();
    printed.checks = checks.Messages();
    return printed;
}

int Count(const std::vector<std::uint8_t>& stream, std::uint8_t command) {
    const ZemviParseResult parsed = ParseZemviStream(stream);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return static_cast<int>(std::count_if(parsed.packets.begin(), parsed.packets.end(), [&](const ZemviPacket& p) {
        return p.type != zemvi::kTypeSync && p.type != zemvi::kTypeSyncComplete && p.command == command;
    }));
}

const char* const kTooManyPens = "Sweep contains more than the supported number of pens";

TEST(MergedSweepPage, TwentyEightPensPrintInOneSweep) {
    UseFixtureDatabase(kDatabase, Database(27));
    const Page page;
    const Printed printed = PrintJob(page);
    ASSERT_FALSE(printed.error) << "the page failed with " << *printed.error;
    EXPECT_FALSE(std::count(printed.checks.begin(), printed.checks.end(), kTooManyPens));
    printer::PrinterModel model(printer::OrvelHead(DatFileSet::ForModel(FixtureEngine(), kModel)));
    ASSERT_TRUE(model.Run(printed.stream)) << model.Error();
    ASSERT_EQ(model.Pages().size(), 1u);
    const printer::PrintedPage& out = model.Pages()[0];
    EXPECT_TRUE(out.ejected);
    EXPECT_EQ(out.dotsOutsidePage, 0u);
    for (int slot = 0; slot < kRasterPlanes; ++slot) {
        ExpectPrinted(out, slot, page.images[static_cast<std::size_t>(slot)], 1);
    }
    // Black and the colour pens go out together, every sweep.
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) EXPECT_EQ(sweep.pens.size(), 18u);
}

// The merge each crafted head overfills, by the check it reports: 28
// colour pens still merge, and with black overfill the sweep; 29 already
// overfill the colour planes' merge, and black must not go out alone.
struct Overfill {
    int colourPens;
    const char* merge;
};
constexpr Overfill kOverfills[] = {{28, "Doh!"}, {29, "Too many pens to merge"}};

TEST(MergedSweepPage, MorePensThanASweepHoldsFailThePageBeforeAnySweep) {
    for (const Overfill& c : kOverfills) {
        SCOPED_TRACE(c.colourPens);
        UseFixtureDatabase(kDatabase, Database(c.colourPens));
        const Printed printed = PrintJob(Page());
        if (!printed.error) {
            ADD_FAILURE() << "the page printed, " << Count(printed.stream, zemvi::command::kLoadSweep) << " sweeps";
            continue;
        }
        EXPECT_EQ(*printed.error, 13u);
        EXPECT_TRUE(std::count(printed.checks.begin(), printed.checks.end(), kTooManyPens));
        EXPECT_TRUE(std::count(printed.checks.begin(), printed.checks.end(), c.merge));
        EXPECT_EQ(Count(printed.stream, zemvi::command::kLoadPage), 1);
        EXPECT_EQ(Count(printed.stream, zemvi::command::kLoadSweep), 0);
        EXPECT_EQ(Count(printed.stream, zemvi::command::kSweepData), 0);
        EXPECT_EQ(Count(printed.stream, zemvi::command::kEjectPage), 0);
    }
}

// The same failure as the host meets it: the bands that reach the merge
// fail with error 13, so does the page's end whichever call met it first,
// and the job then ends with no sweep and no eject in its stream.
class MergedSweepHost : public QuietPlatform {};

TEST_F(MergedSweepHost, ThePageFailsAtTheRenderInterface) {
    for (const Overfill& c : kOverfills) {
        SCOPED_TRACE(c.colourPens);
        UseFixtureDatabase(kDatabase, Database(c.colourPens));
        LiveModule m(FixtureModule());
        m.source.groups[0] = FakeGroup{.present = true, .planes = 5, .rows = 4};  // colour planes 1 to 5
        ASSERT_EQ(m.module.StartJob(), 0);
        ASSERT_EQ(m.module.StartPage(), 0);
        try {
            m.module.RenderBand(false);
            m.module.RenderBand(true);
        } catch (const CZeltException& e) {
            EXPECT_EQ(e.GetErrorCode(), 13u);
        }
        try {
            m.module.EndPage();
            ADD_FAILURE() << "the page ended as printed";
        } catch (const CZeltException& e) {
            EXPECT_EQ(e.GetErrorCode(), 13u);
        }
        EXPECT_EQ(m.module.EndJob(), 0);
        const std::vector<std::string> kinds = Kinds(Parse(m.stream.Bytes()));
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "load page"), 1);
        for (const char* never : {"load sweep", "sweep data", "eject page"}) {
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), never), 0) << never;
        }
    }
}

}  // namespace
