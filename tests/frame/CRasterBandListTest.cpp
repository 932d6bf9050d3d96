// Who holds a band: the list its own bands until it hands them on, never the
// bands it only views.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zemvi_encap/CRasterBandList.h"

namespace {

RasterFormat OnePlane() {
    RasterFormat format;
    PlaneTable table{};
    table[0] = {1, 600, 600, 0, 0};
    format.Set(1, table, 0);
    return format;
}

std::unique_ptr<CRasterBand> BandWithData(const RasterFormat& format, std::uint8_t at) {
    auto band = std::make_unique<CRasterBand>(format, 16);
    std::uint8_t row[16] = {};
    row[at] = 0x80;
    band->StoreLine(0, 0, 0, row, sizeof row, CRasterLine::kCopy);
    return band;
}

}  // namespace

TEST(CRasterBandList, TakeBandsHandsOverEverythingAndListsNothingAfter) {
    const RasterFormat format = OnePlane();
    CRasterBandList list;
    list.Append(BandWithData(format, 8));
    list.Append(BandWithData(format, 0));
    const CRasterBand* first = list.GetAt(0);
    EXPECT_EQ(list.GetDataStart(), 0);
    EXPECT_TRUE(list.BlackFlag());

    std::vector<std::unique_ptr<CRasterBand>> taken = list.TakeBands();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].get(), first);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.BlackFlag());
    EXPECT_TRUE(list.TakeBands().empty());
}

TEST(CRasterBandList, ViewsStayWithTheirOwner) {
    const RasterFormat format = OnePlane();
    std::unique_ptr<CRasterBand> kept = BandWithData(format, 4);
    {
        CRasterBandList list;
        list.AppendView(*kept);
        list.Append(BandWithData(format, 12));
        EXPECT_EQ(list.Count(), 2u);
        EXPECT_EQ(list.GetAt(0), kept.get());
        EXPECT_EQ(list.TakeBands().size(), 1u);  // only its own band
    }
    EXPECT_TRUE(kept->BlackFlag());  // still alive: the list never owned it
}

// A stored line knows the extent of its non-zero words, whatever lies
// between them; a line of zeros has none.
TEST(CRasterLine, ExtentOfNonZeroWords) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> row;
        std::uint16_t start;
        std::uint32_t end;
    };
    const std::vector<Case> cases = {
        {"zeros", std::vector<std::uint8_t>(12, 0), 12, 0},
        {"first word", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 4},
        {"last word", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 8, 12},
        {"middle word", {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, 4, 8},
        {"both ends, zeros between", {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}, 0, 16},
        {"part of a word at the end", {0, 0, 0, 0, 0, 5}, 4, 8},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(32, 0xEE);
        CRasterLine line(buffer.data(), 32);
        line.Store(c.row.data(), static_cast<std::uint32_t>(c.row.size()), CRasterLine::kCopy);
        EXPECT_EQ(line.DataStart(), c.start) << c.name;
        EXPECT_EQ(line.DataEnd(), c.end) << c.name;
    }
}
