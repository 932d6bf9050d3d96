// The colour picture of a printed page, read back from its PNG: each pen in
// its ink, overprints mixed as inks mix, and the scaled picture the mean of
// the dots each pixel stands for.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "printer/PrinterModel.h"
#include "tools/zemvi-render/PagePicture.h"

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::array<int, 3> At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

Picture Read(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
    }
    return picture;
}

printer::PrintedPlane Plane(int width, int height, std::uint16_t resolution,
                            const std::vector<std::pair<int, int>>& dots) {
    printer::PrintedPlane plane;
    plane.xResolution = plane.yResolution = resolution;
    plane.width = width;
    plane.height = height;
    plane.fired.assign(static_cast<std::size_t>(width * height), 0);
    for (const auto& [x, y] : dots) plane.fired[static_cast<std::size_t>(y * width + x)] = 1;
    return plane;
}

// An 8 x 4 page at 600 dpi: black at 0,0; cyan at 1,0 and 2,0; magenta over
// the cyan at 2,0 and alone at 3,0; yellow at 4,0; cyan over yellow at 5,1;
// a light cyan pen at 300 dpi whose one dot covers 6-7,2-3.
printer::PrintedPage TestPage() {
    printer::PrintedPage page;
    page.width = 8 * 4;
    page.height = 4 * 4;
    page.planes[0] = Plane(8, 4, 600, {{0, 0}});
    page.planes[1] = Plane(8, 4, 600, {{1, 0}, {2, 0}, {5, 1}});
    page.planes[2] = Plane(8, 4, 600, {{2, 0}, {3, 0}});
    page.planes[3] = Plane(8, 4, 600, {{4, 0}, {5, 1}});
    page.planes[4] = Plane(4, 2, 300, {{3, 1}});
    return page;
}

std::string WritePicture(const printer::PrintedPage& page, int scale, const std::string& name) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::string error;
    EXPECT_TRUE(PagePicture(page, scale).WritePng(file, error)) << error;
    EXPECT_EQ(std::fclose(file), 0);
    return path;
}

TEST(PagePicture, DrawsEachPenInItsInkAndMixesOverprints) {
    const Picture picture = Read(WritePicture(TestPage(), 1, "full.png"));
    ASSERT_EQ(picture.width, 8);
    ASSERT_EQ(picture.height, 4);
    using C = std::array<int, 3>;
    EXPECT_EQ(picture.At(0, 0), (C{0, 0, 0}));        // black
    EXPECT_EQ(picture.At(1, 0), (C{0, 255, 255}));    // cyan
    EXPECT_EQ(picture.At(2, 0), (C{0, 0, 255}));      // cyan and magenta: blue
    EXPECT_EQ(picture.At(3, 0), (C{255, 0, 255}));    // magenta
    EXPECT_EQ(picture.At(4, 0), (C{255, 255, 0}));    // yellow
    EXPECT_EQ(picture.At(5, 1), (C{0, 255, 0}));      // cyan and yellow: green
    EXPECT_EQ(picture.At(7, 3), (C{128, 255, 255}));  // light cyan, twice the size
    EXPECT_EQ(picture.At(6, 2), (C{128, 255, 255}));
    EXPECT_EQ(picture.At(5, 0), (C{255, 255, 255}));  // paper
    EXPECT_EQ(picture.At(0, 3), (C{255, 255, 255}));
}

TEST(PagePicture, ScaledDownEachPixelIsTheMeanOfItsDots) {
    const Picture picture = Read(WritePicture(TestPage(), 2, "half.png"));
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 2);
    using C = std::array<int, 3>;
    EXPECT_EQ(picture.At(0, 0), (C{128, 191, 191}));  // black, cyan and two of paper
    EXPECT_EQ(picture.At(3, 1), (C{128, 255, 255}));  // light cyan all over
    EXPECT_EQ(picture.At(1, 1), (C{255, 255, 255}));
}

}  // namespace
