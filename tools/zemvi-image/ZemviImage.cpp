#include "tools/zemvi-image/ZemviImage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// ---- netpbm ---------------------------------------------------------------

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error) throw std::runtime_error(path + ": cannot read: " + std::strerror(error));
    return bytes;
}

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

class NetpbmParser {
public:
    NetpbmParser(const std::string& path, std::vector<std::uint8_t> bytes) : path_(path), bytes_(std::move(bytes)) {}

    Image Parse() {
        if (bytes_.size() < 2 || bytes_[0] != 'P' || bytes_[1] < '1' || bytes_[1] > '6')
            Fail("not a netpbm image (no P1 to P6 magic number)");
        const int kind = bytes_[1] - '0';
        pos_ = 2;
        const bool bitmap = kind == 1 || kind == 4;
        const bool raw = kind >= 4;

        Image image;
        image.channels = kind == 3 || kind == 6 ? 3 : 1;
        image.width = static_cast<int>(ReadNumber("width", kMaxImageSide));
        image.height = static_cast<int>(ReadNumber("height", kMaxImageSide));
        const unsigned maxval = bitmap ? 1 : ReadNumber("maxval", 65535);
        if (image.width == 0 || image.height == 0)
            Fail("image has no pixels (" + std::to_string(image.width) + " x " + std::to_string(image.height) + ")");
        if (maxval == 0) Fail("maxval is 0");
        const std::uint64_t samples =
            std::uint64_t(image.width) * std::uint64_t(image.height) * std::uint64_t(image.channels);
        if (samples > kMaxImageSamples)
            Fail("image of " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is too large");

        if (raw) {
            if (pos_ >= bytes_.size() || !IsSpace(bytes_[pos_]))
                Fail("expected one whitespace character before the raster");
            ++pos_;
        }
        const std::size_t count = static_cast<std::size_t>(samples);
        // Every sample takes at least one byte of input (a PBM bit at least
        // an eighth): refuse a short file before allocating for it.
        const std::size_t least = kind == 4 ? (std::size_t(image.width) + 7) / 8 * std::size_t(image.height)
                                  : kind >= 5 ? count * (maxval > 255 ? 2 : 1)
                                              : count;
        if (bytes_.size() - pos_ < least) Fail("truncated: the raster needs " + std::to_string(least) + " bytes");

        image.pixels.resize(count);
        switch (kind) {
        case 1: ReadPlainBitmap(image); break;
        case 4: ReadRawBitmap(image); break;
        case 2: case 3: ReadPlainSamples(image, maxval); break;
        default: ReadRawSamples(image, maxval); break;
        }
        // Bytes after the raster may hold further images; the first one is the page.
        return image;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const { throw std::runtime_error(path_ + ": " + why); }

    void SkipSpaceAndComments() {
        while (pos_ < bytes_.size()) {
            if (bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
            } else if (IsSpace(bytes_[pos_])) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    unsigned ReadNumber(const std::string& what, unsigned limit) {
        SkipSpaceAndComments();
        if (pos_ >= bytes_.size()) Fail("truncated: file ends before the " + what);
        if (bytes_[pos_] < '0' || bytes_[pos_] > '9') Fail("expected a decimal number for the " + what);
        std::uint64_t value = 0;
        while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
            value = value * 10 + (bytes_[pos_++] - '0');
            if (value > limit) Fail(what + " is above " + std::to_string(limit));
        }
        return static_cast<unsigned>(value);
    }

    void ReadPlainBitmap(Image& image) {
        for (std::uint8_t& pixel : image.pixels) {
            SkipSpaceAndComments();
            if (pos_ >= bytes_.size()) Fail("truncated: file ends inside the raster");
            const std::uint8_t c = bytes_[pos_++];
            if (c != '0' && c != '1') Fail("expected 0 or 1 in the raster");
            pixel = c == '1' ? 0 : 255;
        }
    }

    void ReadRawBitmap(Image& image) {
        const std::size_t rowBytes = (std::size_t(image.width) + 7) / 8;
        std::uint8_t* out = image.pixels.data();
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* row = bytes_.data() + pos_ + std::size_t(y) * rowBytes;
            for (int x = 0; x < image.width; ++x) *out++ = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
    }

    static std::uint8_t Scale(unsigned sample, unsigned maxval) {
        return static_cast<std::uint8_t>((sample * 255u + maxval / 2) / maxval);
    }

    void ReadPlainSamples(Image& image, unsigned maxval) {
        for (std::uint8_t& sample : image.pixels) {
            SkipSpaceAndComments();
            if (pos_ >= bytes_.size()) Fail("truncated: file ends inside the raster");
            sample = Scale(ReadNumber("sample", maxval), maxval);
        }
    }

    void ReadRawSamples(Image& image, unsigned maxval) {
        const std::uint8_t* in = bytes_.data() + pos_;
        if (maxval > 255) {
            for (std::uint8_t& sample : image.pixels) {
                const unsigned value = unsigned(in[0]) << 8 | in[1];
                in += 2;
                if (value > maxval) Fail("sample above maxval " + std::to_string(maxval));
                sample = Scale(value, maxval);
            }
            return;
        }
        std::array<std::uint8_t, 256> scaled{};
        for (unsigned v = 0; v <= maxval; ++v) scaled[v] = Scale(v, maxval);
        for (std::uint8_t& sample : image.pixels) {
            if (*in > maxval) Fail("sample above maxval " + std::to_string(maxval));
            sample = scaled[*in++];
        }
    }

    std::string path_;
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// ---- sample page -----------------------------------------------------------

struct Rgb {
    std::uint8_t r, g, b;
};

class PageCanvas {
public:
    PageCanvas(Image& image, int dpi) : image_(image), dpi_(dpi) {}

    int Px(double inches) const { return static_cast<int>(std::lround(inches * dpi_)); }

    // Fills the rectangle [x0, x1) x [y0, y1) in inches, clipped to the page;
    // colourAt gives the colour of each column in pixels from the left edge.
    template <typename ColourAt>
    void Fill(double x0, double y0, double x1, double y1, ColourAt colourAt) {
        const int origin = Px(x0), span = Px(x1) - origin;
        const int left = std::max(origin, 0), right = std::min(origin + span, image_.width);
        const int top = std::max(Px(y0), 0), bottom = std::min(Px(y1), image_.height);
        for (int y = top; y < bottom; ++y) {
            std::uint8_t* out =
                image_.pixels.data() + (std::size_t(y) * std::size_t(image_.width) + std::size_t(left)) * 3;
            for (int x = left; x < right; ++x) {
                const Rgb c = colourAt(x - origin, span);
                *out++ = c.r;
                *out++ = c.g;
                *out++ = c.b;
            }
        }
    }

    void Fill(double x0, double y0, double x1, double y1, Rgb colour) {
        Fill(x0, y0, x1, y1, [colour](int, int) { return colour; });
    }

private:
    Image& image_;
    int dpi_;
};

// Light to dark across the span, in 8-bit steps.
std::uint8_t RampInk(int x, int span) {
    return span > 1 ? static_cast<std::uint8_t>(std::int64_t{x} * 255 / (span - 1)) : 255;
}

}  // namespace

Image ReadNetpbm(const std::string& path) { return NetpbmParser(path, ReadWholeFile(path)).Parse(); }

Image SamplePage(int dpi, double widthInches, double heightInches) {
    if (dpi < 1 || dpi > 9600) throw std::invalid_argument("sample page: resolution out of range");
    if (!std::isfinite(widthInches) || !std::isfinite(heightInches) || widthInches <= 0 || heightInches <= 0 ||
        widthInches * dpi > kMaxImageSide || heightInches * dpi > kMaxImageSide)
        throw std::invalid_argument("sample page: size out of range");

    Image page;
    page.channels = 3;
    page.width = static_cast<int>(std::lround(widthInches * dpi));
    page.height = static_cast<int>(std::lround(heightInches * dpi));
    if (page.width < 1 || page.height < 1) throw std::invalid_argument("sample page: size below one pixel");
    if (std::uint64_t(page.width) * std::uint64_t(page.height) * 3 > kMaxImageSamples)
        throw std::invalid_argument("sample page: too large");
    page.pixels.assign(std::size_t(page.width) * std::size_t(page.height) * 3, 255);

    PageCanvas canvas(page, dpi);
    const double right = widthInches - 0.5, bottom = heightInches - 0.5;
    const Rgb black{0, 0, 0};

    // Frame, a hair inside the page edge.
    const double inset = 0.25, line = 0.02;
    canvas.Fill(inset, inset, widthInches - inset, inset + line, black);
    canvas.Fill(inset, heightInches - inset - line, widthInches - inset, heightInches - inset, black);
    canvas.Fill(inset, inset, inset + line, heightInches - inset, black);
    canvas.Fill(widthInches - inset - line, inset, widthInches - inset, heightInches - inset, black);

    // Title and subtitle bars.
    canvas.Fill(0.5, 0.5, 3.5, 0.8, black);
    canvas.Fill(0.5, 0.9, 2.5, 1.0, black);

    // Patches: the inks alone, their pairs, black and a mid grey.
    const Rgb patches[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                           {0, 255, 0},   {0, 0, 255},   {0, 0, 0},     {128, 128, 128}};
    double x = 0.5;
    for (const Rgb& patch : patches) {
        canvas.Fill(x, 1.3, x + 0.8, 2.1, patch);
        x += 0.9;
    }

    // A grey ramp, then one ramp per ink, each from no ink to full ink.
    canvas.Fill(0.5, 2.4, right, 2.9, [](int px, int span) {
        const auto v = static_cast<std::uint8_t>(255 - RampInk(px, span));
        return Rgb{v, v, v};
    });
    for (int ink = 0; ink < 3; ++ink) {
        const double top = 3.1 + 0.4 * ink;
        canvas.Fill(0.5, top, right, top + 0.3, [ink](int px, int span) {
            std::uint8_t c[3] = {255, 255, 255};
            c[ink] = static_cast<std::uint8_t>(255 - RampInk(px, span));
            return Rgb{c[0], c[1], c[2]};
        });
    }

    // Lines of "words": bars of varied length, every sixth line left blank.
    std::uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int lineNumber = 0;
    for (double top = 4.5; top + 0.1 <= bottom; top += 0.22, ++lineNumber) {
        if (lineNumber % 6 == 5) continue;
        for (double left = 0.5;;) {
            const double length = 0.15 + 0.05 * (next() % 13);
            if (left + length > right) break;
            canvas.Fill(left, top, left + length, top + 0.1, black);
            left += length + 0.1;
        }
    }
    return page;
}

// ---- halftone --------------------------------------------------------------

std::vector<HalftonePlane> Halftone(const Image& image) {
    if (image.width < 0 || image.height < 0 || (image.channels != 1 && image.channels != 3) ||
        image.pixels.size() !=
            std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels))
        throw std::invalid_argument("halftone: image fields do not agree with its pixels");

    static constexpr std::uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    // A pixel prints when its ink, 255 - value, passes the cell's threshold
    // (2b + 1) * 255 / 128: no ink never prints, full ink always does.
    std::uint8_t below[8][8];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) below[r][c] = static_cast<std::uint8_t>(255 - (2 * kBayer[r][c] + 1) * 255 / 128);

    const int rowBytes = (image.width + 7) / 8;
    const std::size_t stride = std::size_t(image.channels);
    std::vector<HalftonePlane> planes(stride);
    for (std::size_t p = 0; p < stride; ++p) {
        HalftonePlane& plane = planes[p];
        plane.rowBytes = rowBytes;
        plane.bits.assign(std::size_t(rowBytes) * std::size_t(image.height), 0);
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* in = image.pixels.data() + std::size_t(y) * std::size_t(image.width) * stride + p;
            std::uint8_t* out = plane.bits.data() + std::size_t(y) * std::size_t(rowBytes);
            const std::uint8_t* limit = below[y & 7];
            for (int x = 0; x < image.width; ++x, in += stride)
                if (*in < limit[x & 7]) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return planes;
}
