// Every authored resource print mode of every compiled-in orvel database,
// printed end to end: the job writer's page set-up finds the mode, the swath
// cutter's state machine cuts the page into sweeps, the swath builder masks
// and codes them, and the printer model, reading only the stream, prints
// each plane.  What it printed must be the bitmap the module was fed, dot for
// dot, every dot fired by the passes of its mode and none off the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orvel/OrvelProfile.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "printer/PrinterModel.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

namespace {

using namespace pageprint;

// A print mode the tests can reach: the model whose database holds it and a
// media and host quality code that find it.
struct AuthoredMode {
    int model = 0;
    int media = 0;
    int qualityCode = 0;
    int passes = 0;
    int dpi = 0;  // the raster resolution of its store formats
    bool alternate = false;  // in the model's alternate database, which the job option selects
    std::vector<int> colourSlots;  // the colour pens of the planes it prints, 1 to 5
    std::string name;
};

// The host quality code that page set-up turns into a print-mode quality.
constexpr int kQualityCodes[] = {2, 1, 0, -1, -2};

// Each distinct resource print mode (its PMSpec, Shingler and Transition
// records) of each model's compiled-in databases, with the first directory
// entry that leads to it.  A mode that page set-up cannot reach, or whose
// state machine does not build, is a failure of the authored data.
std::vector<AuthoredMode> AuthoredModes() {
    std::vector<AuthoredMode> modes;
    const EngineProfile& profile = OrvelEngineProfile();
    std::set<std::tuple<const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t>> seen;
    std::set<const std::uint8_t*> databases;
    for (int model = 0; model < static_cast<int>(profile.database->modelTable.size()); ++model) {
        DatFileSet files = DatFileSet::ForModel(profile, model);
        for (const bool alternate : {false, true}) {
            const DatTable* table = alternate ? &files.AlternateTable() : &files.PrimaryTable();
            files.SetAlternateDatabaseOption(alternate ? profile.database->alternateOption : 0);
            if (!table->Present()) continue;
            databases.insert(table->image.Data());
            // A computed print mode's entry names the common sub-table for
            // its records: the uber tests print those.
            std::int32_t common = kNoSubTable;
            for (std::int32_t i = 0; i < table->entryCount; ++i) {
                if (EntryKey(table->Entry(i)) == 0) common = SlotOffset(table->Entry(i), 2);
            }
            for (std::int32_t i = 0; i < table->entryCount; ++i) {
                const DbView entry = table->Entry(i);
                const std::uint16_t key = EntryKey(entry);
                if (key == 0 || SlotOffset(entry, 2) == kNoSubTable || SlotOffset(entry, 2) == common) continue;
                // A key whose job finds a computed print mode first does not
                // reach this one.
                if (const int inputs = (key - 1) / 32; (key - 1) % 32 == 0 && inputs < 50) {
                    CPrintModeConfig host("sorvalen.cfg", &files);
                    std::array<std::uint16_t, 6> installed{};
                    for (int plane = 0; plane < 6; ++plane) {
                        installed[static_cast<std::size_t>(plane)] = host.GetPlaneNozzleCount(plane) != 0 ? 1 : 0;
                    }
                    host.SetPlanesInstalled(installed);
                    const int variant = SplitModeWord(static_cast<std::uint32_t>(OrvelProfile().jobWriterMode)).variant;
                    if (host.FindDatResource(variant, inputs % 10, inputs / 10, 0, CPrintModeConfig::kProbePenSet) != 0 &&
                        SlotOffset(files.ResourceCursor().entry, 2) == common) {
                        continue;
                    }
                }
                const auto id = std::make_tuple(table->image.Data(), SlotOffset(entry, 2), SlotOffset(entry, 3),
                                                SlotOffset(entry, 4));
                if (!seen.insert(id).second) continue;
                const std::string name = "model " + std::to_string(model) + (alternate ? " alternate" : "") +
                                         " NameID " + std::to_string(key);
                // key = 1 + variant + 32 media + 320 quality (+ job kind and pen set, which page set-up leaves 0)
                const int inputs = (key - 1) / 32;
                if ((key - 1) % 32 != 0 || inputs / 10 >= static_cast<int>(std::size(kQualityCodes))) {
                    ADD_FAILURE() << name << " is not reachable from a media and a quality";
                    continue;
                }
                AuthoredMode mode;
                mode.model = model;
                mode.media = inputs % 10;
                mode.qualityCode = kQualityCodes[inputs / 10];
                mode.name = name;
                mode.alternate = alternate;
                CPrintModeConfig config("sorvalen.cfg", &files);
                if (config.FindDatResource(0, mode.media, inputs / 10, 0, 0) == 0 ||
                    EntryKey(files.ResourceCursor().entry) != key) {
                    ADD_FAILURE() << name << ": page set-up finds another directory entry";
                    continue;
                }
                CPrintModeAbstraction abstraction(&config);
                CPrintModeFactory factory(&config);
                CMachineNode* first = nullptr;
                CMachineNode* second = nullptr;
                if (!factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0)) {
                    ADD_FAILURE() << name << ": its state machine does not build";
                    continue;
                }
                const std::vector<StoreInfoEntry> store = abstraction.GetStoreInfo();
                if (store.empty() || std::any_of(store.begin(), store.end(), [&](const StoreInfoEntry& e) {
                        return e.horizontalResolution != store[0].verticalResolution ||
                               e.verticalResolution != store[0].verticalResolution;
                    })) {
                    ADD_FAILURE() << name << ": its store formats are not of one square resolution";
                    continue;
                }
                mode.dpi = store[0].verticalResolution;
                for (const std::uint8_t plane : abstraction.GetPlaneMap()) {
                    std::array<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> pens{};
                    if (plane == 0 || plane >= 6) continue;
                    const int count = config.GetPlanePens(plane, pens);
                    for (int pen = 0; pen < count; ++pen) {
                        const int slot = PenIdToSlot(pens[static_cast<std::size_t>(pen)]);
                        if (slot >= 1 && slot <= 5) mode.colourSlots.push_back(slot);
                    }
                }
                mode.passes = factory.GetShinglers(0).empty() ? 0 : factory.GetShinglers(0).front()->GetPassCount();
                modes.push_back(mode);
            }
        }
    }
    // Every compiled-in database is some model's primary or alternate.
    EXPECT_EQ(databases.size(), 6u);
    return modes;
}

