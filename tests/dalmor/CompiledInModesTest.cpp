// Every print mode of the compiled-in database, end to end: the module is
// driven as the rendering host drives it (black at 600 x 600, or 600 x 1200
// for the modes that take it; the colour and photo pens' planes at 600 x 300;
// light inks on photo media alone), and the printer model reads the stream
// back.  Each plane's printed dots are its image, every row of ink lies under
// as many sweeps of its pen as the mode has passes, nothing lands off the
// page and no check fails, with the sweep data coded and uncoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dalmor/CDalmorSwathCutter.h"
#include "dalmor/DalmorProfile.h"
#include "DalmorKeys.h"
#include "dalmor/db/DalmorDatabases.h"
#include "platform/printers.h"
#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CRenderModule.h"
#include "zemvi_encap/JobStartSettings.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

using pageprint::Image;
using pageprint::Picture;

// The host's print-quality setting that gives each quality (0 the finest).
constexpr int kQualitySetting[] = {3, 0, 1, 5, 2};

// The job writer's mode word gives the variant (low byte) and job kind.
constexpr int kHostVariant = 1;

// A mode, one of the keys that reach it, and what its pages take.
struct ReachedMode {
    std::string name;
    Key key;
    std::vector<Key> keys;  // every key that reaches it
    int blackRows = 0;      // black rows per inch the mode takes
    bool colour = false;
    bool photo = false;
    int passes = 1;
};

void PrintTo(const ReachedMode& mode, std::ostream* out) { *out << mode.name; }

std::string NameOf(const Key& k) {
    return "media" + std::to_string(k.media) + "_quality" + std::to_string(k.quality) + "_kind" +
           std::to_string(k.kind) + "_variant" + std::to_string(k.variant);
}

// What the mode's first raster format (every pen it prints) takes, and its
// passes.
bool ReadMode(ReachedMode& mode) {
    DatFileSet files = DatFileSet::ForModel(DalmorEngineProfile(), 0);
    CPrintModeConfig config("sorvalen.cfg", &files);
    const Key& k = mode.key;
    CDalmorSwathCutter cutter(k.variant, k.media, k.quality,
                              CDalmorSwathCutter::PackGeometry(600, 600, 6600, 5100, 0, 0, 0, 0), k.kind, 0, 0,
                              &config);
    if (!cutter.HasMachine() || cutter.FormatCount() < 1) return false;
    const RasterFormatKey& format = cutter.Format(0).key;
    mode.blackRows = format[1];
    mode.colour = format[5] != 0;
    mode.photo = format[8] != 0;
    // Every pen of a mode prints its rows in the same number of passes; a
    // selector without masks answers 1.
    for (std::uint32_t selector = 1; selector <= 8; ++selector) {
        mode.passes = std::max(mode.passes, cutter.GetPlaneShingleField(selector));
    }
    return true;
}

// Every distinct mode of the directory (one set of sub-tables), reached with
// the host's variant where a key with it leads there.
std::vector<ReachedMode> AuthoredModes() {
    const DatTable table = CompiledInDirectory();
    std::map<std::vector<std::int32_t>, ReachedMode> modes;
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        std::vector<std::int32_t> slots;
        for (std::size_t s = 0; s < 6; ++s) slots.push_back(entry.I32(4 + 4 * s));
        const Key key = KeyOf(entry.U32(0));
        auto [found, fresh] = modes.try_emplace(slots);
        ReachedMode& mode = found->second;
        if (fresh || (key.variant == kHostVariant && mode.key.variant != kHostVariant)) mode.key = key;
        mode.keys.push_back(key);
    }
    std::vector<ReachedMode> reached;
    for (auto& [slots, mode] : modes) {
        mode.name = NameOf(mode.key);
        if (!ReadMode(mode)) mode.blackRows = 0;  // reported by the test
        reached.push_back(std::move(mode));
    }
    return reached;
}

// ---- The host --------------------------------------------------------------------------

