// zemvi-render without --dpi renders at the resolution the print mode of the
// module, quality and media takes; a --dpi the mode does not take is refused
// with the one it does, and an image larger than the paper is refused with
// the paper's size in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "printer/StreamPrinter.h"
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

struct Defaults {
    const char* module;
    int quality;
    int dpiX, dpiY;  // the resolution its print mode takes
};

void PrintTo(const Defaults& d, std::ostream* out) { *out << d.module << " quality " << d.quality; }

constexpr Defaults kDefaults[] = {
    {"orvel", 0, 1200, 1200},  {"orvel", 1, 1200, 1200},  {"orvel", 2, 1200, 1200},  {"orvel", 3, 1200, 1200},
    {"orvel", 4, 1200, 1200},  {"orvel", 5, 600, 600},    {"kestrin", 0, 600, 600},  {"kestrin", 1, 600, 600},
    {"kestrin", 2, 300, 600},  {"kestrin", 3, 600, 600},  {"kestrin", 4, 600, 600},  {"kestrin", 5, 600, 600},
    {"dalmor", 0, 600, 600},   {"dalmor", 1, 600, 600},   {"dalmor", 2, 600, 600},   {"dalmor", 3, 600, 600},
    {"dalmor", 4, 600, 600},   {"dalmor", 5, 600, 600},
};

class RenderDefaults : public ::testing::TestWithParam<Defaults> {};

TEST_P(RenderDefaults, TheSamplePageRendersAtEveryQualityWithoutDpi) {
    const Defaults& d = GetParam();
    TempDir dir;
    const ToolRun run = Render({"--module", d.module, "--quality", std::to_string(d.quality), "--sample"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
}

// A black square of kSide pixels prints kSide / dpi inches a side: the
// printed page tells the resolution the tool fed, whatever pitch each pen
// prints at.
TEST_P(RenderDefaults, APageIsRenderedAtTheResolutionItsPrintModeTakes) {
    const Defaults& d = GetParam();
    constexpr int kSide = 96;
    TempDir dir;
    const std::string square =
        dir.Write("square.ppm", "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n" +
                                    std::string(std::size_t(kSide) * kSide * 3, '\0'));
    const ToolRun run = Render({"--module", d.module, "--quality", std::to_string(d.quality), square}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = Slurp(dir.Path("out.zemvi"));
    printer::StreamPrinter printed(d.module, 2);
    ASSERT_TRUE(printed.Run({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) << printed.Error();
    ASSERT_EQ(printed.Pages().size(), 1u);
    int pens = 0;
    for (const auto& [slot, plane] : printed.Pages()[0].planes) {
        std::int32_t right = -1, bottom = -1;
        for (std::int32_t y = 0; y < plane.height; ++y) {
            for (std::int32_t x = 0; x < plane.width; ++x) {
                if (plane.Fired(x, y) == 0) continue;
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) continue;
        ++pens;
        EXPECT_EQ(kSide * plane.xResolution / (right + 1), d.dpiX) << "pen " << slot;
        EXPECT_EQ(kSide * plane.yResolution / (bottom + 1), d.dpiY) << "pen " << slot;
    }
    EXPECT_GT(pens, 0);
}

INSTANTIATE_TEST_SUITE_P(ModulesAndQualities, RenderDefaults, ::testing::ValuesIn(kDefaults),
                         [](const ::testing::TestParamInfo<Defaults>& test) {
                             return std::string(test.param.module) + "_quality_" +
                                    std::to_string(test.param.quality);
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
