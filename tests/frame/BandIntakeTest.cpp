/*
 * Drives a recorded module through job, page and band calls with a faked host source, then
 * compares what the job writer logged: plane ids, line lengths, row numbers and the order of
 * calls. Host groups are described in m.source before a band is rendered, and the log is read
 * after. The module holds blank rows back until data or the page's end decides their fate. The
 * later tests take the storage without the module: a line's stored length and non-zero extent, the
 * format's planes, and the band that lays out its lines from that format.
 */
#include <memory>
#include <string>
#include <vector>

#include "frame/ModuleFixture.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CRasterBand.h"
#include "zemvi_encap/CRasterLine.h"
#include "zemvi_encap/RasterFormat.h"

namespace {

// Plane id of each stored line with data, with the host plane it came from.
std::vector<std::pair<int, int>> PlanesOfFirstBand(const RecordingJobWriter::Log& log) {
    std::vector<std::pair<int, int>> planes;
    for (const auto& line : log.bands.at(0)) planes.emplace_back(line.planeId, line.hostPlaneTag);
    return planes;
}

// Host plane 0 gives 0x01 and plane 2 gives 0x21; the added 1 keeps plane 0 apart from the 0 that
// marks an empty line.
int Tag(int hostPlane) { return 0x10 * hostPlane + 1; }

}  // namespace

class BandIntake : public QuietPlatform {};

struct NumberingCase {
    const char* name;
    FakeGroup group0, group1;
    int layout;
    std::vector<int> selectors;
    std::vector<std::pair<int, int>> expected;  // plane id, host tag (0: empty line)
};

// Lines are expected in ascending plane id, not host order: with five colour planes, ids 1, 2 and
// 3 take host planes 0, 2 and 4, and ids 4 and 5 take 1 and 3. Tags count planes within a group,
// so black and the first colour plane both show 1 and differ by id alone.
TEST_F(BandIntake, PlaneNumbering) {
    const std::vector<NumberingCase> cases = {
        {"five-plane colour group alone",
         FakeGroup{.present = true, .planes = 5},
         {},
         2,
         {},
         {{1, Tag(0)}, {2, Tag(2)}, {3, Tag(4)}, {4, Tag(1)}, {5, Tag(3)}}},
        {"five-plane colour group beside black",
         FakeGroup{.present = true, .planes = 5},
         FakeGroup{.present = true},
         2,
         {},
         {{0, Tag(0)}, {1, Tag(0)}, {2, Tag(2)}, {3, Tag(4)}, {4, Tag(1)}, {5, Tag(3)}}},
        {"three-plane colour group beside black",
         FakeGroup{.present = true, .planes = 3},
         FakeGroup{.present = true},
         2,
         {},
         {{0, Tag(0)}, {1, Tag(0)}, {2, Tag(1)}, {3, Tag(2)}}},
        {"three-plane colour group alone keeps the table's ids",
         FakeGroup{.present = true, .planes = 3},
         {},
         2,
         {},
         {{1, Tag(0)}, {2, Tag(1)}, {3, Tag(2)}}},
        {"six-plane numbering",
         FakeGroup{.present = true, .planes = 6},
         {},
         2,
         {31, 8},
         {{1, Tag(0)}, {2, Tag(2)}, {3, Tag(4)}, {12, Tag(1)}, {13, Tag(3)}, {14, Tag(5)}}},
        {"two-group layout: black as the whole-group plane",
         FakeGroup{.present = true, .planes = 3},
         FakeGroup{.present = true},
         3,
         {},
         {{0, 0}, {1, Tag(0)}, {2, Tag(1)}, {3, Tag(2)}, {6, Tag(0)}}},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedModule m;
        m.properties.enums[HostProperty::PlaneLayout] = c.layout;
        if (!c.selectors.empty()) {
            m.settings.firstSelector = c.selectors[0];
            m.settings.secondSelector = c.selectors[1];
        }
        m.source.groups = {c.group0, c.group1};
        m.StartJobAndPage();
        m.module->RenderBand(false);
        // PlanesOfFirstBand indexes band 0, so the test stops here without one. The return leaves
        // the whole test: cases after a failing one do not run.
        ASSERT_EQ(m.log->bands.size(), 1u);
        EXPECT_EQ(PlanesOfFirstBand(*m.log), c.expected);
        for (const auto& [id, tag] : c.expected) EXPECT_TRUE(m.log->format.HasPlane(id)) << id;
    }
}