// Prints one page of `planes` through orvelmod's job writer for `mode`, with
// the job option that selects the database holding it.
printer::PrinterModel PrintModePage(const AuthoredMode& mode, const Planes& planes, int dpi) {
    JobOptions options = kDefaultJobOptions;
    options.words[0] = mode.alternate ? static_cast<std::uint32_t>(OrvelEngineProfile().database->alternateOption) : 0;
    return PrintPage(OrvelProfile(), mode.model, mode.media, mode.qualityCode, planes, dpi, printer::OrvelHead(mode.model),
                     &options);
}

// One picture over every kParts-th mode, so that the parts run side by side
// (and each stays short under the sanitizers).
constexpr int kParts = 8;
class ResourceModes : public ::testing::TestWithParam<std::tuple<Picture, int>> {};

// Page size: small enough for the normal run; ZEMVI_PRINTER_PAGE=large
// prints a Letter-width band of an inch and a half.
std::pair<int, int> PageSize() {
    const char* size = std::getenv("ZEMVI_PRINTER_PAGE");
    if (size != nullptr && std::string(size) == "large") return {10200, 1800};
    return {512, 1500};
}

// Prints `mode`'s pages of `images` (one a pen slot): black alone, then
// black with the colour planes its pens print.
void PrintMode(const AuthoredMode& mode, const std::vector<Image>& images) {
    ASSERT_GT(mode.passes, 0);
    const printer::Head head = printer::OrvelHead(mode.model);
    const Image& black = images[0];
    {
        printer::PrinterModel model = PrintModePage(mode, {{0, &black}}, mode.dpi);
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_TRUE(page.ejected);
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        EXPECT_EQ(page.dotsOutsideData, 0u);
        ExpectPrinted(page, 0, black, 1);
        ExpectPasses(model, head, 0, black, mode.passes);
    }
    // Black with the colour planes, then colour alone in a format that has
    // no plane 0, whose blank rows must still be empty rows of a plane it has.
    Planes planes = {{0, &black}};
    Planes colourAlone;
    for (const int slot : mode.colourSlots) {
        planes.emplace_back(slot, &images[static_cast<std::size_t>(slot)]);
        colourAlone.emplace_back(slot, &images[static_cast<std::size_t>(slot)]);
    }
    for (const Planes& fed : {planes, colourAlone}) {
        if (fed.empty()) continue;
        printer::PrinterModel model = PrintModePage(mode, fed, mode.dpi);
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        EXPECT_EQ(page.dotsOutsideData, 0u);
        for (const auto& [id, image] : fed) {
            ExpectPrinted(page, id, *image, 1);
            ExpectPasses(model, head, id, *image, mode.passes);
        }
    }
}

TEST_P(ResourceModes, PrintTheFedBitmapDotForDot) {
    const auto [picture, part] = GetParam();
    const std::vector<AuthoredMode> all = AuthoredModes();
    ASSERT_GE(all.size(), static_cast<std::size_t>(kParts)) << "the compiled-in databases hold too few resource print modes";
    std::vector<AuthoredMode> modes;
    for (std::size_t i = static_cast<std::size_t>(part); i < all.size(); i += kParts) modes.push_back(all[i]);
    const auto [width, height] = PageSize();
    std::vector<Image> images;
    for (unsigned slot = 0; slot <= 5; ++slot) images.push_back(Draw(picture, width, height, 1 + slot));
    for (const AuthoredMode& mode : modes) {
        SCOPED_TRACE(mode.name + ", " + NameOf(picture));
        // A mode that throws is a failure of its own; the others still print.
        try {
            PrintMode(mode, images);
        } catch (const CZeltException& e) {
            ADD_FAILURE() << "printing threw CZeltException " << e.GetErrorCode();
        } catch (...) {
            ADD_FAILURE() << "printing threw";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ResourceModes,
                         ::testing::Combine(::testing::Values(Picture::Solid, Picture::Checkerboard,
                                                              Picture::SparseText, Picture::BlankBandInTheMiddle,
                                                              Picture::InkOnTheEdges),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<Picture, int>>& param) {
                             std::string name = NameOf(std::get<0>(param.param));
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_part" + std::to_string(std::get<1>(param.param));
                         });

}  // namespace
