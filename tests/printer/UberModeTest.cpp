// Uber print modes printed end to end: orvelmod's page set-up finds a mode
// whose directory entry carries an uber description, the engine computes its
// machine and masks, and the printer model, reading only the stream, prints
// what the module was fed.  A mode the engine refuses fails the page.  The
// fixture modes print with pens of one column; database 4's modes that jobs
// reach print on model 2's heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "orvel/OrvelProfile.h"
#include "printer/FixtureModule.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "uber/UberFixture.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/prtdata.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

namespace {

using namespace pageprint;

constexpr int kModel = 2;
constexpr int kDpi = 600;   // the fixture modes' data resolution
constexpr int kMedia = 0;   // the fixture's one directory entry: media 0,
constexpr int kQuality = 2; // quality 0 (host code 2)

// orvelmod reads the fixture database as its compiled-in database 4.
constexpr int kDatabase = 4;

printer::Head FixtureHead() { return printer::OrvelHead(DatFileSet::ForModel(FixtureEngine(), kModel)); }

// Pens of one level, as the printer model's pages are bitmaps.
uberfix::Description OneLevel(uberfix::Description d) {
    d.general.blackBits = d.general.colorBits = 1;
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
// of whichever group its search picked; every plane dot for dot.
struct Checks {
    const char* mode;
    int extraSweeps;       // sweeps a row may have beyond its passes
    bool smartPassBlack;   // black rows under the passes of any group
    bool blackPrinted;     // black dot for dot and under its passes
};
constexpr Checks kChecks[] = {
    {"simple", 0, false, true},      {"overlap", 1, false, true},      {"sub-sweeps", 0, false, true},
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

// Prints a page through `print` and checks what every printed page must
// show: one page, ejected, no dot off the page or outside its pen's data.
// Null when the page failed or did not come out whole.
const printer::PrintedPage* PrintWhole(std::optional<printer::PrinterModel>& printed,
                                       const std::function<printer::PrinterModel()>& print) {
    try {
        printed.emplace(print());
    } catch (const CZeltException& e) {
        ADD_FAILURE() << "the page failed with " << e.GetErrorCode();
        return nullptr;
    }
    if (printed->Pages().size() != 1) {
        ADD_FAILURE() << printed->Pages().size() << " pages";
        return nullptr;
    }
    const printer::PrintedPage& page = printed->Pages()[0];
    EXPECT_TRUE(page.ejected);
    EXPECT_GT(page.sweeps, 0);
    EXPECT_EQ(page.dotsOutsidePage, 0u);
    EXPECT_EQ(page.dotsOutsideData, 0u);
    return &page;
}

std::string PictureName(const ::testing::TestParamInfo<Picture>& param) {
    std::string name = NameOf(param.param);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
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
        UseFixtureDatabase(kDatabase, uberfix::BuildDatabase(d).bytes);
        const printer::Head head = FixtureHead();
        const Image black = Draw(GetParam(), width, height, 1);
        std::vector<Image> colours;
        for (unsigned i = 0; i < 2; ++i) colours.push_back(Draw(GetParam(), width, height, 2 + i));
        const Planes planes = {{0, &black}, {1, &colours[0]}, {2, &colours[1]}};
        std::optional<printer::PrinterModel> printed;
        const printer::PrintedPage* whole = PrintWhole(
            printed, [&] { return PrintPage(FixtureModule(), kModel, kMedia, kQuality, planes, kDpi, head); });
        if (whole == nullptr) continue;
        const printer::PrinterModel& model = *printed;
        const printer::PrintedPage& page = *whole;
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
                         ::testing::Values(Picture::Solid, Picture::Checkerboard, Picture::SparseText), PictureName);

// The pages of a job that prints one computed mode again and again take the
// masks generated for its first page: they print alike.
TEST(UberModes, LaterPagesOfAJobPrintAsTheFirst) {
    const uberfix::Description d = OneLevel(uberfix::OverlapMode());
    UseFixtureDatabase(kDatabase, uberfix::BuildDatabase(d).bytes);
    const Image black = Draw(Picture::SparseText, 256, 300, 1);
    const Image colour = Draw(Picture::SparseText, 256, 300, 2);
    const printer::PrinterModel model = PrintPage(FixtureModule(), kModel, kMedia, kQuality,
                                                  {{0, &black}, {1, &colour}}, kDpi, FixtureHead(), nullptr, 3);
    ASSERT_EQ(model.Pages().size(), 3u);
    const printer::PrintedPage& first = model.Pages()[0];
    ASSERT_EQ(first.planes.size(), 2u);
    for (std::size_t i = 1; i < 3; ++i) {
        const printer::PrintedPage& later = model.Pages()[i];
        EXPECT_EQ(later.sweeps, first.sweeps) << i;
        for (const auto& [slot, plane] : first.planes) {
            ASSERT_EQ(later.planes.count(slot), 1u) << i;
            EXPECT_EQ(later.planes.at(slot).fired, plane.fired) << "page " << i << " slot " << slot;
        }
    }
    ExpectPrintedInBlocks(first, 0, black, kDpi);
}

// Black in two sub-sweeps beside colour in one, with colour's passes once or
// twice black's: the loader takes the pair's sub-sweeps from colour, so black
// would print through only the first of its two sub-sweep masks.
uberfix::Description BlackSplitBesideWholeColour(std::uint8_t colourPasses) {
    uberfix::Description d = OneLevel(uberfix::SimpleMode());
    d.planes[0]->passes = 2;
    d.planes[1]->passes = colourPasses;
    d.planes[2]->passes = 2;
    d.planes[2]->subSweeps = 2;
    d.planes[2]->subSweepAdvance = 16;
    return d;
}

// A description the engine refuses fails the page with invalid data, and
// nothing of it was sent.
TEST(UberModes, ARefusedModeFailsThePage) {
    uberfix::Description tooWide = uberfix::SimpleMode();
    tooWide.planes[1]->overlap = 4000;  // wider than the pen
    const std::pair<const char*, uberfix::Description> refused[] = {
        {"overlap wider than the pen", tooWide},
        {"black split beside colour in 2 passes", BlackSplitBesideWholeColour(2)},
        {"black split beside colour in 4 passes", BlackSplitBesideWholeColour(4)},
    };
    for (const auto& [name, d] : refused) {
        SCOPED_TRACE(name);
        UseFixtureDatabase(kDatabase, uberfix::BuildDatabase(d, 48, false).bytes);
        const Image black = Draw(Picture::Solid, 64, 64, 1);
        const Image colour = Draw(Picture::Solid, 64, 64, 2);
        bool failed = false;
        try {
            PrintPage(FixtureModule(), kModel, kMedia, kQuality, {{0, &black}, {1, &colour}}, kDpi, FixtureHead());
        } catch (const CZeltException& e) {
            failed = e.GetErrorCode() == 13;
        }
        EXPECT_TRUE(failed);
    }
}

// Every computed print mode of orvelmod's database 4 that a job reaches:
// model 2 with all its pens, the media, quality and job kind of the mode's
// first directory entry of variant 0 (or of `variant`), a page at the mode's
// data resolution.
struct ReachedMode {
    std::string name;
    int media = 0;
    int qualityCode = 0;
    int jobKind = 0;
    int dpi = 0;
    bool black = false;
    bool colour = false;
    bool replacement = false;  // its masks keep dead nozzles out
    std::map<int, std::pair<int, int>> passes;  // fewest and most sweeps over a row, by pen slot
    std::map<int, int> drops;                   // drops of an inked pixel, by pen slot (0: varies)
};

constexpr int kQualityCodes[] = {2, 1, 0, -1, -2};
constexpr int kColourSlots[] = {1, 2, 3, 4, 5, 6};

std::vector<ReachedMode> ReachedModes(int variant = 0) {
    std::vector<ReachedMode> modes;
    DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
    const DatTable& table = files.PrimaryTable();
    std::set<std::int32_t> seen;
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::int32_t records = SlotOffset(entry, 5);
        const int key = EntryKey(entry) - 1;
        // Modes under another variant wait there until they print as fed.
        if (records == kNoSubTable || key % 32 != variant || !seen.insert(records).second) continue;
        const int inputs = key / 32;
        ReachedMode mode;
        mode.name = "NameID " + std::to_string(key + 1);
        mode.media = inputs % 10;
        mode.qualityCode = kQualityCodes[inputs / 10 % 6 % 5];
        mode.jobKind = inputs / 60 % 5;
        EXPECT_EQ(inputs / 300, 2) << mode.name << ": not reached with model 2's pens";
        files.ResourceCursor() = CursorRecord{table.Tables(), entry};
        CPrintModeConfig config("sorvalen.cfg", &files);
        UPMD upmd("", &files);
        PrintJobParams job = uberfix::StandardJob();
        // The entry's own quality and media records, as the page set-up reads them.
        QuoBlock quo;
        MediaSpeedRecord mediaSpeed;
        CQuoDescriptor("", &files).GetBlock(quo);
        CMediaSpeedDescriptor("", &files).GetMediaSpeedRecord(mediaSpeed);
        const DerivedPrintParams derived = DerivePrintParams(quo, mediaSpeed, false);
        AssertRecorder checks;
        if (!upmd.BuildEngine(&config, &job, &derived) || upmd.Engine() == nullptr) {
            ADD_FAILURE() << mode.name << ": the engine refuses it";
            continue;
        }
        const CUberEngine& e = *upmd.Engine();
        const UberFile& file = *upmd.GetUberFile();
        mode.dpi = file.colorDataResY;
        mode.black = e.colorOnly == 0;
        mode.colour = e.blackOnly == 0;
        mode.replacement = e.nozzleReplacement != 0;
        for (int g = 0; g < uber::kGroups; ++g) {
            const UberPenGroup& grp = e.Group(g);
            if (grp.installed == 0) continue;
            for (int s = 0; s <= 6; ++s) {
                const UberSelector& sel = e.Selector(g, s);
                if (sel.active == 0) continue;
                const int passes = s == 0 ? grp.blackPasses : grp.colorPasses;
                const int extra = sel.overlap != 0 || sel.sineAmplitude != 0 ? 1 : 0;
                auto [range, fresh] = mode.passes.try_emplace(s, passes, passes + extra);
                range->second.first = std::min(range->second.first, passes);
                range->second.second = std::max(range->second.second, passes + extra);
                // Depletion leaves out some of a pixel's drops: the count varies.
                const int level = sel.depletionPercent != 0 ? 0 : sel.highestLevel;
                auto [drops, first] = mode.drops.try_emplace(s, level);
                if (!first && drops->second != level) drops->second = 0;
            }
        }
        modes.push_back(mode);
    }
    files.ResourceCursor() = CursorRecord{};
    return modes;
}

// The module as the host drives it for a job of `jobKind`, with the
// print-mode variant `variant` when it is given.
ModuleProfile ModuleFor(int jobKind, int variant = -1) {
    ModuleProfile m = OrvelProfile();
    m.jobWriterMode = (jobKind << 8) | (variant >= 0 ? variant : (m.jobWriterMode & 0xFF));
    return m;
}

// Each printed dot of `slot` fires the drops of the inked pixels it covers:
// the page is judged in cells of the coarser of the fed and printed pitches.
void ExpectDrops(const printer::PrintedPage& page, int slot, const Image& image, int dpi, int drops) {
    if (page.planes.count(slot) == 0) {
        for (int y = 0; y < image.height; ++y) ASSERT_TRUE(image.RowBlank(y)) << "slot " << slot << " printed nothing";
        return;
    }
    const printer::PrintedPlane& plane = page.planes.at(slot);
    // Cells at the coarser pitch: fed pixels and printed dots each land in one.
    const int cellX = std::min<int>(dpi, plane.xResolution);
    const int cellY = std::min<int>(dpi, plane.yResolution);
    ASSERT_EQ(std::max<int>(dpi, plane.xResolution) % cellX, 0) << "slot " << slot;
    ASSERT_EQ(std::max<int>(dpi, plane.yResolution) % cellY, 0) << "slot " << slot;
    const int fedX = dpi / cellX, fedY = dpi / cellY;
    const int printedX = plane.xResolution / cellX, printedY = plane.yResolution / cellY;
    std::map<std::pair<int, int>, std::pair<int, int>> cells;  // fed drops, printed drops
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.Bit(x, y)) cells[{x / fedX, y / fedY}].first += std::max(drops, 1);
        }
    }
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const int fired = plane.Fired(x, y);
            if (fired == 0) continue;
            cells[{x / printedX, y / printedY}].second += fired;
        }
    }
    for (const auto& [cell, counts] : cells) {
        const bool right = drops != 0 ? counts.first == counts.second : (counts.first == 0) == (counts.second == 0);
        if (!right && ++wrong <= 5) {
            ADD_FAILURE() << "slot " << slot << " cell " << cell.first << "," << cell.second << " fired "
                          << counts.second << " drops for " << counts.first;
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << slot;
}

// Prints `mode` with every plane it has a pen for drawn as `picture`, and
// holds the page to the fed planes drop for drop and every nozzle row of ink
// to the passes of the groups that print it.
void PrintDropForDrop(const ReachedMode& mode, Picture picture, const printer::Head& head, int variant = -1) {
    SCOPED_TRACE(mode.name);
    const int width = 256;
    const int height = 320;
    std::vector<Image> images;
    for (int slot = 0; slot <= 6; ++slot) images.push_back(Draw(picture, width, height, static_cast<unsigned>(slot + 1)));
    Planes planes;
    if (mode.black) planes.emplace_back(0, &images[0]);
    if (mode.colour) {
        for (int slot : kColourSlots) planes.emplace_back(slot, &images[static_cast<std::size_t>(slot)]);
    }
    const ModuleProfile module = ModuleFor(mode.jobKind, variant);
    std::optional<printer::PrinterModel> printed;
    const printer::PrintedPage* page = PrintWhole(
        printed, [&] { return PrintPage(module, kModel, mode.media, mode.qualityCode, planes, mode.dpi, head); });
    if (page == nullptr) return;
    for (const auto& [slot, image] : planes) {
        const auto drops = mode.drops.find(slot);
        if (drops == mode.drops.end()) {
            ADD_FAILURE() << "slot " << slot << " has no pen in the mode";
            continue;
        }
        ExpectDrops(*page, slot, *image, mode.dpi, drops->second);
        const auto [fewest, most] = mode.passes.at(slot);
        ExpectPasses(*printed, head, slot, *image, fewest, most, mode.dpi);
    }
}

// Each reached mode prints the fed planes drop for drop (every inked pixel
// gets its drops, nothing else fires), and every nozzle row of ink lies under
// the passes of the groups that print it, one more along overlapping ramps.
// One picture over every kParts-th mode, so that each part stays short under
// the sanitizers.
constexpr int kParts = 3;
class ReachedUberModes : public ::testing::TestWithParam<std::tuple<Picture, int>> {};

TEST_P(ReachedUberModes, PrintTheFedBitmapDropForDrop) {
    const auto [picture, part] = GetParam();
    const std::vector<ReachedMode> modes = ReachedModes();
    EXPECT_GE(modes.size(), 31u);  // the modes jobs reach today
    for (std::size_t i = static_cast<std::size_t>(part); i < modes.size(); i += kParts) {
        PrintDropForDrop(modes[i], picture, printer::OrvelHead(kModel));
    }
}

// Modes parked under variant 2 that print as fed: model 2 sends 600 or 1200
// dpi pages by quality, and its qualities 0 and 1, the ones with four
// passes, take 1200 dpi rows, so no job reaches 300 dpi modes, nor 600 dpi
// modes in four passes.  Fed their rows through that variant, each pixel
// fires its drops (over 4 x 4 firing places at 300 dpi, 2 x 2 at 600).
// A shape is the data resolution and the passes of the pen that takes the
// most in all its groups (0: any): machine 4's 600 dpi mode, whose every pen
// has a two-pass group, is the shape of two passes.
struct ParkedShape {
    int dpi;
    int passes;
    int modes;
};
constexpr ParkedShape kParkedShapes[] = {
    {300, 0, 2},  // 1-bit in one pass, 2-bit in two
    {600, 4, 4},  // plain, with overlap, machine 1's smart black, colour only
    {600, 2, 1},  // machine 4's smart passes in two
};

void PrintTo(const ParkedShape& shape, std::ostream* os) {
    *os << shape.dpi << " dpi, " << shape.passes << " passes";
}

int MostPassesOfAllGroups(const ReachedMode& mode) {
    int most = 0;
    for (const auto& [slot, range] : mode.passes) most = std::max(most, range.first);
    return most;
}

// The 300 dpi masks have blocks of one column, so the load sweep states no
// sub-sweep count for their pens: the printer takes it from its head, as
// many streams as the plane has nozzle columns (two on model 2).
class ParkedUberModes : public ::testing::TestWithParam<ParkedShape> {};

TEST_P(ParkedUberModes, PrintTheFedBitmapDropForDrop) {
    constexpr int kParkedVariant = 2;
    constexpr int kModelTwoColumns = 2;
    const ParkedShape& shape = GetParam();
    printer::Head head = printer::OrvelHead(kModel);
    for (printer::HeadSlot& slot : head.slots) slot.subSweeps = kModelTwoColumns;
    int printed = 0;
    for (const ReachedMode& mode : ReachedModes(kParkedVariant)) {
        if (mode.dpi != shape.dpi || (shape.passes != 0 && MostPassesOfAllGroups(mode) != shape.passes)) continue;
        ++printed;
        for (Picture picture : {Picture::Solid, Picture::Checkerboard, Picture::SparseText}) {
            SCOPED_TRACE(NameOf(picture));
            PrintDropForDrop(mode, picture, head, kParkedVariant);
        }
    }
    EXPECT_EQ(printed, shape.modes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParkedUberModes, ::testing::ValuesIn(kParkedShapes),
                         [](const ::testing::TestParamInfo<ParkedShape>& param) {
                             return std::to_string(param.param.dpi) + "dpi_" +
                                    (param.param.passes == 0 ? std::string("any")
                                                             : std::to_string(param.param.passes)) +
                                    "_passes";
                         });

INSTANTIATE_TEST_SUITE_P(Pictures, ReachedUberModes,
                         ::testing::Combine(::testing::Values(Picture::Solid, Picture::Checkerboard,
                                                              Picture::SparseText),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<Picture, int>>& param) {
                             std::string name = NameOf(std::get<0>(param.param));
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_part" + std::to_string(std::get<1>(param.param));
                         });

// A job that knows its pens' dead nozzles hands them to the modes that
// replace dead nozzles: their masks never ask a dead nozzle to fire, and a
// printer whose nozzles are dead as the tables say still prints the page drop
// for drop.  Without the tables the same printer drops the dead nozzles' dots.
// The first sweeps of a page print shortened windows, two rows apart, that
// read the masks shifted by their mask value (the 4-pass mode's black by 123
// rows a sweep up to nozzle 389, its colour by 87 up to nozzle 281), and so
// do the black sweeps that lead in to colour further down a page (the other
// way, from nozzle 124 on): there a dead nozzle would fire the mask row of a
// live one.  The cases put dead nozzles in those windows, in pairs that step
// apart and in pairs a shift apart.
struct DeadNozzles {
    const char* name;
    std::vector<std::uint16_t> black;
    std::vector<std::uint16_t> colour;
};

void PrintTo(const DeadNozzles& dead, std::ostream* os) { *os << dead.name; }

const DeadNozzles kDeadNozzles[] = {
    {"lone_pair_and_ends", {40, 41, 200, 470}, {17, 150, 151, 290, 340}},
    {"in_the_first_windows", {10, 299, 300, 333, 350, 360, 389}, {8, 15, 100, 180, 250, 281}},
    {"past_the_first_windows", {420, 450, 480, 505}, {300, 330, 360}},
    {"pairs_two_apart", {10, 12, 135, 137}, {10, 12, 135, 137}},
    {"pairs_a_shift_apart", {40, 163, 301, 424}, {30, 117, 204, 291}},
};

// Two pages: every plane solid, and a longer one with black alone down to
// kColourFrom, where colour joins it.
struct ReplacementPage {
    int rows;
    int colourFrom;
};
constexpr ReplacementPage kReplacementPages[] = {{320, 0}, {1024, 600}};

class NozzleReplacement : public ::testing::TestWithParam<DeadNozzles> {};

TEST_P(NozzleReplacement, PrintsAroundTheJobsDeadNozzles) {
    const DeadNozzles& dead = GetParam();
    const DeadNozzleTable black{static_cast<std::uint16_t>(dead.black.size()), 0, 0, dead.black.data()};
    const DeadNozzleTable colour{static_cast<std::uint16_t>(dead.colour.size()), 0, 0, dead.colour.data()};
    std::array<const DeadNozzleTable*, kNeddPens> tables{};
    tables[0] = &black;
    for (int slot : kColourSlots) tables[static_cast<std::size_t>(slot)] = &colour;
    printer::Head head = printer::OrvelHead(kModel);
    head.slots[0].deadNozzles = dead.black;
    for (int slot : kColourSlots) head.slots[static_cast<std::size_t>(slot)].deadNozzles = dead.colour;

    int replacing = 0;
    for (const ReachedMode& mode : ReachedModes()) {
        if (!mode.replacement) continue;
        ++replacing;
        SCOPED_TRACE(mode.name);
        const ModuleProfile module = ModuleFor(mode.jobKind);
        for (const auto [rows, colourFrom] : kReplacementPages) {
            SCOPED_TRACE("colour from row " + std::to_string(colourFrom));
            std::vector<Image> images;
            for (int slot = 0; slot <= 6; ++slot) {
                Image& image = images.emplace_back(Draw(Picture::Solid, 256, rows, static_cast<unsigned>(slot + 1)));
                for (int y = 0; slot != 0 && y < colourFrom; ++y) {
                    std::ranges::fill(image.rows[static_cast<std::size_t>(y)], std::uint8_t{0});
                }
            }
            Planes planes = {{0, &images[0]}};
            for (int slot : kColourSlots) planes.emplace_back(slot, &images[static_cast<std::size_t>(slot)]);
            for (const bool known : {true, false}) {
                SCOPED_TRACE(known ? "tables given" : "no tables");
                std::optional<printer::PrinterModel> printed;
                const printer::PrintedPage* page = PrintWhole(printed, [&] {
                    return PrintPage(module, kModel, mode.media, mode.qualityCode, planes, mode.dpi, head, nullptr, 1,
                                     known ? std::span<const DeadNozzleTable* const>(tables)
                                           : std::span<const DeadNozzleTable* const>());
                });
                if (page == nullptr) continue;
                if (!known) {
                    EXPECT_GT(page->dotsOnDeadNozzles, 0u);
                    continue;
                }
                EXPECT_EQ(page->dotsOnDeadNozzles, 0u);
                for (const auto& [slot, image] : planes) {
                    ExpectDrops(*page, slot, *image, mode.dpi, mode.drops.at(slot));
                }
            }
        }
    }
    EXPECT_EQ(replacing, 2);
}

INSTANTIATE_TEST_SUITE_P(DeadNozzles, NozzleReplacement, ::testing::ValuesIn(kDeadNozzles),
                         [](const ::testing::TestParamInfo<DeadNozzles>& param) { return param.param.name; });

}  // namespace