namespace {

struct Band {
    bool data;
    int rows;
    bool last = false;
};

// Feeds a page of black bands and returns what the job writer received.
std::vector<std::string> Feed(const std::vector<Band>& bands) {
    RecordedModule m;
    m.source.groups[1] = FakeGroup{.present = true};
    m.StartJobAndPage();
    int row = 0;
    for (const Band& band : bands) {
        m.source.groups[1].hasData = band.data;
        m.source.groups[1].rows = band.rows;
        // Each band starts where the one before ended, blank ones included: bands of 2, 4 and 3
        // rows start at 0, 2 and 6.
        m.source.groups[1].firstRow = row;
        row += band.rows;
        m.module->RenderBand(band.last);
    }
    m.module->EndPage();
    // Drops the two calls logged before the first band's output; a log with fewer than two entries
    // would make this range invalid.
    std::vector<std::string> calls(m.log->calls.begin() + 2, m.log->calls.end());
    return calls;
}

}  // namespace

// Blank rows keep their place: a blank band between data bands is sent as
// blank lines before the next data, and blank rows ending the page are not.
TEST_F(BandIntake, BlankRowsKeepTheirPlaceAcrossBands) {
    EXPECT_EQ(Feed({{true, 2}, {false, 4}, {true, 3, true}}),
              (std::vector<std::string>{"AddRasters 2", "BlankLines 4", "AddRasters 3", "EndPage"}));
    // Two blank bands in a row are held as one count, 5 + 1 = 6, and go out in one call.
    EXPECT_EQ(Feed({{false, 5}, {false, 1}, {true, 1, true}}),
              (std::vector<std::string>{"BlankLines 6", "AddRasters 1", "EndPage"}));
    EXPECT_EQ(Feed({{true, 2}, {false, 4}, {false, 3, true}}),
              (std::vector<std::string>{"AddRasters 2", "EndPage"}));
    // No band is flagged as the last here; EndPage alone drops the 4 held rows.
    EXPECT_EQ(Feed({{true, 2}, {false, 4}}), (std::vector<std::string>{"AddRasters 2", "EndPage"}));
}

// Rows below the page and bytes past its width are no part of the page, in
// every module alike: rows past the page's end are cut, in a band taller than
// the whole page too, and so are a row's bytes past the page's width.
// Letter at 600 dpi: 6,600 rows of 5,100 dots (640 bytes at a bit a dot).
TEST_F(BandIntake, RowsAndBytesPastThePageAreCut) {
    auto feed = [](std::vector<int> bands, int rowBytes) {
        RecordedModule m;
        // 8.5 inches at 600 dpi is 5,100 dots, or 637.5 bytes; in whole four-byte words that is
        // 160 words, the 640 bytes expected below.
        m.properties.floats[HostProperty::PaperWidth] = 8.5f;
        m.properties.floats[HostProperty::PaperHeight] = 11.0f;
        m.source.groups[1] = FakeGroup{.present = true, .rowBytes = rowBytes};
        m.StartJobAndPage();
        for (const int rows : bands) {
            m.source.groups[1].rows = rows;
            try {
                m.module->RenderBand(false);
            } catch (const CZeltException& e) {
                // A refusal becomes a log entry, so the comparison shows its code after the calls
                // made before it.
                m.log->calls.push_back("failed " + std::to_string(e.GetErrorCode()));
                break;
            }
        }
        return m.log;
    };
    auto calls = [](const RecordingJobWriter::Log& log) {
        return std::vector<std::string>(log.calls.begin() + 2, log.calls.end());
    };
    EXPECT_EQ(calls(*feed({20000}, 8)), (std::vector<std::string>{"AddRasters 6600"})) << "a band taller than the page";
    EXPECT_EQ(calls(*feed({6600}, 8)), (std::vector<std::string>{"AddRasters 6600"})) << "a page of one band";
    // The first 4000 rows leave room for 2600; the third band finds no room left and causes no
    // call at all, not an "AddRasters 0".
    EXPECT_EQ(calls(*feed({4000, 4000, 10}, 8)), (std::vector<std::string>{"AddRasters 4000", "AddRasters 2600"}))
        << "rows below the page's end";
    const auto wide = feed({2}, 1000000);
    ASSERT_EQ(wide->bands.size(), 2u);
    EXPECT_EQ(wide->bands[0].at(0).length, 640u) << "bytes past the page's width";
    EXPECT_EQ(feed({1}, 600)->bands.at(0).at(0).length, 600u) << "a row inside the page stays whole";
}

