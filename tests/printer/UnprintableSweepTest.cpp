// Sweeps the stream cannot describe fail the page with error 13 rather than
// reach the printer misread: pens whose data resolutions are not multiples of
// the smallest (a column group holds whole words of each pen) or that put
// columns between the printer's 1/4800 inch places, and a third
// kind of pen beside the load sweep's two pen-group records.  All came from
// crafted databases.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/CRasterBand.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/CSwathBuilder.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/SweepRecord.h"
#include "zemvi_encap/ZemviPackets.h"

namespace {

// One page row of planes 0 and 1 at 600 dpi, each printed by a one-nozzle pen
// whose data takes the given horizontal resolution.
struct TwoPens {
    explicit TwoPens(std::uint16_t secondDataX) {
        PlaneTable table{};
        for (int id : {0, 1}) table[static_cast<std::size_t>(id)] = {1, 600, 600, 0, id};
        format.Set(2, table, 0);
        auto band = std::make_unique<CRasterBand>(format, 64);
        const std::vector<std::uint8_t> ink(8, 0xFF);
        for (int id : {0, 1}) band->StoreLine(id, 0, 0, ink.data(), 8, CRasterLine::kCopy);
        bands.Append(std::move(band));
        for (std::size_t s : {0u, 1u}) {
            record.penPresent[s] = 1;
            record.nozzlesPerInch[s] = 600;
            record.dataVerticalResolution[s] = 600;
            record.dataHorizontalResolution[s] = s == 0 ? 600 : secondDataX;
            record.penHorizontalResolution[s] = record.dataHorizontalResolution[s];
            record.bitsPerDot[s] = 1;
            record.maskFirstRow[s] = -1;
        }
        builder.Prepare(64, 1);
    }
    RasterFormat format;
    CRasterBandList bands;
    SweepRecord record;
    CSwathBuilder builder;
};

}  // namespace

TEST(ColumnGroups, DataResolutionsThatAreMultiplesShareTheGroups) {
    TwoPens sweep(1200);
    EXPECT_GT(sweep.builder.BuildSweep(sweep.record, sweep.bands), 0);
    EXPECT_EQ(sweep.record.penDataMask, 3u);
}

TEST(ColumnGroups, DataResolutionsThatCannotBeLaidOutFailThePage) {
    // 900 dpi is no multiple of 600; 1800 is, but its columns fall between
    // the printer's places (1/4800 inch); 2136 is neither.
    for (const std::uint16_t dataX : {900, 2136, 1800}) {
        TwoPens sweep(dataX);
        try {
            sweep.builder.BuildSweep(sweep.record, sweep.bands);
            ADD_FAILURE() << dataX << " dpi beside 600 dpi was laid out";
        } catch (const CZeltException& e) {
            EXPECT_EQ(e.GetErrorCode(), 13u) << dataX;
        }
    }
}

// The colour pens of a crafted mode whose last pen starts four nozzles lower
// than its group: group 1's record would make the printer read it as 46 rows
// where it sends 42.
TEST(PenGroups, APenUnlikeBothGroupsDoesNotFit) {
    auto pen = [](int slot, std::uint16_t first, std::uint16_t last) {
        zemvi::SweepPen p;
        p.slot = slot;
        p.dataVerticalResolution = p.dataHorizontalResolution = p.penHorizontalResolution = 600;
        p.effectiveNozzlePitch = 600;
        p.firstNozzle = first;
        p.lastNozzle = last;
        return p;
    };
    EXPECT_TRUE(zemvi::PensFitTheGroups({}));
    EXPECT_TRUE(zemvi::PensFitTheGroups({pen(0, 55, 100), pen(1, 51, 96), pen(2, 51, 96), pen(3, 51, 96)}));
    EXPECT_TRUE(zemvi::PensFitTheGroups({pen(0, 55, 100), pen(1, 55, 100), pen(3, 51, 96)}));
    EXPECT_FALSE(zemvi::PensFitTheGroups({pen(0, 55, 100), pen(1, 51, 96), pen(2, 51, 96), pen(3, 55, 96)}));
}
