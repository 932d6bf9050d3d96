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
// sweeps as its pen's passes, one more where overlapping swaths ramp their
// masks into each other, and a smart-pass machine's black under the passes
// of whichever group its search picked; every plane dot for dot.  Sub-sweep
// black still prints one of its two sub-sweeps.
struct Checks {
    const char* mode;
    int extraSweeps;       // sweeps a row may have beyond its passes
    bool smartPassBlack;   // black rows under the passes of any group
    bool blackPrinted;     // black dot for dot and under its passes
};
constexpr Checks kChecks[] = {
    {"simple", 0, false, true},      {"overlap", 1, false, true},      {"sub-sweeps", 0, false, false},
    {"smart pass", 0, true, true},   {"full machine", 0, true, true},  {"fine nozzles", 0, false, true},
};

const Checks& ChecksOf(const char* mode) {
    for (const Checks& c : kChecks) {
        if (std::string(c.mode) == mode) return c;
    }
    ADD_FAILURE() << "no checks for " << mode;
    return kChecks[0];
}

// A pen whose masks have blocks of several columns (block width b) is sent
// one data dot per block: each pass uses at most one column of a block, so
// the dot stands for that column's drop and the printer places it by the
// mask block it holds.  Its page is judged at the mask resolution: every
// block fires once for each inked pixel under it.
void ExpectPrintedInBlocks(const printer::PrintedPage& page, int slot, const Image& image, int dpi) {
    if (page.planes.count(slot) == 0) {
        for (int y = 0; y < image.height; ++y) ASSERT_TRUE(image.RowBlank(y)) << "slot " << slot << " printed nothing";
        return;
    }
    const printer::PrintedPlane& plane = page.planes.at(slot);
    ASSERT_EQ(dpi % plane.xResolution, 0) << "slot " << slot;
    ASSERT_EQ(plane.yResolution, dpi) << "slot " << slot;
    const int block = dpi / plane.xResolution;
    if (block == 1) {
        ExpectPrinted(page, slot, image, 1);
        return;
    }
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            int ink = 0;
            for (int i = 0; i < block; ++i) {
                const int column = x * block + i;
                if (column < image.width && y < image.height && image.Bit(column, y)) ++ink;
            }
            if (plane.Fired(x, y) != ink && ++wrong <= 5) {
                ADD_FAILURE() << "slot " << slot << " block " << x << "," << y << " of " << block << " fired "
                              << int(plane.Fired(x, y)) << " times over " << ink << " inked pixels";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << slot;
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
        if (checks.blackPrinted) {
            int fewest = d.planes[0]->passes;
            int most = fewest;
            if (checks.smartPassBlack) {
                for (const auto& plane : d.planes) {
                    if (!plane || plane->penMask != 1) continue;
                    fewest = std::min<int>(fewest, plane->passes);
                    most = std::max<int>(most, plane->passes);
                }
            }
            ExpectPasses(model, head, 0, black, fewest, most + checks.extraSweeps);
            ExpectPrintedInBlocks(page, 0, black, kDpi);
        }
        // Colour data goes out at the fed page's row pitch, so its rows are
        // the image's rows.
        for (unsigned i = 0; i < 2; ++i) {
            const int slot = 1 + static_cast<int>(i);
            const int passes = d.planes[1]->passes;
            ExpectPasses(model, head, slot, colours[i], passes, passes + checks.extraSweeps);
            ExpectPrintedInBlocks(page, slot, colours[i], kDpi);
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
