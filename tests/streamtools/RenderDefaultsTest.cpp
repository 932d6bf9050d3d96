// zemvi-render without --dpi renders at the resolution the print mode of the
// module, quality and media takes; a --dpi the mode does not take is refused
// with the one it does, and an image larger than the paper is refused with
// the paper's size in pixels.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"

namespace {

ToolRun Render(const std::vector<std::string>& args, const TempDir& dir) {
    ToolCall call;
    call.args = {ZEMVI_RENDER_TOOL};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.args.insert(call.args.end(), {"-o", dir.Path("out.zemvi")});
    return RunTool(call);
}

class RenderDefaults : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(RenderDefaults, TheSamplePageRendersAtEveryQualityWithoutDpi) {
    const auto [module, quality] = GetParam();
    TempDir dir;
    const ToolRun run = Render({"--module", module, "--quality", std::to_string(quality), "--sample"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(ModulesAndQualities, RenderDefaults,
                         ::testing::Combine(::testing::Values("orvel", "kestrin"), ::testing::Range(0, 6)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param)) + "_quality_" +
                                    std::to_string(std::get<1>(test.param));
                         });

TEST(RenderTool, ADpiTheModeDoesNotTakeIsRefusedWithTheOneItTakes) {
    TempDir dir;
    const ToolRun run = Render({"--module", "kestrin", "--quality", "2", "--dpi", "600", "--sample"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("takes 300x600 dpi, not 600"), std::string::npos) << run.err;
}

TEST(RenderTool, AnImageLargerThanThePaperIsRefusedWithThePapersSize) {
    TempDir dir;
    // One column, 262,144 rows: Letter at 600 dpi holds 6,600.
    const std::string image = dir.Write("tall.pbm", "P4\n1 262144\n" + std::string(262144, '\0'));
    const ToolRun run = Render({"--dpi", "600", "--module", "kestrin", image}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("larger than the paper, which is 5100 x 6600 pixels at 600 dpi"), std::string::npos)
        << run.err;
}

}  // namespace
