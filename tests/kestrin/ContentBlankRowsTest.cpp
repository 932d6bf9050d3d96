// Content-based blank rows and band-list data extents, in the modules that
// find blank rows by content.  The intake is checked against a page model:
// the rows the job writer receives, band rows and blank-line counts in call
// order, rebuild the page exactly, with no row lost, duplicated or moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "frame/ModuleFixture.h"
#include "kestrin/KestrinProfile.h"
#include "zemvi_encap/BlankLine.h"
#include "zemvi_encap/CRasterBandList.h"

namespace {

TEST(IsBlankLine, FindsASingleNonZeroByteAtEveryPlace) {
    for (int length = 0; length <= 19; ++length) {
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length) + 1, 0);
        EXPECT_EQ(IsBlankLine(zeros.data(), length), 1) << length;
        for (int at = 0; at < length; ++at) {
            // Exactly `length` bytes, so a read past them shows under ASan.
            std::vector<std::uint8_t> line(static_cast<std::size_t>(length), 0);
            line[static_cast<std::size_t>(at)] = 0x01;
            EXPECT_EQ(IsBlankLine(line.data(), length), 0) << length << " at " << at;
            // Bytes past the length do not count.
            zeros[static_cast<std::size_t>(length)] = 0x80;
            EXPECT_EQ(IsBlankLine(zeros.data(), length), 1);
            zeros[static_cast<std::size_t>(length)] = 0;
        }
    }
    const std::uint8_t fifthByte[] = {0, 0, 0, 0, 1};
    EXPECT_EQ(IsBlankLine(fifthByte, 5), 0);
    EXPECT_EQ(IsBlankLine(fifthByte, 4), 1);
    EXPECT_EQ(IsBlankLine(fifthByte, -3), 1);
    EXPECT_EQ(IsBlankLine(nullptr, 8), 1);
    // Unaligned starts.
    std::vector<std::uint8_t> wide(64, 0);
    wide[40] = 0x10;
    for (int offset = 0; offset < 8; ++offset) {
        EXPECT_EQ(IsBlankLine(wide.data() + offset, 30), 1) << offset;
        EXPECT_EQ(IsBlankLine(wide.data() + offset, 56 - offset), 0) << offset;
    }
}

// ------------------------------------------------------------- page model

struct GroupShape {
    bool present = false;
    int verticalResolution = 600;
    int planes = 1;
    int linesPerRow = 1;
};

// A page of host lines: group rows x planes x lines x row bytes.
struct ModelGroup {
    GroupShape shape;
    int scale = 1;  // group rows per page row
    std::vector<std::uint8_t> bytes;

    std::uint8_t* Line(int groupRow, int plane, int line, int rowBytes) {
        const std::size_t index =
            (static_cast<std::size_t>(groupRow) * static_cast<std::size_t>(shape.planes) + static_cast<std::size_t>(plane)) *
                static_cast<std::size_t>(shape.linesPerRow) +
            static_cast<std::size_t>(line);
        return bytes.data() + index * static_cast<std::size_t>(rowBytes);
    }
};

struct ModelPage {
    int rows = 0;
    int rowBytes = 8;
    bool twoGroupLayout = false;  // black as the whole-group plane 6
    std::vector<ModelGroup> groups{2};

    bool RowHasData(int row) {
        for (ModelGroup& g : groups) {
            if (!g.shape.present) continue;
            for (int s = 0; s < g.scale; ++s)
                for (int p = 0; p < g.shape.planes; ++p)
                    for (int l = 0; l < g.shape.linesPerRow; ++l)
                        if (!IsAllZero(g.Line(row * g.scale + s, p, l, rowBytes))) return true;
        }
        return false;
    }
    bool IsAllZero(const std::uint8_t* line) const {
        return std::all_of(line, line + rowBytes, [](std::uint8_t b) { return b == 0; });
    }
};

// The host side: offers page rows [first, first + count) of the model.
class ModelSource final : public CRasterSource {
public:
    ModelSource(ModelPage& page, std::mt19937& random) : page_(page), random_(random) {}

