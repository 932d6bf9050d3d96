// The paper advance that brings the next data under a nozzle window, on a
// pen finer than the page's rows: a black pen of 1200 nozzles an inch over
// rows of 600, two page locations a row.
#include <gtest/gtest.h>

#include <optional>

#include "EngineFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

fixtures::FeaturesDesc FineBlackHeads() {
    fixtures::FeaturesDesc heads = fixtures::OrvelHeads();
    heads.planes[0].npi = 1200;
    return heads;
}

TEST(AdvanceGrid, AnAdvanceByTheNozzleMovesWholeRowsSoThePensStayOnThePagesRows) {
    EngineDb db(PmSpecText(2), FineBlackHeads());
    EngineStore store(db.Config());
    ASSERT_EQ(store->GetRowStep(), 2);
    ASSERT_EQ(store->GetNozzlePgLoc(128, 0) - store->GetNozzlePgLoc(1, 0), 127);
    const struct {
        std::int32_t target;
        int first, last;
        std::int32_t grain;
        std::optional<std::int32_t> advance;
    } cases[] = {
        // Row 1000 under nozzle 128 would put nozzle 1 at 873, between two
        // rows: the next row down under nozzle 127 keeps the grid.
        {1000, 1, 128, 1, 874},
        {1000, 1, 64, 1, 938},
        {1000, 1, 128, 4, 876},   // a grain of whole rows is kept as it is
        {100, 1, 128, 1, 0},      // already under the window
        {1000, 5, 5, 1, 996},     // a one-nozzle window on the grid
        {1001, 5, 5, 1, 997},     // and one off it: only the grain can be kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.target << " under nozzles " << c.first << ".." << c.last
                                        << " grain " << c.grain);
        const auto advance = AdvanceWindowSearch(*store, c.target, c.first, c.last, c.grain);
        EXPECT_EQ(advance, c.advance);
    }
}

}  // namespace