// One plane group of a page: its planes' images at its resolution, handed
// out a band at a time.
class GroupImages final : public CRasterGroupBand {
public:
    GroupImages(std::vector<const Image*> planes, int verticalResolution)
        : planes_(std::move(planes)), verticalResolution_(verticalResolution) {}
    void SelectBand(int first, int rows) { first_ = first, rows_ = rows; }
    bool Present() const { return !planes_.empty(); }
    bool BandHasData() const {
        for (const Image* image : planes_) {
            for (int r = 0; r < rows_; ++r) {
                if (!image->RowBlank(first_ + r)) return true;
            }
        }
        return false;
    }

    std::int32_t RowCount() override { return rows_; }
    std::int32_t HorizontalResolution() override { return 600; }
    std::int32_t VerticalResolution() override { return verticalResolution_; }
    std::int32_t PlaneCount() override { return static_cast<std::int32_t>(planes_.size()); }
    std::int32_t Levels(std::int32_t) override { return 2; }
    std::int32_t LinesPerRow(std::int32_t) override { return 1; }
    std::int32_t BytesPerRow(std::int32_t) override { return planes_.front()->width / 8; }
    const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) override {
        if (row < 0 || row >= rows_ || plane < 0 || plane >= PlaneCount() || line != 0) return nullptr;
        return planes_[static_cast<std::size_t>(plane)]->rows[static_cast<std::size_t>(first_ + row)].data();
    }

private:
    std::vector<const Image*> planes_;
    int verticalResolution_;
    int first_ = 0;
    int rows_ = 0;
};

// Group 0 the colour planes (three colours, then three light inks), group 1
// the black plane, as the host lays out a page.
class PageSource final : public CRasterSource {
public:
    PageSource(GroupImages& colour, GroupImages& black) : groups_{&colour, &black} {}
    std::int32_t IsGroupPresent(std::int32_t group) override { return Group(group) != nullptr; }
    std::int32_t GroupHasData(std::int32_t group) override {
        return Group(group) != nullptr && Group(group)->BandHasData() ? 1 : 0;
    }
    CRasterGroupBand* GetGroupBand(std::int32_t group) override { return Group(group); }

private:
    GroupImages* Group(std::int32_t group) const {
        if (group < 0 || group > 1 || !groups_[static_cast<std::size_t>(group)]->Present()) return nullptr;
        return groups_[static_cast<std::size_t>(group)];
    }
    std::array<GroupImages*, 2> groups_;
};

// A page's planes: slot 0 black, 1-3 colour, 4-6 light inks, each with its
// rows per inch.
struct FedPlane {
    int slot;
    Image image;
    int rowsPerInch;
};

constexpr int kColourRows = 300;
constexpr int kBandInches100 = 10;  // a band is a tenth of an inch of the page