    void Offer(int first, int count) {
        first_ = first;
        count_ = count;
    }
    std::int32_t IsGroupPresent(std::int32_t g) override { return page_.groups[static_cast<std::size_t>(g)].shape.present; }
    std::int32_t GroupHasData(std::int32_t g) override {
        ModelGroup& group = page_.groups[static_cast<std::size_t>(g)];
        if (!group.shape.present) return 0;
        // A host may say "data" for a band of zeros; it never hides data.
        for (int r = first_; r < first_ + count_; ++r) {
            for (int s = 0; s < group.scale; ++s)
                for (int p = 0; p < group.shape.planes; ++p)
                    for (int l = 0; l < group.shape.linesPerRow; ++l)
                        if (!page_.IsAllZero(group.Line(r * group.scale + s, p, l, page_.rowBytes))) return 1;
        }
        return random_() % 2;
    }
    CRasterGroupBand* GetGroupBand(std::int32_t g) override {
        bands_[static_cast<std::size_t>(g)] = std::make_unique<Band>(*this, page_.groups[static_cast<std::size_t>(g)]);
        return bands_[static_cast<std::size_t>(g)].get();
    }

private:
    class Band final : public CRasterGroupBand {
    public:
        Band(ModelSource& source, ModelGroup& group) : source_(source), group_(group) {}
        std::int32_t RowCount() override { return source_.count_ * group_.scale; }
        std::int32_t HorizontalResolution() override { return 600; }
        std::int32_t VerticalResolution() override { return group_.shape.verticalResolution; }
        std::int32_t PlaneCount() override { return group_.shape.planes; }
        std::int32_t Levels(std::int32_t) override { return 2 * group_.shape.linesPerRow; }
        std::int32_t LinesPerRow(std::int32_t) override { return group_.shape.linesPerRow; }
        std::int32_t BytesPerRow(std::int32_t) override { return source_.page_.rowBytes; }
        const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) override {
            return group_.Line(source_.first_ * group_.scale + row, plane, line, source_.page_.rowBytes);
        }

    private:
        ModelSource& source_;
        ModelGroup& group_;
    };

    ModelPage& page_;
    std::mt19937& random_;
    int first_ = 0;
    int count_ = 0;
    std::unique_ptr<Band> bands_[2];
};

using LineKey = std::tuple<int, int, int>;
using LineMap = std::map<LineKey, std::vector<std::uint8_t>>;

// What the job writer received, one entry per page row in call order.
struct ReceivedRow {
    bool blank = true;  // from a blank-line count
    // The lines stored with data, by plane id, sub-row and line.
    LineMap lines;
};

struct Received {
    std::vector<std::string> calls;
    std::vector<ReceivedRow> rows;
    std::vector<std::string> faults;
};

class RowRecorder : public CZemviJobWriterBase {
public:
    explicit RowRecorder(std::shared_ptr<Received> log) : log_(std::move(log)) {}

    int StartJob(COutputStream*, std::uint32_t, CPenMap*, std::uint32_t, std::uint32_t, const char*,
                 const JobDateTime*, std::uint32_t, const JobOptions*) override {
        return 1;
    }
    int StartPage(std::int32_t, PageInfo*, std::int32_t, RasterFormat) override {
        log_->rows.clear();
        log_->calls.clear();
        return 1;
    }
    int AddRasters(CRasterBandList* list) override {
        log_->calls.push_back("AddRasters " + std::to_string(list->Count()));
        if (list->Count() == 0) log_->faults.push_back("empty band list");
        std::vector<bool> planeData(7, false);
        for (std::size_t i = 0; i < list->Count(); ++i) {
            const CRasterBand* band = list->GetAt(i);
            ReceivedRow row;
            row.blank = false;
            for (int id = 0; id < 7; ++id) {
                for (int b = 0; b < band->GetPlaneRowScale(id); ++b) {
                    for (int a = 0; a < band->GetPlaneLinesPerRow(id); ++a) {
                        const CRasterLine* line = band->GetLine(id, a, b);
                        if (!line->HasData()) continue;
                        row.lines[{id, b, a}].assign(line->Data(), line->Data() + line->StoredLength());
                        planeData[static_cast<std::size_t>(id)] = true;
                    }
                }
            }
            log_->rows.push_back(row);
        }
        // The list's per-plane data answer follows the planes' own lines.
        for (int id = 0; id < 7; ++id) {
            if (list->PlaneHasData(id) != planeData[static_cast<std::size_t>(id)]) {
                log_->faults.push_back("list data flag of plane " + std::to_string(id));
            }
        }
        return 1;
    }
    int BlankLines(std::uint32_t count) override {
        log_->calls.push_back("BlankLines " + std::to_string(count));
        if (count == 0) log_->faults.push_back("zero blank lines");
        log_->rows.insert(log_->rows.end(), count, ReceivedRow{});
        return 1;
    }
    int EndPage() override { return 1; }
    int EndJob() override { return 1; }
    bool OutputFailed() const override { return false; }

private:
    std::shared_ptr<Received> log_;
};

