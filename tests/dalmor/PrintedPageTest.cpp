// This module end to end: pages of black, colour and photo planes printed
// through its job writer with each authored print mode, read back by the
// printer model from the stream alone; every plane's printed dots equal its
// image, with the sweep data coded and uncoded, and nothing lands off the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DalmorModes.h"
#include "dalmor/DalmorProfile.h"
#include "database/DbFixtures.h"
#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

using dalmortest::Pens;
using pageprint::Image;
using pageprint::Picture;

constexpr int kDpi = 600;
constexpr int kWidth = 640;
constexpr int kHeight = 900;

ModuleProfile WithEngine() {
    ModuleProfile profile = DalmorProfile();
    profile.engineProfile = DalmorEngineProfile;
    return profile;
}

// The raster planes a mode's pages carry: black 0, colour 1-3, photo 4-6.
std::vector<int> PlanesOf(Pens pens) {
    switch (pens) {
        case Pens::Black: return {0};
        case Pens::BlackColour: return {0, 1, 2, 3};
        case Pens::BlackColourPhoto: break;
    }
    return {0, 1, 2, 3, 4, 5, 6};
}

struct Printed {
    explicit Printed(const printer::Head& head) : model(head) {}
    printer::DalmorPrinterModel model;
    bool ran = false;
};

// One page through the module's job writer, whose mode word carries the job
// kind in bits 8 to 15.
void PrintPage(Printed& out, int media, int qualityCode, int kind, const pageprint::Planes& planes, bool coded) {
    const ModuleProfile profile = WithEngine();
    RasterFormat format(7, true);
    PlaneTable table{};
    for (const auto& [id, image] : planes) {
        table[static_cast<std::size_t>(id)] = {1, kDpi, kDpi, 0, id};
    }
    format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 ? 1 : 4);
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = page.verticalResolution = kDpi;
    page.pageWidth = kWidth;
    page.pageHeight = kHeight;
    RecordingStream stream;
    CPenMap penMap;
    const std::unique_ptr<CZemviJobWriterBase> made =
        profile.makeJobWriter(profile, 0, profile.jobWriterMode | kind << 8);
    auto& writer = dynamic_cast<CZemviJobWriter&>(*made);
    writer.StartJob(&stream, 7, &penMap, coded ? 1 : 0, 0, nullptr, nullptr, 0, nullptr);
    writer.StartPage(media, &page, qualityCode, format);
    pageprint::SendRows(writer, format, planes);
    writer.EndPage();
    writer.EndJob();
    out.ran = out.model.Run(stream.Bytes());
    EXPECT_TRUE(out.ran) << out.model.Error();
}

// Prints each picture on every plane of `ids`, coded and uncoded, and checks
// the printed page; returns the coded data packets seen.
int ExpectPagesPrinted(const printer::Head& head, int media, int qualityCode, int kind, const std::vector<int>& ids) {
    int codedPackets = 0;
    for (Picture picture : {Picture::Solid, Picture::SparseText, Picture::BlankBandInTheMiddle, Picture::InkOnTheEdges,
                            Picture::Checkerboard}) {
        for (bool coded : {true, false}) {
            SCOPED_TRACE(std::string(pageprint::NameOf(picture)) + (coded ? ", coded" : ", uncoded"));
            std::vector<Image> images;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                images.push_back(pageprint::Draw(picture, kWidth, kHeight, 11 + static_cast<unsigned>(i)));
            }
            pageprint::Planes planes;
            for (std::size_t i = 0; i < ids.size(); ++i) planes.emplace_back(ids[i], &images[i]);
            Printed printed(head);
            PrintPage(printed, media, qualityCode, kind, planes, coded);
            if (!printed.ran) continue;
            EXPECT_GT(printed.model.DataPackets(), 0);
            EXPECT_EQ(printed.model.Pages().size(), 1u);
            if (printed.model.Pages().empty()) continue;
            const printer::PrintedPage& page = printed.model.Pages()[0];
            EXPECT_TRUE(page.ejected);
            EXPECT_EQ(page.dotsOutsidePage, 0u);
            for (std::size_t i = 0; i < ids.size(); ++i) pageprint::ExpectPrinted(page, ids[i], images[i], 1);
            // Random dots may not code shorter: the coder then sends them raw.
            if (coded) {
                codedPackets += printed.model.CodedPackets();
            } else {
                EXPECT_EQ(printed.model.CodedPackets(), 0);
            }
        }
    }
    return codedPackets;
}

TEST(DalmorPrinted, EveryTestModePrintsEveryPlaneAsItsImageCodedAndUncoded) {
    int codedPackets = 0;
    for (const dalmortest::Mode& mode : dalmortest::Modes()) {
        SCOPED_TRACE(mode.name);
        // An override file holds one print mode.
        const std::vector<std::uint8_t> bytes = dalmortest::ModesDatabase({mode});
        const dalmortest::OverrideDatabase database(bytes);
        const printer::Head head = printer::DalmorHead(fixtures::SetOver(dbwrite::Module::Dalmor, bytes));
        codedPackets += ExpectPagesPrinted(head, 0, mode.qualityCode, 0, PlanesOf(mode.pens));
    }
    EXPECT_GT(codedPackets, 0);
}

// Keys that reach print modes of the compiled-in database: media, the host's
// quality code, job kind, and the pens the mode prints, through the job
// writer alone.  (Every mode of the database prints through the module as
// the host drives it in CompiledInModesTest.cpp.)
TEST(DalmorPrinted, CompiledInModesPrintEveryPlaneAsItsImageCodedAndUncoded) {
    struct Case {
        const char* mode;
        int media;
        int qualityCode;
        int kind;
        Pens pens;
    };
    const Case cases[] = {
        {"black, 1 pass (fax)", 0, 1, 1, Pens::Black},
        {"black, 1 pass (fax), photo media", 3, 0, 1, Pens::Black},
    };
    const printer::Head head = printer::DalmorHead();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ExpectPagesPrinted(head, c.media, c.qualityCode, c.kind, PlanesOf(c.pens));
    }
}

}  // namespace
