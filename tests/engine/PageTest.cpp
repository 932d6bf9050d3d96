// Pages played through authored print modes: every data row printed as often
// as the mode has passes, with masks that fire every pixel once, blank
// stretches skipped, and the machine ending with the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "PageHarness.h"

namespace {

// A black mode of machine 2 over nozzles 1..96: each row comes in under the
// last 96 / passes nozzles and moves up by that much a sweep.
std::string BlackMode(int passes) {
    const int swath = 96 / passes;
    const std::string pmspec = SubTableText("pmspec", "  pmspec\n    planes 0 6\n    machine 2\n"
                                                      "    store 0 600 600 1 0\n  end\n");
    const std::string shingler = SubTableText(
        "shingler", "  shingler 0 passes " + std::to_string(passes) +
                        "\n    entry pen 0 kind 1 levels 1 type 2 subsweeps 1 mask 96 8 columns\n  end\n");
    const std::string transitions = SubTableText(
        "transition",
        "  transition 10 when Constant 1\n    Empty finished\n  end\n"
        "  transition 11 when Constant 1\n    Empty finished\n  end\n"
        "  transition 12 when Constant 1\n    Empty finished\n  end\n"
        "  transition 7 when AdvanceDistance 1 0 1 96 1\n"
        "    PrintK yield 0 1 96 600 0 0 0 1 40 0 0 trailer 0 8 8 8 15 3\n"
        "    Advance finished " + std::to_string(swath) + " 0 0\n  end\n"
        "  transition 9 when Constant 0\n    Empty finished\n  end\n"
        "  transition 19 when Constant 1\n    Empty finished\n  end\n"
        "  transition 20 when DataBeyond -1000000\n    AdvanceUntil finished 1 " + std::to_string(97 - swath) +
        " 96 0 0 0 2\n  end\n"
        "  transition 21 when Constant 0\n    Empty finished\n  end\n"
        "  transition 22 when Constant 0\n    Empty finished\n  end\n");
    return pmspec + shingler + transitions;
}

class BlackPasses : public testing::TestWithParam<int> {};

TEST_P(BlackPasses, EveryRowIsPrintedOncePerPassWithEachPassMask) {
    const int passes = GetParam();
    EngineDb db(BlackMode(passes));
    PagePlan plan;
    plan.runs = {{30, {0}}, {150, {}}, {41, {0}}, {20, {}}};
    const PlayedPage page = PlayPage(db.Config(), plan);
    ASSERT_TRUE(page.built);
    const auto faults = CheckPage(page, plan, db.Config(), passes);
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The blank stretch is skipped in one move, longer than a swath.
    const std::int32_t swath = 2 * 96 / passes;
    EXPECT_TRUE(std::any_of(page.advances.begin(), page.advances.end(), [&](std::int32_t a) { return a > swath; }));
    EXPECT_TRUE(page.checks.empty()) << page.checks.front();
}

INSTANTIATE_TEST_SUITE_P(Passes, BlackPasses, testing::Values(1, 2, 4));

// The checks themselves: a 2-pass mode judged as a 4-pass one fails.
TEST(PageChecks, ARowPrintedTooFewTimesIsSeen) {
    EngineDb db(BlackMode(2));
    PagePlan plan;
    plan.runs = {{20, {0}}};
    const PlayedPage page = PlayPage(db.Config(), plan);
    EXPECT_FALSE(CheckPage(page, plan, db.Config(), 4).empty());
    EXPECT_TRUE(CheckPage(page, plan, db.Config(), 2).empty());
}

}  // namespace
