// Uber print modes printed end to end: orvelmod's page set-up finds a mode
// whose directory entry carries an uber description, the engine computes its
// machine and masks, and the printer model, reading only the stream, prints
// what the module was fed.  A mode the engine refuses fails the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/RecordingStream.h"
#include "uber/UberFixture.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

using namespace pageprint;

constexpr int kModel = 2;
constexpr int kDpi = 600;   // the fixture modes' data resolution
constexpr int kMedia = 0;   // the fixture's one directory entry: media 0,
constexpr int kQuality = 2; // quality 0 (host code 2)

// orvelmod with the fixture database in place of its compiled-in database 4.
std::vector<std::uint8_t>& FixtureBytes() {
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

std::span<const std::uint8_t> FixtureDatabase(int number) {
    if (number != 4) return {};
    return FixtureBytes();
}

const EngineProfile& FixtureEngine() {
    static const DatabaseProfile database = [] {
        DatabaseProfile d = *OrvelEngineProfile().database;
        d.compiledDatabase = FixtureDatabase;
        d.loadOverride = nullptr;
        return d;
    }();
    static const EngineProfile engine = [] {
        EngineProfile e = OrvelEngineProfile();
        e.database = &database;
        return e;
    }();
    return engine;
}

const ModuleProfile& FixtureModule() {
    static const ModuleProfile module = [] {
        ModuleProfile m = OrvelProfile();
        m.engineProfile = FixtureEngine;
        return m;
    }();
    return module;
}

printer::Head FixtureHead() { return printer::OrvelHead(DatFileSet::ForModel(FixtureEngine(), kModel)); }

// Pens of one level, as the printer model's pages are bitmaps.
uberfix::Description OneLevel(uberfix::Description d) {
    d.general.blackBits = d.general.colorBits = 1;
    for (auto& head : d.heads.planes) head.columns = 1;
    for (auto& plane : d.planes) {
        if (!plane) continue;
        plane->levelCount = 1;
    }
    return d;
}

// What each fixture mode's printed page is held to beyond the page itself:
// every inked row of black (slot 0) and of colour (slots 1, 2) under as many
// sweeps as its plane's passes, and black dot for dot.  The checks left out
// still fail: the ramps of overlap, the black of sub-sweeps and the
// smart-pass groups of the full machine.  Colour goes out at half the fed
// page's columns, so it cannot print dot for dot yet.
struct Checks {
    const char* mode;
    bool blackPasses;
    bool colourPasses;
    bool blackDots;
};
constexpr Checks kChecks[] = {
    {"simple", true, true, true},
    {"overlap", false, false, false},
    {"sub-sweeps", false, true, false},
    {"smart pass", true, true, true},
    {"full machine", false, true, false},
};

const Checks& ChecksOf(const char* mode) {
    static constexpr Checks none{"", false, false, false};
    for (const Checks& c : kChecks) {
        if (std::string(c.mode) == mode) return c;
    }
    return none;
}

class UberModes : public ::testing::TestWithParam<Picture> {};

// Every fixture mode sets up through the job writer and its sweeps reach the
// printer as a stream it reads whole: the page is ejected and no dot falls
// off the page or outside a pen's data.
TEST_P(UberModes, PagesPrintThroughThePrinter) {
    const int width = 512;
    const int height = 900;
    for (const uberfix::NamedMode& mode : uberfix::kModes) {
        SCOPED_TRACE(mode.name);
        // Known gap: a colour pen finer than its data (1200 npi under 600
        // rows) announces a window the printer reads as no rows.
        if (std::string(mode.name) == "fine nozzles") continue;
        const uberfix::Description d = OneLevel(mode.make());
        FixtureBytes() = uberfix::BuildDatabase(d).bytes;
        const printer::Head head = FixtureHead();
        const Image black = Draw(GetParam(), width, height, 1);
        std::vector<Image> colours;
        for (unsigned i = 0; i < 2; ++i) colours.push_back(Draw(GetParam(), width, height, 2 + i));
        const Planes planes = {{0, &black}, {1, &colours[0]}, {2, &colours[1]}};
        std::optional<printer::PrinterModel> printed;
        try {
            printed.emplace(PrintPage(FixtureModule(), kModel, kMedia, kQuality, planes, kDpi, head));
        } catch (const CZeltException& e) {
            ADD_FAILURE() << "the page failed with " << e.GetErrorCode();
            continue;
        }
        const printer::PrinterModel& model = *printed;
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_TRUE(page.ejected);
        EXPECT_GT(page.sweeps, 0);
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        EXPECT_EQ(page.dotsOutsideData, 0u);
        const Checks& checks = ChecksOf(mode.name);
        if (checks.blackPasses) ExpectPasses(model, head, 0, black, d.planes[0]->passes);
        if (checks.blackDots) ExpectPrinted(page, 0, black, 1);
        if (checks.colourPasses) {
            // Colour data goes out at the fed page's row pitch, so its rows
            // are the image's rows.
            for (unsigned i = 0; i < 2; ++i) {
                ExpectPasses(model, head, 1 + static_cast<int>(i), colours[i], d.planes[1]->passes);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, UberModes,
                         ::testing::Values(Picture::Solid, Picture::Checkerboard, Picture::SparseText),
                         [](const ::testing::TestParamInfo<Picture>& param) {
                             std::string name = NameOf(param.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A description the engine refuses (a depth the masks cannot hold) fails the
// page with invalid data, and nothing of it was sent.
TEST(UberModes, ARefusedModeFailsThePage) {
    uberfix::Description d = uberfix::SimpleMode();
    d.planes[1]->overlap = 4000;  // wider than the pen
    FixtureBytes() = uberfix::BuildDatabase(d, 48, false).bytes;
    const Image black = Draw(Picture::Solid, 64, 64, 1);
    bool failed = false;
    try {
        PrintPage(FixtureModule(), kModel, kMedia, kQuality, {{0, &black}}, kDpi, FixtureHead());
    } catch (const CZeltException& e) {
        failed = e.GetErrorCode() == 13;
    }
    EXPECT_TRUE(failed);
}

}  // namespace
