// Every authored resource print mode that orvelmod's printer model reaches,
// printed end to end: the job writer's page set-up finds the mode, the swath
// cutter's state machine cuts the page into sweeps, the swath builder masks
// and codes them, and the printer model, reading only the stream, prints
// each plane.  What it printed must be the bitmap the module was fed, dot for
// dot, every dot fired by the passes of its mode and none off the page.
#include <gtest/gtest.h>

#include <algorithm>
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
    std::string name;
};

// The host quality code that page set-up turns into a print-mode quality.
int QualityCodeOf(int quality) {
    static const int codes[] = {2, 1, 0, -1, -2};
    return codes[quality];
}

// Each distinct resource print mode (its PMSpec, Shingler and Transition
// records) of the databases of the model orvelmod drives, with the first
// directory entry that leads to it.
std::vector<AuthoredMode> AuthoredModes() {
    std::vector<AuthoredMode> modes;
    const EngineProfile& profile = OrvelEngineProfile();
    std::set<std::tuple<const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t>> seen;
    for (int model : {OrvelProfile().jobWriterModel}) {
        DatFileSet files = DatFileSet::ForModel(profile, model);
        for (const DatTable* table : {&files.PrimaryTable(), &files.AlternateTable()}) {
            if (!table->Present()) continue;
            for (std::int32_t i = 0; i < table->entryCount; ++i) {
                const DbView entry = table->Entry(i);
                const std::uint16_t key = EntryKey(entry);
                if (key == 0 || SlotOffset(entry, 2) == kNoSubTable) continue;
                const auto id = std::make_tuple(table->image.Data(), SlotOffset(entry, 2), SlotOffset(entry, 3),
                                                SlotOffset(entry, 4));
                if (!seen.insert(id).second) continue;
                // key = 32 (media + 10 quality + ...) + variant + 1
                const int inputs = (key - 1) / 32;
                AuthoredMode mode;
                mode.model = model;
                mode.media = inputs % 10;
                mode.qualityCode = QualityCodeOf(inputs / 10 % 5);
                CPrintModeConfig config("sorvalen.cfg", &files);
                config.FindDatResource(0, mode.media, inputs / 10 % 5, 0, 0);
                CPrintModeAbstraction abstraction(&config);
                CPrintModeFactory factory(&config);
                CMachineNode* first = nullptr;
                CMachineNode* second = nullptr;
                if (!factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0)) {
                    ADD_FAILURE() << "model " << model << " NameID " << key << ": its state machine is refused";
                    continue;
                }
                mode.passes = factory.GetShinglers(0).empty() ? 0 : factory.GetShinglers(0).front()->GetPassCount();
                mode.name = "model " + std::to_string(model) + " NameID " + std::to_string(key);
                modes.push_back(mode);
            }
        }
    }
    return modes;
}

class ResourceModes : public ::testing::TestWithParam<Picture> {};

// Page size: small enough for the normal run; ZEMVI_PRINTER_PAGE=large
// prints a Letter-width band of an inch and a half.
std::pair<int, int> PageSize() {
    const char* size = std::getenv("ZEMVI_PRINTER_PAGE");
    if (size != nullptr && std::string(size) == "large") return {10200, 1800};
    return {512, 1500};
}

TEST_P(ResourceModes, PrintTheFedBitmapDotForDot) {
    const std::vector<AuthoredMode> modes = AuthoredModes();
    ASSERT_FALSE(modes.empty()) << "no compiled-in database holds a resource print mode";
    const auto [width, height] = PageSize();
    for (const AuthoredMode& mode : modes) {
        SCOPED_TRACE(mode.name + ", " + NameOf(GetParam()));
        ASSERT_GT(mode.passes, 0);
        const printer::Head head = printer::OrvelHead(mode.model);
        // Black alone, then black with five colour planes.
        const Image black = Draw(GetParam(), width, height, 1);
        {
            printer::PrinterModel model =
                PrintPage(OrvelProfile(), mode.model, mode.media, mode.qualityCode, {{0, &black}}, 1200, head);
            ASSERT_EQ(model.Pages().size(), 1u);
            const printer::PrintedPage& page = model.Pages()[0];
            EXPECT_TRUE(page.ejected);
            EXPECT_EQ(page.dotsOutsidePage, 0u);
            EXPECT_EQ(page.dotsOutsideData, 0u);
            ExpectPrinted(page, 0, black, 1);
            ExpectPasses(model, head, 0, black, mode.passes);
        }
        std::vector<Image> colours;
        for (unsigned i = 0; i < 5; ++i) colours.push_back(Draw(GetParam(), width, height, 2 + i));
        std::vector<std::pair<int, const Image*>> planes = {{0, &black}};
        for (int id = 1; id <= 5; ++id) planes.emplace_back(id, &colours[static_cast<std::size_t>(id - 1)]);
        printer::PrinterModel model =
            PrintPage(OrvelProfile(), mode.model, mode.media, mode.qualityCode, planes, 1200, head);
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        EXPECT_EQ(page.dotsOutsideData, 0u);
        for (const auto& [id, image] : planes) {
            ExpectPrinted(page, id, *image, 1);
            ExpectPasses(model, head, id, *image, mode.passes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ResourceModes,
                         ::testing::Values(Picture::Solid, Picture::Checkerboard, Picture::SparseText,
                                           Picture::BlankBandInTheMiddle, Picture::InkOnTheEdges),
                         [](const ::testing::TestParamInfo<Picture>& param) {
                             std::string name = NameOf(param.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
