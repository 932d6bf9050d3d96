// The compiled-in print modes, reached as the module reaches them: through
// the model table, the directory search and the print-mode records.
#include <gtest/gtest.h>

#include <algorithm>

#include "PageHarness.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

namespace {

constexpr int kOrvelModel = 2;  // the one model orvelmod drives

// Joins a model's compiled-in files to the configuration that searches them. The configuration is
// handed a pointer to the files, so the two are kept together for the length of a test.
struct BuiltIn {
    explicit BuiltIn(int model)
        : files(DatFileSet::ForModel(OrvelEngineProfile(), model)), config("sorvalen.cfg", &files) {}
    // Has to stay above config: members are built in the order they are declared and destroyed in
    // reverse, so the files exist before the configuration gets their address and outlast it.
    DatFileSet files;
    CPrintModeConfig config;
};

// Goes through all 50 pairs of 10 media and 5 qualities on one configuration, so each search also
// has to work after the ones before it.
TEST(BuiltInModes, EveryMediaAndQualityOfTheModelFindsAPrintModeThatBuilds) {
    BuiltIn b(kOrvelModel);
    ASSERT_TRUE(b.config.HasFeatures());
    for (int media = 0; media < 10; ++media) {
        for (int quality = 0; quality < 5; ++quality) {
            SCOPED_TRACE(testing::Message() << "media " << media << " quality " << quality);
            // The search comes first because the abstraction is made from the configuration and
            // describes the mode that was found last. Without a hit, the checks below would say
            // nothing about this pair.
            ASSERT_EQ(b.config.FindDatResource(1, media, quality, 0, 0), 1);
            CPrintModeAbstraction abstraction(&b.config);
            ASSERT_TRUE(abstraction.IsValid());
            CPrintModeFactory factory(&b.config);
            CMachineNode* first = nullptr;
            CMachineNode* second = nullptr;
            EXPECT_TRUE(factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0));
        }
    }
}

TEST(BuiltInModes, TheModelsModePrintsAPageOfBlackAndColour) {
    BuiltIn b(kOrvelModel);
    ASSERT_EQ(b.config.FindDatResource(1, 0, 2, 0, 0), 1);
    PagePlan plan;
    plan.bandRows = 64;
    plan.headOffsets = true;
    // The plan takes in black alone, black with colour, colour alone, all three planes, and blank
    // stretches. The 2000 blank rows in the middle are there for the last check, which wants at
    // least one advance above 720.
    plan.runs = {{300, {0}}, {200, {0, 1}}, {2000, {}}, {250, {1, 2}}, {40, {0, 1, 2}}, {100, {}}};
    const PlayedPage page = PlayPage(b.config, plan);
    ASSERT_TRUE(page.built);
    EXPECT_FALSE(page.sweeps.empty());
    const auto faults = CheckPage(page, plan, b.config, 2);
    // The front element is only read when the check fails, because the streamed text is not
    // evaluated otherwise. An empty list is therefore never dereferenced.
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_TRUE(page.checks.empty()) << page.checks.front();
    EXPECT_TRUE(std::any_of(page.advances.begin(), page.advances.end(), [](std::int32_t a) { return a > 720; }));
}

// Models 0 and 1: modes of one, two and four passes by quality.
TEST(BuiltInModes, OneTwoAndFourPassModesPrintAsTheyPromise) {
    // The last column is the number of passes the mode should lay down. It goes to the page check
    // as the expected count and plays no part in choosing the mode, so a wrong mode shows up as
    // page faults.
    const struct {
        int model, media, quality, passes;
    } cases[] = {{0, 0, 0, 1}, {0, 3, 1, 2}, {1, 8, 3, 4}, {0, 5, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " media " << c.media << " quality " << c.quality);
        BuiltIn b(c.model);
        ASSERT_EQ(b.config.FindDatResource(1, c.media, c.quality, 0, 0), 1);
        PagePlan plan;
        plan.bandRows = 64;
        plan.headOffsets = true;  // the modes' black and colour windows meet on the real head
        plan.runs = {{150, {0}}, {90, {0, 1}}, {1500, {}}, {77, {1}}, {20, {}}};
        const PlayedPage page = PlayPage(b.config, plan);
        ASSERT_TRUE(page.built);
        const auto faults = CheckPage(page, plan, b.config, c.passes);
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_TRUE(page.checks.empty()) << page.checks.front();
    }
}

}  // namespace