// Prints one page of `planes` as the host would for `mode`, with the sweep
// coder on or off; the stream is returned.
std::vector<std::uint8_t> RenderPage(const ReachedMode& mode, const std::vector<FedPlane>& planes, bool coded) {
    std::vector<const Image*> colourImages;
    const Image* blackImage = nullptr;
    for (const FedPlane& p : planes) {
        if (p.slot == 0) {
            blackImage = &p.image;
        } else {
            colourImages.push_back(&p.image);
        }
    }
    GroupImages black(blackImage != nullptr ? std::vector<const Image*>{blackImage} : std::vector<const Image*>{},
                      mode.blackRows);
    GroupImages colour(colourImages, kColourRows);
    PageSource source(colour, black);

    winspool::RemoveAllPrinters();
    winspool::InstalledPrinter printer{JobStartPrinterName(), u"USB001:", {}};
    printer.data[u"CompressionLevel"] = winspool::DwordValue(coded ? 1 : 0);
    winspool::InstallPrinter(printer);

    const Image& first = planes.front().image;
    const int firstRows = planes.front().rowsPerInch;
    HostProperties properties;
    properties.ints[HostProperty::Media] = mode.key.media;
    properties.enums[HostProperty::PrintQuality] = kQualitySetting[mode.key.quality];
    // A quarter dot over, so that the page's dots come out whole.
    properties.floats[HostProperty::PaperWidth] = (static_cast<float>(first.width) + 0.25f) / 600.0f;
    properties.floats[HostProperty::PaperHeight] =
        (static_cast<float>(first.height) + 0.25f) / static_cast<float>(firstRows);
    properties.enums[HostProperty::PlaneLayout] = 2;
    ModuleProfile profile = DalmorProfile();
    profile.jobWriterMode = mode.key.kind << 8 | mode.key.variant;
    JobSettings settings;
    RecordingStream stream;
    {
        CRenderModule module(profile);
        EXPECT_EQ(module.SetHost(&properties, &stream), 0);
        EXPECT_EQ(module.Attach(&settings, &source), 0);
        EXPECT_EQ(module.StartJob(), 0);
        EXPECT_EQ(module.StartPage(), 0);
        const int bands = (first.height * 100 / firstRows + kBandInches100 - 1) / kBandInches100;
        for (int band = 0; band < bands; ++band) {
            for (GroupImages* group : {&black, &colour}) {
                if (!group->Present()) continue;
                const int rowsPerInch = group == &black ? mode.blackRows : kColourRows;
                const int per = rowsPerInch * kBandInches100 / 100;
                const int height = first.height * rowsPerInch / firstRows;
                group->SelectBand(band * per, std::min(per, height - band * per));
            }
            EXPECT_EQ(module.RenderBand(band + 1 == bands), 0);
        }
        EXPECT_EQ(module.EndPage(), 0);
        EXPECT_EQ(module.EndJob(), 0);
    }
    winspool::RemoveAllPrinters();
    return stream.Bytes();
}

// ---- What the printed page must show ---------------------------------------------------