// Data in either group ends the held blank rows, and a group without data
// still gives the row its place.
TEST_F(BandIntake, HeldBlankRowsGoOutBeforeEitherGroupsData) {
    RecordedModule m;
    m.source.groups[0] = FakeGroup{.present = true, .hasData = false, .planes = 3, .rows = 3};
    m.source.groups[1] = FakeGroup{.present = true, .hasData = false, .rows = 3};
    m.StartJobAndPage();
    m.module->RenderBand(false);
    m.source.groups[0].hasData = true;
    m.source.groups[0].rows = 2;
    m.source.groups[1].rows = 2;
    m.module->RenderBand(false);
    // Both groups reported the same 3 blank rows, so they count as 3, not 6.
    EXPECT_EQ(std::vector<std::string>(m.log->calls.begin() + 2, m.log->calls.end()),
              (std::vector<std::string>{"BlankLines 3", "AddRasters 2"}));
    ASSERT_EQ(m.log->bands.size(), 2u);
    for (const auto& band : m.log->bands) {
        // One band per row, holding the three colour planes; black had no data, so no line of
        // plane 0 is stored.
        EXPECT_EQ(band.size(), 3u);
        for (const auto& line : band) EXPECT_NE(line.planeId, 0);
    }
    EXPECT_EQ(m.module->GetPendingBlankRows(), 0);
}

// The 7 held rows must be gone once the next page starts; a leftover count would go out as blank
// lines ahead of that page's data and push it down.
TEST_F(BandIntake, BlankRowsDoNotCarryIntoTheNextPage) {
    RecordedModule m;
    m.source.groups[1] = FakeGroup{.present = true, .hasData = false, .rows = 7};
    m.StartJobAndPage();
    m.module->RenderBand(false);
    EXPECT_EQ(m.module->GetPendingBlankRows(), 7);
    m.module->EndPage();
    m.module->StartPage();
    m.source.groups[1].hasData = true;
    m.module->RenderBand(true);
    EXPECT_EQ(m.log->calls.back(), "AddRasters 7");
    EXPECT_EQ(std::count(m.log->calls.begin(), m.log->calls.end(), "BlankLines 7"), 0);
}

TEST_F(BandIntake, RowsArriveInPageOrder) {
    RecordedModule m;
    m.source.groups[1] = FakeGroup{.present = true, .rows = 3, .firstRow = 40};
    m.StartJobAndPage();
    m.module->RenderBand(false);
    ASSERT_EQ(m.log->bands.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.log->bands[static_cast<std::size_t>(i)].at(0).row, 40 + i);
}

TEST(CRasterLine, StoreFindsTheNonZeroWords) {
    std::vector<std::uint8_t> buffer(16, 0xEE);
    CRasterLine line(buffer.data(), 16);
    // Byte 5 is the one non-zero byte, so its word spans 4 to 8; the 10 bytes stored round up to
    // 12.
    std::uint8_t bytes[10] = {0, 0, 0, 0, 0, 7, 0, 0, 0, 0};
    line.Store(bytes, 10, CRasterLine::kCopy);
    EXPECT_EQ(line.StoredLength(), 12u);
    EXPECT_EQ(line.DataStart(), 4);
    EXPECT_EQ(line.DataEnd(), 8u);
    EXPECT_EQ(buffer[10], 0);  // padding cleared
    EXPECT_EQ(buffer[11], 0);
    EXPECT_EQ(buffer[12], 0xEE);

    // The same bytes now count as blank: the start moves to the row's end, 12, and the end to 0.
    line.Store(bytes, 10, CRasterLine::kEmpty);
    EXPECT_EQ(line.DataStart(), 12);
    EXPECT_EQ(line.DataEnd(), 0u);
    EXPECT_FALSE(line.HasData());
}

// A host line longer than the band's line is cut, never written past it.
TEST(CRasterLine, StoreIsCutToTheCapacity) {
    std::vector<std::uint8_t> buffer(12, 0xEE);
    // The buffer is 4 bytes longer than the line's capacity, so a write past byte 7 would show in
    // the 0xEE at byte 8.
    CRasterLine line(buffer.data(), 8);
    std::vector<std::uint8_t> bytes(20, 0xFF);
    line.Store(bytes.data(), 20, CRasterLine::kCopy);
    EXPECT_EQ(line.StoredLength(), 8u);
    EXPECT_EQ(line.DataEnd(), 8u);
    EXPECT_EQ(buffer[8], 0xEE);
}

namespace {
PlaneTable TableWith(const std::vector<int>& ids, std::uint16_t resolution = 600) {
    PlaneTable table{};
    for (int id : ids) table[static_cast<std::size_t>(id)] = {1, resolution, resolution, 0, id};
    return table;
}
}  // namespace

