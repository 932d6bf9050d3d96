// Transition and Shingler records with random bytes changed: a print mode is
// built and a short page played, or the mode is refused; nothing is read
// outside the database image (the sanitizer build checks) and nothing loops.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "PageHarness.h"
#include "TestModes.h"

namespace {

TEST(RecordFuzz, MutatedTransitionAndShinglerRecordsAreBuiltOrRefused) {
    auto db = EngineDb::FromText(TestModesText(), TestModesHeads());
    const dbwrite::BuiltDatabase& built = db->Built();
    std::vector<std::pair<std::size_t, std::size_t>> targets;  // records to change: offset, size
    for (const dbwrite::PlacedRecord& r : built.records) {
        if (r.subTable.rfind("tr", 0) == 0 || r.subTable.rfind("sh", 0) == 0) targets.emplace_back(r.offset, r.size);
    }
    ASSERT_FALSE(targets.empty());
    std::mt19937 random(20261217);
    PagePlan plan;
    plan.runs = {{30, {0, 1}}, {200, {}}, {20, {2}}};
    plan.maxSweeps = 2000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int runs = 0, builtModes = 0;
    while (std::chrono::steady_clock::now() < until && runs < 4000) {
        ++runs;
        // Its own heap block of exactly the image's size.
        auto image = std::make_unique<std::vector<std::uint8_t>>(built.bytes);
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            const auto& [offset, size] = targets[random() % targets.size()];
            const std::size_t at = offset + random() % size;
            static const std::uint8_t kValues[] = {0, 1, 2, 3, 5, 8, 9, 22, 23, 24, 36, 37, 0x7F, 0x80, 0xFF};
            (*image)[at] = random() % 2 != 0 ? static_cast<std::uint8_t>(random()) : kValues[random() % std::size(kValues)];
        }
        auto table = OpenDatTable(*image, DatLayout::Headed);
        ASSERT_TRUE(table.has_value());
        DatFileSet files(OrvelEngineProfile(), table);
        CPrintModeConfig config("sorvalen.cfg", &files);
        const int machine = 1 + static_cast<int>(random() % 5);
        if (config.FindDatResource(machine - 1, 0, 0, 0, 0) != 1) continue;
        const PlayedPage page = PlayPage(config, plan);
        builtModes += page.built ? 1 : 0;
    }
    EXPECT_GT(runs, 100);
    EXPECT_GT(builtModes, 0);
}

}  // namespace