// Plane id of a host plane, as the 7-slot plane table numbers it.
int PlaneIdOf(const ModelPage& page, int group, int plane) {
    static constexpr int kFivePlanes[] = {1, 4, 2, 5, 3};
    if (group == 1) return page.twoGroupLayout ? 6 : 0;
    return page.groups[0].shape.planes == 5 ? kFivePlanes[plane] : plane + 1;
}

// The lines with data the job writer must receive for one model row.
LineMap ExpectedLines(ModelPage& page, int row) {
    LineMap lines;
    for (int g = 0; g < 2; ++g) {
        ModelGroup& group = page.groups[static_cast<std::size_t>(g)];
        if (!group.shape.present) continue;
        for (int p = 0; p < group.shape.planes; ++p) {
            for (int s = 0; s < group.scale; ++s) {
                for (int l = 0; l < group.shape.linesPerRow; ++l) {
                    const std::uint8_t* line = group.Line(row * group.scale + s, p, l, page.rowBytes);
                    if (page.IsAllZero(line)) continue;
                    std::vector<std::uint8_t> bytes(line, line + page.rowBytes);
                    bytes.resize((static_cast<std::size_t>(page.rowBytes) + 3) & ~std::size_t{3}, 0);
                    lines[{PlaneIdOf(page, g, p), s, l}] = bytes;
                }
            }
        }
    }
    return lines;
}

// One row's content: blank, or sparse bytes in some lines.
void FillRow(ModelPage& page, int row, std::mt19937& random) {
    const int kind = static_cast<int>(random() % 10);
    if (kind < 4) return;  // blank row
    for (int g = 0; g < 2; ++g) {
        ModelGroup& group = page.groups[static_cast<std::size_t>(g)];
        if (!group.shape.present) continue;
        for (int s = 0; s < group.scale; ++s) {
            for (int p = 0; p < group.shape.planes; ++p) {
                for (int l = 0; l < group.shape.linesPerRow; ++l) {
                    // Most lines stay zero; one byte anywhere, the tail included, is data.
                    if (random() % (kind < 7 ? 12 : 3) != 0) continue;
                    std::uint8_t* line = group.Line(row * group.scale + s, p, l, page.rowBytes);
                    const int hits = 1 + static_cast<int>(random() % 3);
                    for (int h = 0; h < hits; ++h) {
                        line[random() % static_cast<unsigned>(page.rowBytes)] = static_cast<std::uint8_t>(1 + random() % 255);
                    }
                }
            }
        }
    }
}

ModelPage MakePage(std::mt19937& random) {
    ModelPage page;
    page.rows = 1 + static_cast<int>(random() % 40);
    page.rowBytes = 1 + static_cast<int>(random() % 13);
    const int layout = static_cast<int>(random() % 3);
    page.twoGroupLayout = layout == 0 && random() % 2 == 0;
    GroupShape black{.present = layout != 2, .verticalResolution = random() % 2 ? 1200 : 600, .planes = 1,
                     .linesPerRow = 1 + static_cast<int>(random() % 2)};
    GroupShape colour{.present = layout != 1, .verticalResolution = 600, .planes = random() % 2 ? 3 : 5,
                      .linesPerRow = 1 + static_cast<int>(random() % 2)};
    if (!colour.present) black.verticalResolution = 600;
    page.groups[1].shape = black;
    page.groups[0].shape = colour;
    const int pageResolution = colour.present ? 600 : black.verticalResolution;
    for (ModelGroup& g : page.groups) {
        if (!g.shape.present) continue;
        g.scale = g.shape.verticalResolution / pageResolution;
        g.bytes.assign(static_cast<std::size_t>(page.rows * g.scale * g.shape.planes * g.shape.linesPerRow * page.rowBytes), 0);
    }
    for (int r = 0; r < page.rows; ++r) FillRow(page, r, random);
    return page;
}