TEST(RasterFormat, SetRefusesTooManyPlanesAndKeepsEarlierPlanes) {
    RasterFormat format;
    format.Set(4, TableWith({0, 1, 2, 3}), 4);
    // A count of 19 is refused whole: neither code 9 nor plane 5 is taken over.
    format.Set(19, TableWith({5}), 9);
    EXPECT_EQ(format.Code(), 4);
    EXPECT_FALSE(format.HasPlane(5));
    // This call merges: plane 0 drops to 300 dpi while planes 1 to 3 stay from the first call, so
    // the count is still 4 and the lowest resolution 300.
    format.Set(1, TableWith({0}, 300), 0);
    EXPECT_TRUE(format.HasPlane(3));
    EXPECT_EQ(format.CountPlanes(), 4);
    EXPECT_EQ(format.GetMinXResolution(), 300);

    RasterFormat seven(7, true);
    seven.Set(2, TableWith({1, 4}), 1);
    EXPECT_EQ(seven.CountPlanes(), 4);  // the span 1..4
    EXPECT_EQ(RasterFormat(7, true).CountPlanes(), 0);
}

TEST(CRasterBand, LinesFollowPlaneOrderAndAbsentPlanesHaveNone) {
    RasterFormat format;
    PlaneTable table = TableWith({0, 2});
    table[2].verticalResolution = 1200;  // two sub-rows per band row
    table[2].linesPerRow = 2;
    format.Set(2, table, 4);
    CRasterBand band(format, 6);
    // Plane 0 has 1 line and plane 2 has 2 lines times 2 sub-rows, which makes 5.
    EXPECT_EQ(band.LineCount(), 5u);
    EXPECT_EQ(band.GetLine(1, 0, 0), nullptr);
    // Line and sub-row indexes run from 0 to 1 in plane 2; a 2 in either place gives null, not
    // some other line.
    EXPECT_EQ(band.GetLine(2, 2, 0), nullptr);
    EXPECT_EQ(band.GetLine(2, 0, 2), nullptr);
    ASSERT_NE(band.GetLine(2, 1, 1), nullptr);
    EXPECT_EQ(band.GetLine(2, 1, 1)->Capacity(), 12u);  // (6 rounded to 8) + 4
    EXPECT_FALSE(band.StoreLine(1, 0, 0, nullptr, 4, CRasterLine::kCopy));

    std::uint8_t bytes[6] = {0, 0, 0, 0, 1, 0};
    EXPECT_TRUE(band.StoreLine(2, 1, 1, bytes, 6, CRasterLine::kCopy));
    EXPECT_TRUE(band.ColourFlag());
    EXPECT_FALSE(band.BlackFlag());
    EXPECT_EQ(band.GetDataStart(), 4);
    EXPECT_EQ(band.GetDataEnd(), 8);
}

// A blank row's band: its one empty line sits in a plane the format has, so
// its data start is the row's end, and every line reads as zeros.
TEST(CRasterBand, EmptyRowIsAnEmptyLineOfAPlaneTheFormatHas) {
    struct Case {
        std::vector<int> ids;
        int code;
        int plane;  // where the empty line goes
    };
    // Code and planes together decide: {0, 1, 2, 3} puts the line in plane 0 under code 4 but in
    // plane 1 under code 3. {1, 4, 2} has no plane 0, so code 4 falls back to 1.
    const Case cases[] = {
        {{0}, 0, 0},          {{0, 1, 2, 3}, 4, 0}, {{1, 2, 3}, 3, 1},
        {{0, 1, 2, 3}, 3, 1}, {{1, 4, 2}, 4, 1},    {{2, 4}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format code " + std::to_string(c.code) + ", first plane " + std::to_string(c.ids[0]));
        RasterFormat format;
        format.Set(static_cast<int>(c.ids.size()), TableWith(c.ids), c.code);
        const std::unique_ptr<CRasterBand> band = CRasterBand::MakeEmpty(format, 10);
        EXPECT_TRUE(band->IsEmpty());
        EXPECT_EQ(band->GetDataStart(), 12);  // 10 bytes in whole words
        EXPECT_EQ(band->GetDataEnd(), 0);
        for (int id : c.ids) {
            const CRasterLine* line = band->GetLine(id, 0, 0);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->StoredLength(), id == c.plane ? 12u : 0u) << "plane " << id;
            EXPECT_FALSE(line->HasData());
            // Reads up to the capacity, not the stored length, so that lines of length 0 are
            // checked for readable zeros too.
            for (std::uint32_t i = 0; i < line->Capacity(); ++i) ASSERT_EQ(line->Data()[i], 0) << "plane " << id;
        }
        const std::uint8_t ink[4] = {1, 2, 3, 4};
        EXPECT_FALSE(band->StoreLine(c.plane, 0, 0, ink, 4, CRasterLine::kCopy)) << "its lines have no bytes of their own";
    }
}
