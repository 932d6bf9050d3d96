// The band index against a plain ordered map: random adds, removals, trims
// and look-ups agree.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "zemvi_encap/CRasterBandIndex.h"

namespace {

RasterFormat OnePlane() {
    RasterFormat format;
    PlaneTable table{};
    table[0] = {1, 600, 600, 0, 0};
    format.Set(1, table, 0);
    return format;
}

}  // namespace

TEST(CRasterBandIndex, AgreesWithAnOrderedMap) {
    const RasterFormat format = OnePlane();
    // The fixed seed repeats the same steps on each run, so the step number in a failure message
    // can be gone back to.
    std::mt19937 random(99);
    CRasterBandIndex index;
    std::map<std::int32_t, std::pair<const CRasterBand*, bool>> model;  // band, has data
    std::int32_t counter = 0;
    for (int step = 0; step < 4000; ++step) {
        switch (random() % 6) {
            case 0:
            case 1: {
                // Gaps of 0 to 2 and the increment below keep counters rising and unique while
                // leaving holes for look-ups to miss.
                counter += static_cast<std::int32_t>(random() % 3);
                const bool data = random() % 3 != 0;
                auto band = std::make_unique<CRasterBand>(format, 8);
                const std::uint8_t row[8] = {0, 0, 0, 0, 1, 0, 0, 0};
                if (data) band->StoreLine(0, 0, 0, row, 8, CRasterLine::kCopy);
                // Taken before the move. The index may not keep an empty band, so this pointer is
                // for comparing, never for reading.
                const CRasterBand* raw = band.get();
                index.Add(std::move(band), counter);
                if (!model.empty() || data) model[counter] = {raw, data};  // an empty band never opens the index
                ++counter;
                break;
            }
            case 2: {
                const auto at = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(counter + 1));
                // Removing the first band does not drop empty bands behind it; TrimEmptyHead does
                // that.
                index.Remove(at);
                model.erase(at);
                break;
            }
            case 3: {
                const auto from = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(counter + 1));
                // The end lies between from - 2 and from + 5; an end below the start must remove
                // nothing.
                const auto to = from + static_cast<std::int32_t>(random() % 8) - 2;
                index.RemoveRange(from, to);
                if (to >= from) model.erase(model.lower_bound(from), model.upper_bound(to));
                break;
            }
            case 4:
                index.TrimEmptyHead();
                while (!model.empty() && !model.begin()->second.second) model.erase(model.begin());
                break;
            default: {
                // Covers -1 to counter, one past each end of the counters handed out, where null
                // is expected.
                const auto at = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(counter + 2)) - 1;
                const auto found = model.find(at);
                ASSERT_EQ(index.GetAt(at), found != model.end() ? found->second.first : nullptr) << "step " << step;
            }
        }
        // Both checks follow each step, look-ups included; -1 is the largest counter of an empty
        // index.
        ASSERT_EQ(index.Count(), model.size()) << "step " << step;
        ASSERT_EQ(index.LargestCounter(), model.empty() ? -1 : model.rbegin()->first) << "step " << step;
    }
    index.Clear();
    EXPECT_TRUE(index.Empty());
}
