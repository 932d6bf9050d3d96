/*
 * Checks reading netpbm files, drawing the sample page and turning images into one-bit ink planes.
 * The reader tests write small files into a TempDir and compare the decoded samples or the error
 * text. The whole-image halftone tests build single-colour images with Flat and count printed dots
 * with Ink or compare plane bytes exactly. The row tests check one path against another: a full
 * row against its pixels dithered singly, and a bitmap's packed rows against the dither of its
 * samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "streamtools/TempDir.h"
#include "tools/zemvi-image/ZemviImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One readable file and what it must decode to: samples of 0 to 255, row by row from the top, a
// pixel's channels side by side. Bitmap pixels become 0 for a set bit and 255 for a clear one.
struct GoodCase {
    const char* name;
    std::string file;
    int width, height, channels;
    Bytes pixels;
};

TEST(NetpbmReader, ReadsEveryFormat) {
    using namespace std::string_literals;
    // Files containing zero bytes need the s suffix, as a plain literal would end at the first
    // zero. Samples are scaled to 255 and rounded: 8 of 15 gives 136, and 500 of 1000 (bytes 01
    // F4) gives 127.5, hence 128. In the raw bitmap a row of 10 pixels takes two bytes: 80 7F
    // starts with bits 1000000001, giving black at columns 0 and 9, and the last six bits, though
    // set, are padding.
    const GoodCase cases[] = {
        {"plain bitmap, comments, digits run together", "P1\n# made by hand\n3 2\n101\n0 1 0\n", 3, 2, 1,
         {0, 255, 0, 255, 0, 255}},
        {"raw bitmap, padding bits ignored", "P4 10 2\n\x80\x7F\x40\xC0"s, 10, 2, 1,
         {0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 0, 0}},
        {"plain grey, small maxval scaled", "P2 3 1 # width and height\n15 0 15 8\n", 3, 1, 1, {0, 255, 136}},
        {"raw grey", "P5\n2 1\n#c\n255\n\x00\xFE"s, 2, 1, 1, {0, 254}},
        {"raw grey, 16-bit samples", "P5 3 1 65535\n\x00\x00\xFF\xFF\x80\x00"s, 3, 1, 1, {0, 255, 128}},
        {"plain colour", "P3 1 1 255\n10 20 30\n", 1, 1, 3, {10, 20, 30}},
        {"raw colour", "P6 2 1 255\r\x01\x02\x03\xFD\xFE\xFF"s, 2, 1, 3, {1, 2, 3, 253, 254, 255}},
        {"raw colour, 16-bit samples", "P6 1 1 1000 \x03\xE8\x01\xF4\x00\x00"s, 1, 1, 3, {255, 128, 0}},
        {"a second image after the first", "P2 1 1 255 7\nP2 1 1 255 9\n", 1, 1, 1, {7}},
    };
    TempDir dir;
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = ReadNetpbm(dir.Write("in.pnm", c.file));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

struct BadCase {
    const char* name;
    std::string file;
    const char* message;  // part of the error text
};

TEST(NetpbmReader, RejectsMalformedInputNamingTheFile) {
    using namespace std::string_literals;
    // Several cases sit just past a boundary. A bitmap 9 wide needs two bytes a row, so two rows
    // need four and three are too few. Bytes 03 E9 are 1001, one above the maxval of 1000. A side
    // of 200000 must pass the width check and fail only on the total, 40 billion pixels, while the
    // 23-digit width exceeds 64 bits and must still be reported as too wide.
    const BadCase cases[] = {
        {"empty file", "", "not a netpbm image"},
        {"unknown magic", "P7 1 1 255\n\x00"s, "not a netpbm image"},
        {"no width", "P2\n", "before the width"},
        {"no height", "P2 3 # only the width", "before the height"},
        {"letters for a number", "P2 x 1 255\n0", "decimal number for the width"},
        {"zero width", "P2 0 5 255\n", "no pixels"},
        {"zero height", "P4 8 0\n", "no pixels"},
        {"maxval zero", "P5 1 1 0\n\x00"s, "maxval is 0"},
        {"maxval above 16 bits", "P5 1 1 65536\n\x00\x00"s, "maxval is above 65535"},
        {"side beyond the limit", "P5 300000 1 255\n", "width is above"},
        {"number that would overflow", "P5 99999999999999999999999 1 255\n", "width is above"},
        {"too many pixels", "P6 200000 200000 255\n", "too large"},
        {"raw raster without its separator", "P5 1 1 255X"s, "whitespace"},
        {"raw grey cut short", "P5 2 2 255\n\x01\x02\x03"s, "truncated"},
        {"raw 16-bit colour cut short", "P6 1 1 65535\n\x00\x01\x00\x02\x00"s, "truncated"},
        {"raw bitmap cut short", "P4 9 2\n\x00\x00\x00"s, "truncated"},
        {"plain raster cut short", "P2 2 1 255 0", "truncated"},
        {"plain sample above maxval", "P2 1 1 10 11", "sample is above 10"},
        {"raw sample above maxval", "P5 1 1 100\n\xC8"s, "above maxval"},
        {"raw 16-bit sample above maxval", "P5 1 1 1000\n\x03\xE9"s, "above maxval"},
        {"plain bitmap digit other than 0 or 1", "P1 2 1 1 2", "0 or 1"},
    };
    TempDir dir;
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("bad.pnm", c.file);
        // EXPECT_THROW would check only the type; catching the exception by hand lets the test
        // look at its text.
        try {
            ReadNetpbm(path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this demands
            // that the message begins with the path.
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST(NetpbmReader, UnreadableFileIsAnError) {
    TempDir dir;
    EXPECT_THROW(ReadNetpbm(dir.Path("absent.pgm")), std::runtime_error);
    EXPECT_THROW(ReadNetpbm(dir.Path("")), std::runtime_error);  // a directory
}

TEST(SamplePage, IsDeterministicAndHasItsPatchesAndRamps) {
    const int dpi = 100;
    const Image page = SamplePage(dpi, 8.5, 11);
    EXPECT_EQ(page.width, 850);
    EXPECT_EQ(page.height, 1100);
    ASSERT_EQ(page.channels, 3);
    ASSERT_EQ(page.pixels.size(), 850u * 1100u * 3u);
    // Drawing the page a second time and comparing every sample shows that nothing varies between
    // calls.
    EXPECT_EQ(page.pixels, SamplePage(dpi, 8.5, 11).pixels);

    // Gives the colour at a point measured in inches from the top left. Rounding keeps a product
    // just under a whole number from landing one pixel early. For (0.9, 1.7) at 100 dpi, x is 90
    // and y is 170, so the pixel is 170 * 850 + 90 = 144590 and its red sample is at index 433770.
    auto at = [&](double xInches, double yInches) {
        const auto x = std::size_t(std::lround(xInches * dpi)), y = std::size_t(std::lround(yInches * dpi));
        const std::size_t i = (y * 850 + x) * 3;
        return Bytes{page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]};
    };
    EXPECT_EQ(at(0.1, 0.1), (Bytes{255, 255, 255}));  // outside the frame
    EXPECT_EQ(at(0.9, 1.7), (Bytes{0, 255, 255}));    // cyan patch
    EXPECT_EQ(at(1.8, 1.7), (Bytes{255, 0, 255}));    // magenta patch
    EXPECT_EQ(at(2.7, 1.7), (Bytes{255, 255, 0}));    // yellow patch
    EXPECT_EQ(at(6.3, 1.7), (Bytes{0, 0, 0}));        // black patch

    // The grey ramp runs from white to black without going back.
    const std::size_t row = std::size_t(2.65 * dpi) * 850;
    // Columns 50 and 799 are the ramp's two ends, half an inch and just under eight inches across.
    // The loop stops before last because each step also reads the pixel to the right.
    const std::size_t first = row + 50, last = row + 799;
    EXPECT_EQ(page.pixels[first * 3], 255);
    EXPECT_EQ(page.pixels[last * 3], 0);
    for (std::size_t i = first; i < last; ++i) ASSERT_GE(page.pixels[i * 3], page.pixels[(i + 1) * 3]);
}

TEST(SamplePage, RefusesSizesThatGiveNoPage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Besides zero, negative and non-finite values, the table has sizes that are valid numbers but
    // give unusable pages: 2400 dpi over 100 inches is 240000 pixels a side, 57.6 billion in all,
    // and 0.0001 inch at 600 dpi is 0.06 of a pixel, which rounds to none.
    const struct {
        int dpi;
        double width, height;
    } cases[] = {{0, 8.5, 11}, {-600, 8.5, 11}, {600, 0, 11}, {600, -1, 11}, {600, 8.5, nan},
                 {600, inf, 11}, {600, 1e6, 11}, {9600, 100, 100}, {2400, 100, 100}, {600, 0.0001, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi " << c.width << " x " << c.height);
        EXPECT_THROW(SamplePage(c.dpi, c.width, c.height), std::invalid_argument);
    }
    // 0.1 inch at 72 dpi is 7.2 pixels, rounded to 7, so a page smaller than its own features must
    // still be drawn at full size.
    const Image tiny = SamplePage(72, 0.1, 0.1);  // every feature clipped away
    EXPECT_EQ(tiny.width, 7);
    EXPECT_EQ(tiny.pixels.size(), 7u * 7u * 3u);
}

// Builds an image with every pixel the same. The number of samples in pixel sets the channel
// count, so {0} makes a grey image and three values a colour one.
Image Flat(int width, int height, Bytes pixel) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = static_cast<int>(pixel.size());
    for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    return image;
}

// Counts every set bit in the plane, the padding at row ends included, so a stray padding bit
// makes the count too high.
int Ink(const HalftonePlane& plane) {
    int dots = 0;
    for (std::uint8_t byte : plane.bits) dots += __builtin_popcount(byte);
    return dots;
}

TEST(Halftone, ColourGivesCyanMagentaYellowInThatOrder) {
    // Each ink is the complement of one channel: red {255, 0, 0} needs no cyan and full magenta
    // and yellow, 30 dots each. Black in a colour image prints as all three inks, without a fourth
    // plane.
    const struct {
        Bytes rgb;
        int cyan, magenta, yellow;  // dots of a 10 x 3 image
    } cases[] = {
        {{255, 255, 255}, 0, 0, 0},    {{0, 255, 255}, 30, 0, 0}, {{255, 0, 255}, 0, 30, 0},
        {{255, 255, 0}, 0, 0, 30},     {{255, 0, 0}, 0, 30, 30},  {{0, 0, 0}, 30, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]));
        const std::vector<HalftonePlane> planes = Halftone(Flat(10, 3, c.rgb));
        ASSERT_EQ(planes.size(), 3u);
        for (const HalftonePlane& plane : planes) {
            // Ten pixels need two bytes a row, so three rows take six.
            EXPECT_EQ(plane.rowBytes, 2);
            EXPECT_EQ(plane.bits.size(), 6u);
        }
        EXPECT_EQ(Ink(planes[0]), c.cyan);
        EXPECT_EQ(Ink(planes[1]), c.magenta);
        EXPECT_EQ(Ink(planes[2]), c.yellow);
    }
}

TEST(Halftone, GreyGivesOneBlackPlaneWithMostSignificantBitFirst) {
    const std::vector<HalftonePlane> black = Halftone(Flat(10, 2, {0}));
    ASSERT_EQ(black.size(), 1u);
    EXPECT_EQ(black[0].bits, (Bytes{0xFF, 0xC0, 0xFF, 0xC0}));  // pad bits stay clear

    // Mid grey covers half of each cell in the matrix's checkerboard rows.
    const std::vector<HalftonePlane> mid = Halftone(Flat(16, 2, {128}));
    // 0xAA sets the even columns and 0x55 the odd ones, so neighbouring rows interlock.
    EXPECT_EQ(mid[0].bits, (Bytes{0xAA, 0xAA, 0x55, 0x55}));
}

TEST(Halftone, EachDarkerLevelAddsDotsAndKeepsTheOldOnes) {
    // Between the ends, each four levels darker add one dot to the 64 of a cell: 192 gives (256 -
    // 192) / 4 = 16. The ends are flat, with 254 still printing nothing and 1 already printing
    // solid.
    const struct {
        std::uint8_t level;
        int dots;  // of one 8 x 8 cell
    } coverage[] = {{255, 0}, {254, 0}, {192, 16}, {128, 32}, {64, 48}, {1, 64}, {0, 64}};
    for (const auto& c : coverage) EXPECT_EQ(Ink(Halftone(Flat(8, 8, {c.level}))[0]), c.dots) << int(c.level);

    // Each level is compared with the one just lighter, whose dots must all still be set. Since
    // every step keeps the earlier dots, the result holds between any two levels.
    Bytes lighter = Halftone(Flat(8, 8, {255}))[0].bits;
    for (int level = 254; level >= 0; --level) {
        const Bytes darker = Halftone(Flat(8, 8, {static_cast<std::uint8_t>(level)}))[0].bits;
        for (std::size_t i = 0; i < darker.size(); ++i) ASSERT_EQ(darker[i] & lighter[i], lighter[i]) << level;
        lighter = darker;
    }
}

TEST(Halftone, SamePageGivesSamePlanes) {
    const Image page = SamplePage(75, 8.5, 11);
    const std::vector<HalftonePlane> once = Halftone(page), again = Halftone(page);
    ASSERT_EQ(once.size(), 3u);
    for (std::size_t p = 0; p < once.size(); ++p) EXPECT_EQ(once[p].bits, again[p].bits);
}

TEST(Halftone, RefusesAnImageWhoseFieldsDisagree) {
    // The sample count here agrees with the two channels, so it is the channel count itself that
    // must be refused. The next image has 15 samples where its size calls for 16.
    Image twoChannels = Flat(2, 2, {1, 2});
    EXPECT_THROW(Halftone(twoChannels), std::invalid_argument);
    Image shortPixels = Flat(4, 4, {9});
    shortPixels.pixels.pop_back();
    EXPECT_THROW(Halftone(shortPixels), std::invalid_argument);
    Image negative;
    negative.width = -1;
    EXPECT_THROW(Halftone(negative), std::invalid_argument);
}

// Whole rows are dithered sixteen pixels at a time where the machine allows;
// each pixel must print as it does alone, at its place in the cell, for any
// width, row and number of channels.
TEST(Halftone, RowsPrintEachPixelAsItPrintsAlone) {
    // The fixed seed repeats the same samples on every run, so a failure can be reproduced. The
    // generator relies on unsigned wraparound, and the shift takes higher bits because the lowest
    // bits of such a sequence repeat quickly.
    std::uint32_t seed = 3;
    auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int channels : {1, 3, 4}) {
        // The widths fall below, on and above multiples of 8 and 16, where whole groups of pixels
        // give way to a remainder. The eight values of y cover each row of the cell.
        for (int width : {1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 50, 100}) {
            for (int y = 0; y < 8; ++y) {
                Bytes samples(std::size_t(width * channels));
                for (std::uint8_t& s : samples) s = next();
                // Filling the rows with 0xA5 first shows up any bit HalftoneRow leaves unwritten,
                // which a zeroed buffer could hide.
                std::vector<Bytes> rows(std::size_t(channels), Bytes(std::size_t(HalftoneRowBytes(width)), 0xA5));
                std::vector<std::uint8_t*> planes;
                for (Bytes& row : rows) planes.push_back(row.data());
                HalftoneRow(samples.data(), width, channels, y, planes.data());
                for (int c = 0; c < channels; ++c) {
                    for (int x = 0; x < width; ++x) {
                        // The reference is a white row of eight with the one sample placed at x &
                        // 7, which keeps its column in the cell. Pixel 50, for example, goes to
                        // column 2, and its bit is read from byte 6 of the full row, shifted down
                        // by 5.
                        Bytes alone(8, 255);
                        alone[std::size_t(x & 7)] = samples[std::size_t(x * channels + c)];
                        std::uint8_t bits = 0, *one = &bits;
                        HalftoneRow(alone.data(), 8, 1, y, &one);
                        const bool prints = (rows[std::size_t(c)][std::size_t(x / 8)] >> (7 - x % 8)) & 1;
                        ASSERT_EQ(prints, ((bits >> (7 - x % 8)) & 1) != 0)
                            << channels << " channels, width " << width << ", row " << y << ", x " << x;
                    }
                    // For width 50 the last byte holds two pixels, and the mask 0xFF >> 2 = 0x3F
                    // picks out the six bits that must be clear.
                    if (width % 8 != 0) {
                        EXPECT_EQ(rows[std::size_t(c)].back() & (0xFF >> (width % 8)), 0) << "bits past the width";
                    }
                }
            }
        }
    }
}

// A bitmap's rows come out as the dither of its samples, the bits past the
// width (set in the file) left clear.
TEST(NetpbmReader, BitmapRowsAreTheirOwnDither) {
    TempDir dir;
    // Both files hold the same picture. Thirteen pixels leave three padding bits in each row's
    // second byte, and FF and 07 have all three set, so a reader that copied bytes unmasked would
    // differ from the dither.
    const std::string raw = std::string("P4\n13 2\n") + "\xA5\xFF" + "\x0F\x07";
    const std::string plain = "P1 13 2\n1010010111111\n0000111100000\n";
    for (const std::string& file : {dir.Write("raw.pbm", raw), dir.Write("plain.pbm", plain)}) {
        // Two readers on one file let each advance through the rows by its own method, one as
        // samples and one as packed bits.
        NetpbmReader samples(file), bits(file);
        ASSERT_TRUE(bits.IsBitmap());
        for (int y = 0; y < 2; ++y) {
            Bytes row(13), dithered(2), read(2);
            samples.ReadRow(row.data());
            std::uint8_t* plane = dithered.data();
            // Samples of 0 print at every place in the cell and samples of 255 at none, so
            // dithering gives back the bitmap's own bits in any row.
            HalftoneRow(row.data(), 13, 1, y, &plane);
            bits.ReadBitRow(read.data());
            EXPECT_EQ(read, dithered) << file << " row " << y;
        }
    }
    const std::string grey = dir.Write("grey.pgm", "P2 1 1 255 0\n");
    NetpbmReader notBits(grey);
    EXPECT_FALSE(notBits.IsBitmap());
    Bytes row(1);
    // Asking a grey file for bit rows is a caller's mistake, reported as logic_error, unlike the
    // runtime_error for bad files. IsBitmap tells which call fits.
    EXPECT_THROW(notBits.ReadBitRow(row.data()), std::logic_error);
}

}  // namespace
