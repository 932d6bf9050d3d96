// zemvi-render's pages as the printer prints them: the largest image the tool
// accepts on each paper, inked along its four edges, prints every dot at its
// place through each module at each resolution its print modes take; every
// image of a netpbm file is a page; --paper takes sizes and refuses bad ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "printer/StreamPrinter.h"
#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"

namespace {

ToolRun Render(const std::vector<std::string>& args, const std::string& output) {
    ToolCall call;
    call.args = {ZEMVI_RENDER_TOOL};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.args.insert(call.args.end(), {"-o", output});
    return RunTool(call);
}

printer::StreamPrinter Print(const std::string& module, const std::string& stream) {
    const std::string bytes = Slurp(stream);
    printer::StreamPrinter printed(module, 2);
    EXPECT_TRUE(printed.Run({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) << printed.Error();
    return printed;
}

// An image inked along its edges, kThickness pixels deep: as deep as the
// coarsest dot of any pen is wide in raster pixels, so that a pen that prints
// a few pixels as one dot prints the edge dots whole.
constexpr int kThickness = 8;

struct Frame {
    int width = 0, height = 0;
    bool colour = false;  // a cyan frame, else black

    bool Ink(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return x < kThickness || y < kThickness || x >= width - kThickness || y >= height - kThickness;
    }

    // Written a row at a time: a page at 1200 dpi is large.
    void Write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << (colour ? "P6\n" : "P4\n") << width << " " << height << "\n" << (colour ? "255\n" : "");
        const std::size_t rowBytes = colour ? std::size_t(width) * 3 : std::size_t(width + 7) / 8;
        std::vector<char> row(rowBytes);
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), colour ? char(255) : char(0));
            for (int x = 0; x < width; ++x) {
                if (!Ink(x, y)) continue;
                if (colour) {
                    row[std::size_t(x) * 3] = 0;
                } else {
                    row[std::size_t(x) / 8] = static_cast<char>(row[std::size_t(x) / 8] | (0x80 >> (x % 8)));
                }
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
};

struct Paper {
    const char* name;
    const char* option;
    // Its size: width and height / perInch inches.
    std::int64_t width, height, perInch;
};

constexpr Paper kPapers[] = {
    {"letter", "letter", 85, 110, 10},
    {"legal", "legal", 85, 140, 10},
    {"a4", "a4", 2100, 2970, 254},
    {"custom", "100x150mm", 1000, 1500, 254},
};

struct PageCase {
    const char* module;
    int quality;
    int dpiX, dpiY;
    bool colour;
    int bandRows = 64;
};

// Each resolution a module's print modes take, and for orvel each column
// pitch its pens print a 1200 dpi raster at (300, 600, 1200 an inch).
// dalmor's colour pens print every other row.  Bands taller than the page
// are cut at its foot.
constexpr PageCase kCases[] = {
    {"orvel", 0, 1200, 1200, false},   {"orvel", 1, 1200, 1200, false},
    {"orvel", 2, 1200, 1200, false},   {"orvel", 5, 600, 600, false},
    {"kestrin", 1, 600, 600, false, 65536}, {"kestrin", 2, 300, 600, false},
    {"dalmor", 1, 600, 600, false},    {"dalmor", 1, 600, 600, true},
};

std::string DpiText(const PageCase& c) {
    return c.dpiX == c.dpiY ? std::to_string(c.dpiX) : std::to_string(c.dpiX) + "x" + std::to_string(c.dpiY);
}

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.module << " quality " << c.quality << " at " << DpiText(c) << (c.colour ? " in colour" : "");
}
void PrintTo(const Paper& paper, std::ostream* out) { *out << paper.option; }

class PageEdges : public ::testing::TestWithParam<std::tuple<PageCase, Paper>> {};

TEST_P(PageEdges, TheLargestImageTheToolTakesPrintsEveryDotAtItsPlace) {
    const auto& [c, paper] = GetParam();
    TempDir dir;
    const std::vector<std::string> options = {"--module", c.module, "--quality", std::to_string(c.quality), "--dpi",
                                              DpiText(c), "--paper", paper.option, "--band-rows",
                                              std::to_string(c.bandRows)};

    // The tool names the page it takes when it refuses a larger image.
    const std::string tall = c.colour ? dir.Write("tall.ppm", "P6\n1 262144\n255\n" + std::string(262144 * 3, '\0'))
                                      : dir.Write("tall.pbm", "P4\n1 262144\n" + std::string(262144, '\0'));
    std::vector<std::string> args = options;
    args.push_back(tall);
    const ToolRun refused = Render(args, dir.Path("refused.zemvi"));
    std::smatch size;
    ASSERT_TRUE(std::regex_search(refused.err, size, std::regex("which is ([0-9]+) x ([0-9]+) pixels"))) << refused.err;
    const Frame frame{std::stoi(size[1]), std::stoi(size[2]), c.colour};

    // The paper's whole pixels, less at most one dot of the coarsest pen.
    const std::int64_t paperWidth = paper.width * c.dpiX / paper.perInch;
    const std::int64_t paperHeight = paper.height * c.dpiY / paper.perInch;
    EXPECT_LE(frame.width, paperWidth);
    EXPECT_GT(frame.width, paperWidth - std::max(c.dpiX / 300, 1));
    EXPECT_LE(frame.height, paperHeight);
    EXPECT_GT(frame.height, paperHeight - (c.colour ? 2 : 1));

    frame.Write(dir.Path("frame.pnm"));
    args = options;
    args.push_back(dir.Path("frame.pnm"));
    const ToolRun run = Render(args, dir.Path("frame.zemvi"));
    ASSERT_EQ(run.status, 0) << run.err;
    const printer::StreamPrinter printed = Print(c.module, dir.Path("frame.zemvi"));
    ASSERT_EQ(printed.Pages().size(), 1u);
    const printer::PrintedPage& page = printed.Pages()[0];
    EXPECT_EQ(page.dotsOutsidePage, 0u);

    // A pen prints the frame or nothing: black prints a black frame, cyan a
    // cyan one.  A pen dot stands for the raster pixels under it; dalmor's
    // colour rows are every other image row, each printed where it was taken.
    const int rowStep = c.colour && std::string(c.module) == "dalmor" ? 2 : 1;
    int pensPrinting = 0;
    for (const auto& [slot, plane] : page.planes) {
        if (std::all_of(plane.fired.begin(), plane.fired.end(), [](std::uint8_t f) { return f == 0; })) continue;
        ++pensPrinting;
        int wrong = 0;
        for (std::int32_t y = 0; y < plane.height; ++y) {
            for (std::int32_t x = 0; x < plane.width; ++x) {
                const std::int64_t row = std::int64_t{y} * c.dpiY / plane.yResolution;
                const bool ink = row % rowStep == 0 && frame.Ink(std::int64_t{x} * c.dpiX / plane.xResolution, row);
                if ((plane.Fired(x, y) != 0) != ink && ++wrong <= 5) {
                    ADD_FAILURE() << "pen " << slot << " dot " << x << "," << y << " fired "
                                  << int(plane.Fired(x, y)) << " times, ink " << ink;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pen " << slot << " at " << plane.xResolution << " x " << plane.yResolution;
    }
    EXPECT_EQ(pensPrinting, 1);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<PageCase, Paper>>& info) {
    const PageCase& c = std::get<0>(info.param);
    return std::string(c.module) + "_q" + std::to_string(c.quality) + "_" + std::to_string(c.dpiX) + "x" +
           std::to_string(c.dpiY) + (c.colour ? "_colour_" : "_") + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(ModulesPapersResolutions, PageEdges,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kPapers)), CaseName);

TEST(RenderPages, EveryImageOfANetpbmFileIsAPage) {
    TempDir dir;
    // A raw bitmap, then a plain grey image after white space: two pages.
    std::string bytes = "P4\n16 2\n" + std::string("\xFF\x00\x00\x01", 4) + "\nP2\n2 1\n255\n0 255\n";
    const std::string file = dir.Write("two.pnm", bytes);
    const ToolRun run = Render({"--module", "kestrin", file}, dir.Path("two.zemvi"));
    ASSERT_EQ(run.status, 0) << run.err;
    const printer::StreamPrinter printed = Print("kestrin", dir.Path("two.zemvi"));
    ASSERT_EQ(printed.Pages().size(), 2u);
    auto dots = [](const printer::PrintedPage& page) {
        std::uint64_t count = 0;
        for (const auto& [slot, plane] : page.planes)
            for (std::uint8_t f : plane.fired) count += f != 0;
        return count;
    };
    EXPECT_EQ(dots(printed.Pages()[0]), 9u);
    EXPECT_EQ(dots(printed.Pages()[1]), 1u);

    // What follows an image is another image or white space, nothing else;
    // a bad later image stops the run before any page is written.
    for (const std::string& tail : {std::string("junk"), std::string("P5\n2 2\n255\n\x01")}) {
        SCOPED_TRACE(tail);
        const ToolRun bad = Render({"--module", "kestrin", dir.Write("bad.pnm", bytes + tail)},
                                   dir.Path("bad.zemvi"));
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find("(image 3)"), std::string::npos) << bad.err;
        EXPECT_FALSE(std::ifstream(dir.Path("bad.zemvi")).good());
    }
}

// dalmor's colour rows are every other row: an image of an odd number of
// rows still prints its last row, in black and in colour.
TEST(RenderPages, TheLastOfAnOddNumberOfRowsPrintsOnAPageWithColourRowsEveryOtherRow) {
    TempDir dir;
    constexpr int kWidth = 16, kHeight = 7;
    std::string image = "P6\n16 7\n255\n" + std::string(std::size_t(kWidth) * (kHeight - 1) * 3, '\xFF');
    for (int x = 0; x < kWidth; ++x) image += x < kWidth / 2 ? std::string("\0\0\0", 3) : std::string("\0\xFF\xFF", 3);
    for (const char* bandRows : {"3", "64"}) {
        SCOPED_TRACE(bandRows);
        const ToolRun run = Render({"--module", "dalmor", "--band-rows", bandRows, dir.Write("odd.ppm", image)},
                                   dir.Path("odd.zemvi"));
        ASSERT_EQ(run.status, 0) << run.err;
        const printer::StreamPrinter printed = Print("dalmor", dir.Path("odd.zemvi"));
        ASSERT_EQ(printed.Pages().size(), 1u);
        int pens = 0;
        for (const auto& [slot, plane] : printed.Pages()[0].planes) {
            std::vector<std::int32_t> columns;
            for (std::int32_t y = 0; y < plane.height; ++y) {
                for (std::int32_t x = 0; x < plane.width; ++x) {
                    if (plane.Fired(x, y) == 0) continue;
                    EXPECT_EQ(y, kHeight - 1) << "pen " << slot;
                    columns.push_back(x);
                }
            }
            if (columns.empty()) continue;
            ++pens;
            EXPECT_EQ(columns.size(), std::size_t(kWidth / 2)) << "pen " << slot;
        }
        EXPECT_EQ(pens, 2) << "black and cyan";
    }
}

TEST(RenderPages, PaperSizesAreCheckedBeforeAnythingIsRendered) {
    TempDir dir;
    const struct {
        const char* paper;
        const char* error;  // empty: taken
    } cases[] = {
        {"8.5x14in", ""},
        {"210x297mm", ""},
        {"0.5x0.25in", ""},
        {"0x11in", "has a side of zero"},
        {"8.5x-11in", "has a negative side"},
        {"infx11in", "is not a finite size"},
        {"nanx11in", "is not a finite size"},
        {"1e400x11in", "is not a finite size"},
        {"900000x11in", "is larger than the module takes"},
        {"8.5x11", "--paper takes letter, legal, a4 or a size"},
        {"8.5in", "--paper takes letter, legal, a4 or a size"},
        {"x11in", "--paper takes letter, legal, a4 or a size"},
        {"8.5x11xin", "--paper takes letter, legal, a4 or a size"},
        {" 8x11in", "--paper takes letter, legal, a4 or a size"},
        {"a5", "--paper takes letter, legal, a4 or a size"},
    };
    const std::string image = dir.Write("dot.pbm", std::string("P4\n1 1\n\x80", 8));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        const ToolRun run = Render({"--module", "kestrin", "--paper", c.paper, image}, dir.Path("out.zemvi"));
        if (*c.error == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

}  // namespace