// A module of the given profile whose job writer records rows, fed from a
// model page.
struct ModelHost {
    ModelHost(const ModuleProfile& profile, std::uint32_t seed)
        : random(seed),
          log(std::make_shared<Received>()),
          module(profile, [log = log] { return std::make_unique<RowRecorder>(log); }),
          source(page, random) {
        properties.ints[HostProperty::Media] = 0;
        properties.enums[HostProperty::PrintQuality] = 1;
        module.SetHost(&properties, &stream);
        module.Attach(&settings, &source);
        module.StartJob();
    }

    std::mt19937 random;
    std::shared_ptr<Received> log;
    CRenderModule module;
    HostProperties properties;
    RecordingStream stream;
    JobSettings settings;
    ModelPage page;
    ModelSource source;
};

class ContentBlankRows : public QuietPlatform, public testing::WithParamInterface<const ModuleProfile*> {};

// Pages of random content in random bands, several pages per job: the rows
// received rebuild each page, blank rows are never stored as bands, all-zero
// lines are stored empty, and rows that end a page are dropped.
TEST_P(ContentBlankRows, ReceivedRowsRebuildEveryPage) {
    ModelHost host(*GetParam(), 4103);
    auto& [random, log, module, properties, stream, settings, page, source] = host;

    for (int pageNumber = 0; pageNumber < 300; ++pageNumber) {
        SCOPED_TRACE(pageNumber);
        page = MakePage(random);
        properties.enums[HostProperty::PlaneLayout] = page.twoGroupLayout ? 3 : 2;
        ASSERT_EQ(module.StartPage(), 0);
        for (int first = 0; first < page.rows;) {
            const int count = std::min(page.rows - first, 1 + static_cast<int>(random() % 7));
            source.Offer(first, count);
            first += count;
            module.RenderBand(first == page.rows);
        }
        module.EndPage();

        int lastData = -1;
        for (int r = 0; r < page.rows; ++r)
            if (page.RowHasData(r)) lastData = r;
        ASSERT_EQ(log->rows.size(), static_cast<std::size_t>(lastData + 1));
        for (int r = 0; r <= lastData; ++r) {
            const ReceivedRow& got = log->rows[static_cast<std::size_t>(r)];
            ASSERT_EQ(got.blank, !page.RowHasData(r)) << "row " << r;
            if (!got.blank) {
                EXPECT_EQ(got.lines, ExpectedLines(page, r)) << "row " << r;
            }
        }
        EXPECT_EQ(log->faults, std::vector<std::string>{});
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ContentBlankRows, testing::Values(&KestrinProfile(), &DalmorProfile()),
                         [](const auto& module) { return std::string(module.param->moduleName); });

class ContentBlankRowOrder : public QuietPlatform {};

// Three all-zero rows between rows with data in one band: the rows before go
// out first, then the count, then the new rows.
TEST_F(ContentBlankRowOrder, HeldRowsGoOutBetweenTheBandsAroundThem) {
    ModelHost host(KestrinProfile(), 1);
    ModelPage& page = host.page;
    page.rows = 7;
    page.groups[1].shape = {.present = true};
    page.groups[1].bytes.assign(7 * 8, 0);
    for (int r : {0, 1, 5, 6}) page.groups[1].Line(r, 0, 0, 8)[7] = 0x40;
    host.module.StartPage();
    host.source.Offer(0, 7);
    host.module.RenderBand(true);
    EXPECT_EQ(host.log->calls, (std::vector<std::string>{"AddRasters 2", "BlankLines 3", "AddRasters 2"}));
}

// ---------------------------------------------------------- data extents

RasterFormat SevenSlotFormat(std::initializer_list<RasterFormatPlane> planes) {
    RasterFormat format(7, true);
    PlaneTable table{};
    for (const RasterFormatPlane& p : planes) table[static_cast<std::size_t>(p.planeId)] = p;
    format.Set(static_cast<int>(planes.size()), table, 4);
    return format;
}

TEST(CRasterBandList, PlaneDataExtentsWalkEveryLineOfEveryBand) {
    // Plane 1 at 1200 rows per inch over a 600 format: two line groups per row.
    const RasterFormat format = SevenSlotFormat({{1, 600, 600, 0, 0}, {2, 600, 1200, 0, 1}, {1, 600, 600, 0, 2}});
    CRasterBandList list;
    list.SetPlaneDataByExtents(true);
    const std::uint8_t zeros[16] = {};
    std::uint8_t mid[16] = {};
    mid[9] = 1;
    std::uint8_t late[16] = {};
    late[14] = 1;
    for (int b = 0; b < 3; ++b) {
        auto band = std::make_unique<CRasterBand>(format, 16);
        EXPECT_EQ(band->GetPlaneRowScale(0), 1);
        EXPECT_EQ(band->GetPlaneRowScale(1), 2);
        EXPECT_EQ(band->GetPlaneRowScale(3), 0);
        band->StoreLine(0, 0, 0, zeros, 16, CRasterLine::kEmpty);
        for (int s = 0; s < 2; ++s)
            for (int l = 0; l < 2; ++l) band->StoreLine(1, l, s, zeros, 16, CRasterLine::kEmpty);
        band->StoreLine(2, 0, 0, zeros, 16, CRasterLine::kEmpty);
        // Data in the last band's second line group, second line only.
        if (b == 2) band->StoreLine(1, 1, 1, late, 16, CRasterLine::kCopy);
        if (b == 1) band->StoreLine(1, 0, 1, mid, 16, CRasterLine::kCopy);
        list.Append(std::move(band));
    }
    EXPECT_EQ(list.GetPlaneDataStart(1), 8);
    EXPECT_EQ(list.GetPlaneDataEnd(1), 16);
    // Every line of plane 2 is empty: end 0 below start 16.
    EXPECT_EQ(list.GetPlaneDataStart(2), 16);
    EXPECT_EQ(list.GetPlaneDataEnd(2), 0);
    // A plane the format does not have has no extent at all.
    EXPECT_EQ(list.GetPlaneDataStart(4), 0xFFFF);
    EXPECT_EQ(list.GetPlaneDataEnd(4), -1);
}

TEST(CRasterBandList, ColourPlanesNeedDataExtentsWhereTheModuleSaysSo) {
    const RasterFormat format = SevenSlotFormat({{1, 600, 600, 0, 0}, {1, 600, 600, 0, 1}, {1, 600, 600, 0, 2},
                                                 {1, 600, 600, 0, 4}, {1, 600, 600, 0, 5}});
    std::uint8_t data[8] = {0, 0, 0, 0, 0, 0, 0, 9};
    for (bool byExtents : {false, true}) {
        SCOPED_TRACE(byExtents);
        CRasterBandList list;
        list.SetPlaneDataByExtents(byExtents);
        auto band = std::make_unique<CRasterBand>(format, 8);
        for (int id : {0, 1, 2, 4, 5}) band->StoreLine(id, 0, 0, data, 8, id == 1 || id == 5 ? CRasterLine::kCopy : CRasterLine::kEmpty);
        list.Append(std::move(band));
        EXPECT_FALSE(list.PlaneHasData(0));  // black: its own flag only
        EXPECT_TRUE(list.PlaneHasData(1));
        EXPECT_EQ(list.PlaneHasData(2), !byExtents);  // colour flag set, plane 2 empty
        EXPECT_EQ(list.PlaneHasData(3), !byExtents);  // colour flag set, plane absent
        EXPECT_EQ(list.PlaneHasData(4), !byExtents);  // third group flag set, plane 4 empty
        EXPECT_TRUE(list.PlaneHasData(5));
    }
}

// Lines that hold no bytes have no extent: a plane an earlier page left in
// the format, never stored on this page, and a line stored from zero bytes.
TEST(CRasterBandList, LinesHoldingNoBytesAreNoData) {
    const RasterFormat format = SevenSlotFormat({{1, 600, 600, 0, 0}, {1, 600, 600, 0, 4}, {1, 600, 600, 0, 5},
                                                 {1, 600, 600, 0, 6}});
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CRasterBandList list;
    list.SetPlaneDataByExtents(true);
    auto band = std::make_unique<CRasterBand>(format, 8);
    band->StoreLine(6, 0, 0, data, 8, CRasterLine::kCopy);
    band->StoreLine(5, 0, 0, data, 0, CRasterLine::kCopy);
    list.Append(std::move(band));
    ASSERT_TRUE(list.SecondGroupFlag());
    EXPECT_TRUE(list.PlaneHasData(6));
    EXPECT_FALSE(list.PlaneHasData(4));
    EXPECT_FALSE(list.PlaneHasData(5));
    EXPECT_EQ(list.GetPlaneDataEnd(4), -1);
}

}  // namespace
