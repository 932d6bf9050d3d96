// The test database's print modes: each builds, each prints a page as its
// passes promise, and together their records use every element and condition
// type.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PageHarness.h"
#include "TestModes.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

namespace {

// The types are pooled over all five machines before the check, because the transitions that carry
// the rarer types belong to machine 4 alone.
TEST(TestModes, TogetherTheyUseEveryElementAndConditionType) {
    auto db = EngineDb::FromText(TestModesText(), TestModesHeads());
    std::set<int> elements;
    std::set<int> conditions;
    for (int machine = 1; machine <= 5; ++machine) {
        ASSERT_EQ(db->Config().FindDatResource(machine - 1, 0, 0, 0, 0), 1);
        CPrintModeAbstraction abstraction(&db->Config());
        ASSERT_EQ(abstraction.GetStateMachineNumber(), machine);
        abstraction.CreatePMM();
        for (int id : WiredIds(machine)) {
            ElementParams params;
            conditions.insert(abstraction.GetStateSequenceElement(params, id));
            int status = 0;
            ElementTrailer trailer{};
            // The element is read before the status is tested, so the one that reports Finished is
            // counted too; a transition holding just `Empty finished` still adds its type. Each id
            // starts again from status 0.
            do {
                elements.insert(abstraction.GetNextTransitionElement(params, status, trailer, id));
            } while (status != Finished);
        }
    }
    for (int type = 0; type <= 23; ++type) EXPECT_TRUE(elements.count(type)) << "element type " << type;
    for (int type = 0; type <= 10; ++type) EXPECT_TRUE(conditions.count(type)) << "condition type " << type;
}

class TestMode : public testing::TestWithParam<int> {};

TEST_P(TestMode, PrintsEveryRowOncePerPass) {
    const int machine = GetParam();
    auto db = EngineDb::FromText(TestModesText(), TestModesHeads());
    ASSERT_EQ(db->Config().FindDatResource(machine - 1, 0, 0, 0, 0), 1);
    PagePlan plan;
    // Each run is a row count and the planes inked in it, so the page mixes single planes, all
    // three together, a 2000-row gap and a blank tail.
    plan.runs = {{120, {0}}, {60, {0, 1, 2}}, {2000, {}}, {90, {1}}, {33, {2, 0}}, {40, {}}};
    const PlayedPage page = PlayPage(db->Config(), plan);
    ASSERT_TRUE(page.built);
    const auto faults = CheckPage(page, plan, db->Config(), 2);
    // The macro evaluates the streamed text on failure alone, so front() is never called on an
    // empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Machine 4's records carry the refused element type on purpose.
    for (const std::string& check : page.checks) EXPECT_EQ(check, "Unknown Transition Sequence Element Type");
    // The steady loop moves 360 rows a sweep. An advance above 720 therefore shows that the 2000
    // blank rows were jumped rather than stepped through.
    EXPECT_TRUE(std::any_of(page.advances.begin(), page.advances.end(), [](std::int32_t a) { return a > 720; }));
}

INSTANTIATE_TEST_SUITE_P(Machines, TestMode, testing::Values(1, 2, 3, 4, 5));

}  // namespace
