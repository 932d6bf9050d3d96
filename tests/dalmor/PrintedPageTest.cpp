// This module end to end: pages of black, colour and photo planes printed
// through its job writer with each authored print mode, read back by the
// printer model from the stream alone; every plane's printed dots equal its
// image, with the sweep data coded and uncoded, and nothing lands off the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DalmorModes.h"
#include "dalmor/DalmorProfile.h"
#include "printer/DalmorPrinterModel.h"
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

// The head of the modes: 600 nozzles per inch in every pen; black nozzle 1
// sits four rows of 600 above colour and photo nozzle 1, at the sweep's
// vertical position.
printer::Head Head() {
    printer::Head head;
    for (int slot = 0; slot < 7; ++slot) {
        head.slots[static_cast<std::size_t>(slot)].nozzlesPerInch = 600;
        head.slots[static_cast<std::size_t>(slot)].nozzleOffset =
            -8 + (slot == 0 ? 0 : 8 * dalmortest::kColourRowsBelowBlack);
    }
    return head;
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
    printer::DalmorPrinterModel model{Head()};
    bool ran = false;
};

void PrintPage(Printed& out, const dalmortest::Mode& mode, const pageprint::Planes& planes, bool coded) {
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
    const std::unique_ptr<CZemviJobWriterBase> made = profile.makeJobWriter(profile, 0, profile.jobWriterMode);
    auto& writer = dynamic_cast<CZemviJobWriter&>(*made);
    writer.StartJob(&stream, 7, &penMap, coded ? 1 : 0, 0, nullptr, nullptr, 0, nullptr);
    writer.StartPage(0, &page, mode.qualityCode, format);
    pageprint::SendRows(writer, format, planes);
    writer.EndPage();
    writer.EndJob();
    out.ran = out.model.Run(stream.Bytes());
    EXPECT_TRUE(out.ran) << out.model.Error();
}

TEST(DalmorPrinted, EveryModePrintsEveryPlaneAsItsImageCodedAndUncoded) {
    int codedPackets = 0;
    for (const dalmortest::Mode& mode : dalmortest::Modes()) {
        // An override file holds one print mode.
        const dalmortest::OverrideDatabase database(dalmortest::ModesDatabase({mode}));
        for (Picture picture : {Picture::Solid, Picture::SparseText, Picture::BlankBandInTheMiddle,
                                Picture::InkOnTheEdges, Picture::Checkerboard}) {
            for (bool coded : {true, false}) {
                SCOPED_TRACE(std::string(mode.name) + ", " + pageprint::NameOf(picture) + (coded ? ", coded" : ", uncoded"));
                std::vector<Image> images;
                const std::vector<int> ids = PlanesOf(mode.pens);
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    images.push_back(pageprint::Draw(picture, kWidth, kHeight, 11 + static_cast<unsigned>(i)));
                }
                pageprint::Planes planes;
                for (std::size_t i = 0; i < ids.size(); ++i) planes.emplace_back(ids[i], &images[i]);
                Printed printed;
                PrintPage(printed, mode, planes, coded);
                if (!printed.ran) continue;
                ASSERT_EQ(printed.model.Pages().size(), 1u);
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
    }
    EXPECT_GT(codedPackets, 0);
}

}  // namespace
