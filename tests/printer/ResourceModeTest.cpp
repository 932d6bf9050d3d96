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

constexpr int kMode = 1;  // the job writer's mode in orvelmod

// One plane's page image, a bit per dot.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> rows;

    Image(int w, int h)
        : width(w), height(h), rows(static_cast<std::size_t>(h), std::vector<std::uint8_t>(static_cast<std::size_t>(w / 8))) {}
    bool Bit(int x, int y) const {
        return (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
    }
    void Set(int x, int y) {
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    bool RowBlank(int y) const {
        const auto& row = rows[static_cast<std::size_t>(y)];
        return std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
    }
};

enum class Picture { Solid, Checkerboard, SparseText, BlankBandInTheMiddle, InkOnTheEdges };

const char* NameOf(Picture p) {
    switch (p) {
        case Picture::Solid: return "solid";
        case Picture::Checkerboard: return "checkerboard";
        case Picture::SparseText: return "sparse text";
        case Picture::BlankBandInTheMiddle: return "blank band in the middle";
        case Picture::InkOnTheEdges: return "ink on the edges";
    }
    return "";
}

Image Draw(Picture picture, int width, int height, unsigned seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool ink = false;
            switch (picture) {
                case Picture::Solid: ink = true; break;
                case Picture::Checkerboard: ink = (x + y) % 2 == 0; break;
                case Picture::SparseText:
                    // Lines of glyph-like specks with wide blank leading.
                    ink = y % 96 >= 20 && y % 96 < 44 && x % 40 < 28 && random() % 7 == 0;
                    break;
                case Picture::BlankBandInTheMiddle:
                    ink = (y < height / 3 || y >= 2 * height / 3) && random() % 3 == 0;
                    break;
                case Picture::InkOnTheEdges:
                    ink = x == 0 || y == 0 || x == width - 1 || y == height - 1 || (x == y);
                    break;
            }
            if (ink) image.Set(x, y);
        }
    }
    return image;
}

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

// Prints one page of `planes` (raster plane id and its image) through the
// job writer of `mode`, blank rows as the frame sends them.
printer::PrinterModel PrintPage(const AuthoredMode& mode, const std::vector<std::pair<int, const Image*>>& planes,
                                int dpi) {
    const Image& first = *planes[0].second;
    RasterFormat format;
    PlaneTable table{};
    for (const auto& [id, image] : planes) {
        table[static_cast<std::size_t>(id)] = {1, static_cast<std::uint16_t>(dpi), static_cast<std::uint16_t>(dpi), 0, id};
    }
    format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 && planes[0].first == 0 ? 0 : 4);
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = page.verticalResolution = static_cast<std::uint16_t>(dpi);
    page.pageWidth = first.width;
    page.pageHeight = first.height;
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer(OrvelProfile(), mode.model, kMode);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
    writer.StartPage(mode.media, &page, mode.qualityCode, format);
    const auto rowBytes = static_cast<std::uint32_t>(first.width / 8);
    std::uint32_t blank = 0;
    for (int y = 0; y < first.height; ++y) {
        const bool rowBlank = std::all_of(planes.begin(), planes.end(), [&](const auto& p) { return p.second->RowBlank(y); });
        if (rowBlank) {
            ++blank;
            continue;
        }
        if (blank != 0) writer.BlankLines(blank);
        blank = 0;
        CRasterBandList list;
        auto band = std::make_unique<CRasterBand>(format, rowBytes);
        for (const auto& [id, image] : planes) {
            band->StoreLine(id, 0, 0, image->rows[static_cast<std::size_t>(y)].data(), rowBytes, CRasterLine::kCopy);
        }
        list.Append(std::move(band));
        writer.AddRasters(&list);
    }
    writer.EndPage();
    writer.EndJob();
    printer::PrinterModel model(printer::OrvelHead(mode.model));
    EXPECT_TRUE(model.Run(stream.Bytes())) << model.Error();
    return model;
}

// The dots a plane printed against the image it was fed; the first few
// differences are reported.
void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int firesPerDot) {
    if (page.planes.count(slot) == 0) {
        for (int y = 0; y < image.height; ++y) ASSERT_TRUE(image.RowBlank(y)) << "slot " << slot << " printed nothing";
        return;
    }
    const printer::PrintedPlane& plane = page.planes.at(slot);
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const bool ink = x < image.width && y < image.height && image.Bit(x, y);
            if (plane.Fired(x, y) != (ink ? firesPerDot : 0) && ++wrong <= 5) {
                ADD_FAILURE() << "slot " << slot << " dot " << x << "," << y << " fired " << int(plane.Fired(x, y))
                              << " times, ink " << ink;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << slot;
}

// Every row of ink lies under exactly `passes` sweeps of its pen.
void ExpectPasses(const printer::PrinterModel& model, const printer::Head& head, int slot, const Image& image,
                  int passes) {
    std::map<std::int64_t, int> under;
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        const auto found = sweep.pens.find(slot);
        if (found == sweep.pens.end()) continue;
        const printer::AnnouncedPen& pen = found->second;
        const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
        const std::int64_t yStep = 4800 / pen.dataYResolution;
        const std::int64_t top = sweep.verticalPosition + h.nozzleOffset +
                                 static_cast<std::int64_t>(pen.firstNozzle) * 4800 / h.nozzlesPerInch - head.pageTop;
        const std::int64_t rows = (pen.lastNozzle - pen.firstNozzle + 1) * 4800 / h.nozzlesPerInch / yStep;
        for (std::int64_t j = 0; j < rows; ++j) ++under[top / yStep + j];
    }
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        if (image.RowBlank(y)) continue;
        const int n = under.count(y) != 0 ? under[y] : 0;
        if (n != passes && ++wrong <= 3) ADD_FAILURE() << "slot " << slot << " row " << y << " under " << n << " sweeps";
    }
    EXPECT_EQ(wrong, 0);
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
        // Black alone first.
        const Image black = Draw(GetParam(), width, height, 1);
        {
            printer::PrinterModel model = PrintPage(mode, {{0, &black}}, 1200);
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
        // Black with five colour planes, then colour alone in a format that
        // has no plane 0, whose blank rows must still be empty rows of a
        // plane it has.
        const std::vector<std::pair<int, const Image*>> colourAlone = {
            {1, &colours[0]}, {4, &colours[1]}, {2, &colours[2]}};
        for (const auto& page : {planes, colourAlone}) {
            printer::PrinterModel model = PrintPage(mode, page, 1200);
            ASSERT_EQ(model.Pages().size(), 1u);
            const printer::PrintedPage& printed = model.Pages()[0];
            EXPECT_EQ(printed.dotsOutsidePage, 0u);
            EXPECT_EQ(printed.dotsOutsideData, 0u);
            for (const auto& [id, image] : page) {
                ExpectPrinted(printed, id, *image, 1);
                ExpectPasses(model, head, id, *image, mode.passes);
            }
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