// The plane's dots against its image: an image row lands on the printed row
// of its place, the printed rows between stay blank.
void ExpectPrinted(const printer::PrintedPage& page, const FedPlane& fed) {
    if (page.planes.count(fed.slot) == 0) {
        for (int y = 0; y < fed.image.height; ++y) {
            ASSERT_TRUE(fed.image.RowBlank(y)) << "slot " << fed.slot << " printed nothing";
        }
        return;
    }
    const printer::PrintedPlane& plane = page.planes.at(fed.slot);
    ASSERT_EQ(plane.yResolution % fed.rowsPerInch, 0);
    const int per = plane.yResolution / fed.rowsPerInch;
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const int row = y / per;
            const bool ink = y % per == 0 && x < fed.image.width && row < fed.image.height && fed.image.Bit(x, row);
            if (plane.Fired(x, y) != (ink ? 1 : 0) && ++wrong <= 5) {
                ADD_FAILURE() << "slot " << fed.slot << " dot " << x << "," << y << " (image row " << row << ") fired "
                              << int(plane.Fired(x, y)) << " times, ink " << ink;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << fed.slot;
}

// Each sweep of a solid page fires at most its share of its rows' dots: the
// masks give every pass of a row its own part of it.
void ExpectPassesShareTheDots(const printer::DalmorPrinterModel& model, const FedPlane& fed, int passes) {
    int wrong = 0;
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        const auto dots = sweep.dots.find(fed.slot);
        if (dots == sweep.dots.end()) continue;
        const std::uint64_t rows = sweep.rows.at(fed.slot);
        const std::uint64_t share = rows * static_cast<std::uint64_t>(fed.image.width) / static_cast<std::uint64_t>(passes);
        if (dots->second > share && ++wrong <= 3) {
            ADD_FAILURE() << "slot " << fed.slot << " sweep at " << sweep.verticalPosition << " fired " << dots->second
                          << " dots over " << rows << " rows of " << passes << " passes";
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << fed.slot;
}

// Page size: small for the normal run; ZEMVI_PRINTER_PAGE=large prints a page
// of four inches (at 600 rows per inch) nearly a Letter page wide (whole bytes
// of dots a row).
std::pair<int, int> PageSize() {
    const char* size = std::getenv("ZEMVI_PRINTER_PAGE");
    if (size != nullptr && std::string(size) == "large") return {5088, 2400};
    return {448, 900};
}

// The planes the host sends for the mode: black alone, or black with the
// colour planes (and on photo media the light inks) its pens print.
std::vector<FedPlane> HostPlanes(const ReachedMode& mode, Picture picture, bool blackAlone) {
    const auto [width, height] = PageSize();
    std::vector<FedPlane> planes;
    planes.push_back({0, pageprint::Draw(picture, width, height * mode.blackRows / 600, 11), mode.blackRows});
    if (blackAlone || !mode.colour) return planes;
    const int slots = mode.photo ? 6 : 3;
    for (int slot = 1; slot <= slots; ++slot) {
        planes.push_back({slot, pageprint::Draw(picture, width, height * kColourRows / 600, 11u + unsigned(slot)),
                          kColourRows});
    }
    return planes;
}

class CompiledInModes : public ::testing::TestWithParam<ReachedMode> {};

// The host sends light inks to photo media (3 and 5) alone, and a colour job
// (kind 0) there reaches a mode that prints them; the mode takes the host's
// resolutions.
TEST_P(CompiledInModes, TakeThePlanesTheHostSends) {
    const ReachedMode& mode = GetParam();
    ASSERT_NE(mode.blackRows, 0) << "the mode builds no machine";
    EXPECT_TRUE(mode.blackRows == 600 || mode.blackRows == 1200) << mode.blackRows;
    EXPECT_FALSE(mode.blackRows == 1200 && mode.colour) << "black at 1200 with colour pens";
    for (const Key& key : mode.keys) {
        SCOPED_TRACE(NameOf(key));
        const bool photoMedia = key.media == 3 || key.media == 5;
        if (mode.photo) {
            EXPECT_TRUE(photoMedia);
        }
        if (key.kind == 0 && mode.colour) {
            EXPECT_EQ(mode.photo, photoMedia);
        }
    }
}

TEST_P(CompiledInModes, PrintEveryPlaneAsItsImageCodedAndUncoded) {
    const ReachedMode& mode = GetParam();
    ASSERT_NE(mode.blackRows, 0) << "the mode builds no machine";
    const printer::Head head = printer::DalmorHead();
    int codedPackets = 0;
    for (Picture picture : {Picture::Solid, Picture::SparseText, Picture::BlankBandInTheMiddle, Picture::InkOnTheEdges,
                            Picture::Checkerboard}) {
        for (bool blackAlone : {false, true}) {
            if (blackAlone && !mode.colour) continue;
            for (bool coded : {true, false}) {
                SCOPED_TRACE(std::string(pageprint::NameOf(picture)) + (blackAlone ? ", black alone" : "") +
                             (coded ? ", coded" : ", uncoded"));
                const std::vector<FedPlane> planes = HostPlanes(mode, picture, blackAlone);
                AssertRecorder checks;
                const std::vector<std::uint8_t> stream = RenderPage(mode, planes, coded);
                for (const std::string& m : checks.Messages()) ADD_FAILURE() << "check: " << m;
                printer::DalmorPrinterModel model(head, static_cast<std::uint16_t>(mode.blackRows));
                ASSERT_TRUE(model.Run(stream)) << model.Error();
                ASSERT_EQ(model.Pages().size(), 1u);
                const printer::PrintedPage& page = model.Pages()[0];
                EXPECT_TRUE(page.ejected);
                EXPECT_EQ(page.dotsOutsidePage, 0u);
                EXPECT_GT(model.DataPackets(), 0);
                for (const FedPlane& fed : planes) {
                    ExpectPrinted(page, fed);
                    pageprint::ExpectPasses(model.Sweeps(), head, fed.slot, fed.image, mode.passes);
                    if (picture == Picture::Solid) ExpectPassesShareTheDots(model, fed, mode.passes);
                }
                if (coded) {
                    codedPackets += model.CodedPackets();
                } else {
                    EXPECT_EQ(model.CodedPackets(), 0);
                }
            }
        }
    }
    EXPECT_GT(codedPackets, 0);
}

INSTANTIATE_TEST_SUITE_P(Database, CompiledInModes, ::testing::ValuesIn(AuthoredModes()),
                         [](const ::testing::TestParamInfo<ReachedMode>& p) { return p.param.name; });

}  // namespace
