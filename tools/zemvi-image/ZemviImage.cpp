/*
 * Turns netpbm files or a computed test page into rows of 8-bit samples, and dithers such rows to
 * one bit per pixel and ink. Both sources run forward only: a row read moves a file position or a
 * row counter on, so callers take rows in order and at most Height() of them. For a file, the
 * header fixes the kind, size, maxval and raw row length that the later row reads depend on. The
 * dither keeps nothing between rows: the caller passes y, which picks a line of a shared limit
 * table, and the SSE2 loops and the plain loop that ends each row give the same bits.
 */
#include "tools/zemvi-image/ZemviImage.h"

#include "zemvi_encap/PageDots.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Takes an int so that EOF can be passed straight from Next(); it matches none of the six, which
// ends the callers' skipping loops at the end of the file.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// ---- netpbm ---------------------------------------------------------------

void ImageRows::ReadBitRow(std::uint8_t*) { throw std::logic_error("the image is not a bitmap"); }

NetpbmReader::NetpbmReader(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) Fail(std::string("cannot open: ") + std::strerror(errno));
    ReadHeader(Next());
}

// The magic number comes first, so that anything else is refused before
// more of it is read.
void NetpbmReader::ReadHeader(int p) {
    // Without a leading P no second byte is read: digit becomes EOF, which is negative, so the one
    // range test below refuses both cases.
    const int digit = p == 'P' ? Next() : EOF;
    if (digit < '1' || digit > '6') Fail("not a netpbm image (no P1 to P6 magic number)");
    kind_ = digit - '0';
    const bool bitmap = kind_ == 1 || kind_ == 4;
    bitmap_ = bitmap;
    channels_ = kind_ == 3 || kind_ == 6 ? 3 : 1;
    width_ = static_cast<int>(ReadNumber("width", kMaxImageSide));
    height_ = static_cast<int>(ReadNumber("height", kMaxImageSide));
    maxval_ = bitmap ? 1 : ReadNumber("maxval", 65535);
    if (width_ == 0 || height_ == 0)
        Fail("image has no pixels (" + std::to_string(width_) + " x " + std::to_string(height_) + ")");
    if (maxval_ == 0) Fail("maxval is 0");
    // Each side is at most 2^18, so the product is at most 3 * 2^36 and cannot overflow 64 bits.
    const std::uint64_t samples = std::uint64_t(width_) * std::uint64_t(height_) * std::uint64_t(channels_);
    if (samples > kMaxImageSamples)
        Fail("image of " + std::to_string(width_) + " x " + std::to_string(height_) + " is too large");
    // Plain kinds are parsed number by number and have no fixed row length, so neither the size
    // check nor raw_ applies to them.
    if (kind_ < 4) return;

    // Exactly one byte is taken: the raster starts right after it, and a first sample that happens
    // to equal a space or '#' must not be skipped.
    if (!IsSpace(Next())) Fail("expected one whitespace character before the raster");
    const std::size_t rowBytes = kind_ == 4 ? (std::size_t(width_) + 7) / 8
                                            : std::size_t(width_) * std::size_t(channels_) * (maxval_ > 255 ? 2 : 1);
    // A file that cannot hold its raster is refused before any row is used.
    struct stat info {};
    // The position is now the raster's first byte. Only a regular file has a size to compare with;
    // for other input a short raster shows up in ReadRawRow. The file may be longer than needed,
    // since more images can follow.
    const long at = std::ftell(file_);
    if (fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode) && at >= 0) {
        const std::uint64_t least = std::uint64_t(rowBytes) * std::uint64_t(height_);
        if (std::uint64_t(info.st_size) < std::uint64_t(at) + least)
            Fail("truncated: the raster needs " + std::to_string(least) + " bytes");
    }
    // From here raw_.size() is the length of one raw row, which ReadRawRow and SkipRaster both
    // rely on.
    raw_.resize(rowBytes);
}

NetpbmReader::~NetpbmReader() {
    if (file_) std::fclose(file_);
}

// White space may part one image from the next; anything else after an
// image must be the next one's header.
bool NetpbmReader::NextImage() {
    int c = Next();
    while (IsSpace(c)) c = Next();
    if (c == EOF) return false;
    // Counted before the checks, so that an error in the new header already names the new image.
    ++image_;
    if (c != 'P') Fail("not a netpbm image (no P1 to P6 magic number)");
    ReadHeader(c);
    return true;
}

// Passes over height_ whole rows from the current position, so it must be called before any row of
// the image is read; otherwise it would run on into the next image.
void NetpbmReader::SkipRaster() {
    if (kind_ >= 4) {
        // In steps a 32-bit file offset takes.
        for (std::uint64_t left = std::uint64_t(raw_.size()) * std::uint64_t(height_); left > 0;) {
            const std::uint64_t step = std::min<std::uint64_t>(left, std::uint64_t{1} << 30);
            if (std::fseek(file_, static_cast<long>(step), SEEK_CUR) != 0)
                Fail(std::string("cannot read: ") + std::strerror(errno));
            left -= step;
        }
        return;
    }
    // Plain rows vary in length in the file, so the only way past them is to parse them, with the
    // same errors as a normal read.
    std::vector<std::uint8_t> row(std::size_t(width_) * std::size_t(channels_));
    for (int y = 0; y < height_; ++y) ReadRow(row.data());
}

// Leaves by exception every time; callers count on that and go on without a return after it.
void NetpbmReader::Fail(const std::string& why) const {
    const std::string which = image_ > 1 ? " (image " + std::to_string(image_) + ")" : "";
    throw std::runtime_error(path_ + which + ": " + why);
}

// A read error throws here, so an EOF that reaches a caller means the file really ended.
int NetpbmReader::Next() {
    const int c = std::getc(file_);
    if (c == EOF && std::ferror(file_)) Fail(std::string("cannot read: ") + std::strerror(errno));
    return c;
}

void NetpbmReader::SkipSpaceAndComments() {
    for (;;) {
        int c = Next();
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r') c = Next();
        } else if (!IsSpace(c)) {
            // Hands the byte back for the caller's own Next(). One byte is all that ungetc
            // guarantees, so nothing may push back a second one before that read.
            if (c != EOF) std::ungetc(c, file_);
            return;
        }
    }
}

// Skips white space and comments, then reads digits up to the first other byte. `what` names the
// value in errors, and "sample" also selects the message for a file ending inside the raster.
unsigned NetpbmReader::ReadNumber(const std::string& what, unsigned limit) {
    SkipSpaceAndComments();
    int c = Next();
    if (c == EOF) Fail(what == "sample" ? "truncated: file ends inside the raster"
                                        : "truncated: file ends before the " + what);
    if (c < '0' || c > '9') Fail("expected a decimal number for the " + what);
    std::uint64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + unsigned(c - '0');
        // Tested after each digit, so value stays at or below limit before the next multiplication
        // and a long run of digits cannot overflow it.
        if (value > limit) Fail(what + " is above " + std::to_string(limit));
        c = Next();
    }
    // The byte that ended the number is put back: after a raw header's last number it is the
    // single white space character ReadHeader still has to check.
    if (c != EOF) std::ungetc(c, file_);
    return static_cast<unsigned>(value);
}

// Rounds to nearest by adding half of maxval before dividing: with maxval 1023, sample 512 gives
// (130560 + 511) / 1023 = 128. The sample must not exceed maxval, or the result would not fit 8
// bits; at 65535 the product still fits 32 bits.
std::uint8_t NetpbmReader::Scale(unsigned sample) const {
    return static_cast<std::uint8_t>((sample * 255u + maxval_ / 2) / maxval_);
}

// Reads one digit rather than a number, because a plain bitmap may run its pixels together: 1011
// is four pixels, not one value.
int NetpbmReader::NextBit() {
    SkipSpaceAndComments();
    const int c = Next();
    if (c == EOF) Fail("truncated: file ends inside the raster");
    if (c != '0' && c != '1') Fail("expected 0 or 1 in the raster");
    return c - '0';
}

void NetpbmReader::ReadRawRow() { ReadRawRow(raw_.data()); }

void NetpbmReader::ReadRawRow(std::uint8_t* into) {
    // fread returns a short count both for an error and for the end of the file; ferror tells
    // which message is true.
    if (std::fread(into, 1, raw_.size(), file_) != raw_.size()) {
        if (std::ferror(file_)) Fail(std::string("cannot read: ") + std::strerror(errno));
        Fail("truncated: file ends inside the raster");
    }
}

void NetpbmReader::ReadRow(std::uint8_t* samples) {
    const std::size_t count = std::size_t(width_) * std::size_t(channels_);
    if (kind_ == 1) {
        // A bitmap's 1 is black, so the bit is inverted into the 255-is-white scale of the other
        // kinds.
        for (std::size_t i = 0; i < count; ++i) samples[i] = NextBit() != 0 ? 0 : 255;
        return;
    }
    if (kind_ < 4) {
        // Passing maxval_ as the limit refuses samples above it, which Scale needs.
        for (std::size_t i = 0; i < count; ++i) samples[i] = Scale(ReadNumber("sample", maxval_));
        return;
    }
    // 8-bit samples are the row as the file holds it.
    if (maxval_ == 255) {
        // With one byte a sample raw_.size() equals count, so the row fits the caller's buffer
        // exactly. No byte can exceed 255, so no range check is needed.
        ReadRawRow(samples);
        return;
    }
    ReadRawRow();
    const std::uint8_t* in = raw_.data();
    if (kind_ == 4) {
        // The leftmost pixel is the top bit: x = 10 is byte 1, mask 0x20.
        for (int x = 0; x < width_; ++x) samples[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned value = *in++;
        // Two-byte samples come high byte first: 0x01 0x02 is 258.
        if (maxval_ > 255) value = value << 8 | *in++;
        // A raw sample can hold more than maxval allows; Scale would then pass 255 and wrap in its
        // cast to 8 bits.
        if (value > maxval_) Fail("sample above maxval " + std::to_string(maxval_));
        samples[i] = Scale(value);
    }
}

// A bitmap's 1 is black, which is ink; the bits past the width print nothing.
void NetpbmReader::ReadBitRow(std::uint8_t* bits) {
    // The base version throws, so nothing below runs for a grey or colour image.
    if (!bitmap_) ImageRows::ReadBitRow(bits);
    const std::size_t bytes = std::size_t(HalftoneRowBytes(width_));
    if (kind_ == 1) {
        // The loop below only sets bits, so the row must start cleared; this also leaves the bits
        // past the width at 0.
        std::fill_n(bits, bytes, std::uint8_t{0});
        for (int x = 0; x < width_; ++x) bits[x >> 3] |= static_cast<std::uint8_t>(NextBit() << (7 - (x & 7)));
        return;
    }
    ReadRawRow();
    std::memcpy(bits, raw_.data(), bytes);
    // Clears the padding, which the file may fill with anything. For width 10, 0xFF00 >> 2 is
    // 0x3FC0, whose low byte 0xC0 keeps two pixels. A width divisible by eight must be left out:
    // the unshifted low byte is 0 and would wipe eight real pixels.
    if (width_ % 8 != 0) bits[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width_ % 8));
}

// ---- sample page -----------------------------------------------------------

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Light to dark across the span, in 8-bit steps.
std::uint8_t RampInk(int x, int span) {
    // The last pixel, x = span - 1, reaches exactly 255. A span of one pixel would divide by zero,
    // so it gets full ink.
    return span > 1 ? static_cast<std::uint8_t>(std::int64_t{x} * 255 / (span - 1)) : 255;
}

}  // namespace

// A rectangle of the page in pixels, clipped to it; its colour is flat or a
// ramp across the unclipped span (grey, or one ink).
struct SamplePageRows::Shape {
    enum Kind { kFlat, kGreyRamp, kInkRamp } kind = kFlat;
    Rgb colour{};
    int ink = 0;
    // Kept apart from the clipped edges so that a ramp cut off by the page keeps its slope instead
    // of being squeezed into what is left.
    int origin = 0, span = 0;  // unclipped left edge and width
    int left = 0, right = 0, top = 0, bottom = 0;

    // x is a page column within [left, right), which keeps x - origin between 0 and span - 1 as
    // RampInk needs.
    Rgb At(int x) const {
        if (kind == kFlat) return colour;
        const auto level = static_cast<std::uint8_t>(255 - RampInk(x - origin, span));
        if (kind == kGreyRamp) return {level, level, level};
        std::uint8_t c[3] = {255, 255, 255};
        // Lowering one channel of white adds one ink: ink 0 lowers red and so runs from white to
        // cyan. At 64 pixels into a span of 256 the level is 255 - 64 = 191.
        c[ink] = level;
        return {c[0], c[1], c[2]};
    }
};

SamplePageRows::SamplePageRows(int horizontalDpi, int verticalDpi, double widthInches, double heightInches, int widest,
                               int tallest) {
    if (horizontalDpi < 1 || horizontalDpi > 9600 || verticalDpi < 1 || verticalDpi > 9600)
        throw std::invalid_argument("sample page: resolution out of range");
    // The finite test is needed on its own, since a NaN would pass each of the comparisons after
    // it.
    if (!std::isfinite(widthInches) || !std::isfinite(heightInches) || widthInches <= 0 || heightInches <= 0 ||
        widthInches * horizontalDpi > kMaxImageSide || heightInches * verticalDpi > kMaxImageSide)
        throw std::invalid_argument("sample page: size out of range");
    channels_ = 3;
    // As many pixels as the page of a module given this paper holds.
    width_ = static_cast<int>(std::min<std::int64_t>(zemvi::PageDots(widthInches, horizontalDpi, kMaxImageSide), widest));
    // A smaller `widest` or `tallest` cuts the page at the right or bottom; the shapes below are
    // still placed from the paper size in inches and are not scaled.
    height_ = static_cast<int>(std::min<std::int64_t>(zemvi::PageDots(heightInches, verticalDpi, kMaxImageSide), tallest));
    if (width_ < 1 || height_ < 1) throw std::invalid_argument("sample page: size below one pixel");
    if (std::uint64_t(width_) * std::uint64_t(height_) * 3 > kMaxImageSamples)
        throw std::invalid_argument("sample page: too large");

    auto px = [](double inches, int dpi) { return static_cast<int>(std::lround(inches * dpi)); };
    // Both edges are rounded from inches on their own, then clipped to the page. Shapes left with
    // no pixels are dropped: at 20 dpi the frame's top line runs from 0.25 to 0.27 inch, both of
    // which round to row 5, so it vanishes.
    auto add = [&](double x0, double y0, double x1, double y1, Shape shape) {
        shape.origin = px(x0, horizontalDpi);
        shape.span = px(x1, horizontalDpi) - shape.origin;
        shape.left = std::max(shape.origin, 0);
        shape.right = std::min(shape.origin + shape.span, width_);
        shape.top = std::max(px(y0, verticalDpi), 0);
        shape.bottom = std::min(px(y1, verticalDpi), height_);
        if (shape.left < shape.right && shape.top < shape.bottom) shapes_.push_back(shape);
    };
    auto flat = [](Rgb colour) { return Shape{.kind = Shape::kFlat, .colour = colour}; };
    // Half-inch margins that bound the ramps and the text bars. On very small paper they can fall
    // left of or above the starting points, and the shapes then come out empty and are dropped.
    const double right = widthInches - 0.5, bottom = heightInches - 0.5;
    const Rgb black{0, 0, 0};

    // Frame, a hair inside the page edge.
    const double inset = 0.25, line = 0.02;
    add(inset, inset, widthInches - inset, inset + line, flat(black));
    add(inset, heightInches - inset - line, widthInches - inset, heightInches - inset, flat(black));
    add(inset, inset, inset + line, heightInches - inset, flat(black));
    add(widthInches - inset - line, inset, widthInches - inset, heightInches - inset, flat(black));

    // Title and subtitle bars.
    add(0.5, 0.5, 3.5, 0.8, flat(black));
    add(0.5, 0.9, 2.5, 1.0, flat(black));

    // Patches: the inks alone, their pairs, black and a mid grey.
    const Rgb patches[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                           {0, 255, 0},   {0, 0, 255},   {0, 0, 0},     {128, 128, 128}};
    // Each patch is 0.8 inch wide with a gap of 0.1, so the eighth spans 6.8 to 7.6 inches and is
    // clipped on narrower paper.
    double x = 0.5;
    for (const Rgb& patch : patches) {
        add(x, 1.3, x + 0.8, 2.1, flat(patch));
        x += 0.9;
    }

    // A grey ramp, then one ramp per ink, each from no ink to full ink.
    add(0.5, 2.4, right, 2.9, Shape{.kind = Shape::kGreyRamp});
    for (int ink = 0; ink < 3; ++ink) {
        const double top = 3.1 + 0.4 * ink;
        add(0.5, top, right, top + 0.3, Shape{.kind = Shape::kInkRamp, .ink = ink});
    }

    // Lines of "words": bars of varied length, every sixth line left blank.
    std::uint32_t seed = 1;
    // A linear congruential generator on unsigned 32-bit arithmetic, whose wrap-around is defined,
    // so the page is the same on every run. The low bits of such a generator repeat quickly, so
    // higher ones are used.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int lineNumber = 0;
    for (double top = 4.5; top + 0.1 <= bottom; top += 0.22, ++lineNumber) {
        if (lineNumber % 6 == 5) continue;
        for (double left = 0.5;;) {
            // Lengths run from 0.15 to 0.75 inch. The first draw is 16838, and 16838 % 13 = 3
            // gives 0.3, so the first bar spans 0.5 to 0.8 and the next starts at 0.9.
            const double length = 0.15 + 0.05 * (next() % 13);
            if (left + length > right) break;
            add(left, top, left + length, top + 0.1, flat(black));
            left += length + 0.1;
        }
    }
}

// Defined here because destroying shapes_ needs the full Shape, which the header only declares.
SamplePageRows::~SamplePageRows() = default;

// Later shapes paint over earlier ones.
void SamplePageRows::ReadRow(std::uint8_t* samples) {
    std::fill_n(samples, std::size_t(width_) * 3, std::uint8_t{255});
    for (const Shape& shape : shapes_) {
        // row_ is the page row being drawn. Shapes stay in the order they were added, which
        // decides what covers what.
        if (row_ < shape.top || row_ >= shape.bottom) continue;
        std::uint8_t* out = samples + std::size_t(shape.left) * 3;
        for (int x = shape.left; x < shape.right; ++x) {
            const Rgb c = shape.At(x);
            *out++ = c.r;
            *out++ = c.g;
            *out++ = c.b;
        }
    }
    // The only record of progress: there is no way back, and since no shape reaches past height_,
    // further calls would give blank white rows.
    ++row_;
}

// ---- whole images ----------------------------------------------------------

Image ReadAll(ImageRows& rows) {
    // Expects a source none of whose rows has been taken, as it asks for Height() rows from the
    // current one.
    Image image;
    image.width = rows.Width();
    image.height = rows.Height();
    image.channels = rows.Channels();
    const std::size_t rowSamples = std::size_t(image.width) * std::size_t(image.channels);
    image.pixels.resize(rowSamples * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) rows.ReadRow(image.pixels.data() + rowSamples * std::size_t(y));
    return image;
}

// Gives the first image of the file only; any that follow are not looked at.
Image ReadNetpbm(const std::string& path) {
    NetpbmReader reader(path);
    return ReadAll(reader);
}

Image SamplePage(int dpi, double widthInches, double heightInches) {
    SamplePageRows page(dpi, widthInches, heightInches);
    return ReadAll(page);
}

// ---- halftone --------------------------------------------------------------

namespace {

// A pixel prints when its ink, 255 - value, passes the cell's threshold
// (2b + 1) * 255 / 128: no ink never prints, full ink always does.
struct DitherCells {
    // A pixel prints when its sample is below this limit. Cell 0 gives 255 - 1 = 254 and cell 63
    // gives 255 - 253 = 2, so 255 never prints and 0 always does. Mid grey 128 prints in cells 0
    // to 31, whose limits are 130 or more, but not from cell 32 on (126): half the dots.
    std::uint8_t below[8][8];
    DitherCells() {
        static constexpr std::uint8_t kBayer[8][8] = {
            {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
            {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
            {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                below[r][c] = static_cast<std::uint8_t>(255 - (2 * kBayer[r][c] + 1) * 255 / 128);
    }
};

const std::uint8_t* RowLimits(int y) {
    // Built once, on the first call, and only read after that.
    static const DitherCells cells;
    // The pattern repeats every eight rows counted from the page's top, so y must be the page row
    // for neighbouring rows to fit together.
    return cells.below[y & 7];
}

// Pixels [from, width) of one channel, `stride` samples apart; `from` is a
// multiple of eight.
void HalftoneBytes(const std::uint8_t* samples, std::size_t stride, int from, int width, const std::uint8_t* limit,
                   std::uint8_t* plane) {
    // Starting at a multiple of eight makes b both the column in the cell and the bit position in
    // the byte. Bytes are assigned, not merged, so the plane needs no clearing, and a short last
    // byte has zeros past the width.
    for (int x = from; x < width; x += 8) {
        const int count = std::min(8, width - x);
        const std::uint8_t* in = samples + std::size_t(x) * stride;
        unsigned byte = 0;
        for (int b = 0; b < count; ++b, in += stride) byte |= unsigned(*in < limit[b]) << (7 - b);
        plane[x >> 3] = static_cast<std::uint8_t>(byte);
    }
}

#if defined(__SSE2__)

// Sixteen samples against their limits: bit i set when sample i prints.
// SSE2 compares signed bytes, so both sides are moved down by 128.
unsigned Prints(const std::uint8_t* samples, __m128i biasedLimits) {
    // Flipping the top bit keeps unsigned order under a signed compare. Sample 100 against limit
    // 254 would be 100 < -2, false; biased it is -28 < 126, true.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i biased = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)), bias);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(biased, biasedLimits)));
}

// Limits of sixteen samples, biased for Prints: sample i of the sixteen
// belongs to pixel (first + i) / stride of the cell row.
__m128i BiasedLimits(const std::uint8_t* limit, int first, int stride) {
    alignas(16) std::uint8_t bytes[16];
    // With stride 3 and first 16, sample 0 belongs to pixel 16 / 3 = 5. The array is aligned
    // because the load below demands 16-byte alignment.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(limit[(first + i) / stride % 8] ^ 0x80);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Movemask puts pixel 0 in bit 0; a plane's byte holds it in bit 7.
struct BitTables {
    std::uint8_t reversed[256];
    // Eight bits of an interleaved RGB mask, starting at bit 8t of a group
    // of eight pixels, as the bits they give each plane's byte: plane p in
    // bits 8p to 8p + 7.
    std::uint32_t split[3][256];
    BitTables() {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
            reversed[v] = static_cast<std::uint8_t>(r);
            for (int t = 0; t < 3; ++t) {
                std::uint32_t bits = 0;
                for (int b = 0; b < 8; ++b) {
                    if (((v >> b) & 1u) == 0) continue;
                    // Sample `at` of the group is channel at % 3 of pixel at / 3. For t = 1, b = 0
                    // it is sample 8: pixel 2, channel 2, so bit 0x20 of the third byte.
                    const int at = 8 * t + b;
                    bits |= (0x80u >> (at / 3)) << (8 * (at % 3));
                }
                split[t][v] = bits;
            }
        }
    }
};

const BitTables& Tables() {
    static const BitTables tables;
    return tables;
}

#endif

}  // namespace

// The first sample is taken as column 0 of the dither cell, hence the rule that a span starts at a
// multiple of eight pixels. Any span of row y then gets the same bits as the whole row would.
void HalftoneSpan(const std::uint8_t* samples, int width, int y, std::uint8_t* plane) {
    const std::uint8_t* limit = RowLimits(y);
    int x = 0;
#if defined(__SSE2__)
    const __m128i limits = BiasedLimits(limit, 0, 1);
    const std::uint8_t* reversed = Tables().reversed;
    // Sixteen pixels cover the eight-wide cell twice, so one set of limits serves every step. At
    // width 37 two steps do 32 pixels and HalftoneBytes does the last 5; x stays a multiple of
    // sixteen, as that call requires.
    for (; x + 16 <= width; x += 16) {
        const unsigned prints = Prints(samples + x, limits);
        plane[x >> 3] = reversed[prints & 0xFF];
        plane[(x >> 3) + 1] = reversed[prints >> 8];
    }
#endif
    HalftoneBytes(samples, 1, x, width, limit, plane);
}

void HalftoneRow(const std::uint8_t* samples, int width, int channels, int y, std::uint8_t* const* planes) {
    if (channels == 1) {
        HalftoneSpan(samples, width, y, planes[0]);
        return;
    }
    const std::uint8_t* limit = RowLimits(y);
    const std::size_t stride = std::size_t(channels);
    int x = 0;
#if defined(__SSE2__)
    if (channels == 3) {
        // Sixteen pixels are 48 interleaved samples: three compares, then
        // each group of eight pixels' 24 mask bits split into three bytes.
        const __m128i limits[3] = {BiasedLimits(limit, 0, 3), BiasedLimits(limit, 16, 3), BiasedLimits(limit, 32, 3)};
        const auto& split = Tables().split;
        // Three vectors of limits are enough because 48 samples are sixteen whole pixels, after
        // which the cell pattern starts again.
        for (; x + 16 <= width; x += 16) {
            const std::uint8_t* in = samples + std::size_t(x) * 3;
            // Collects 48 result bits in sample order, so they need a 64-bit value; the casts come
            // before the shifts, which would be too wide for a 32-bit one.
            const std::uint64_t prints = std::uint64_t{Prints(in, limits[0])} |
                                         std::uint64_t{Prints(in + 16, limits[1])} << 16 |
                                         std::uint64_t{Prints(in + 32, limits[2])} << 32;
            for (int half = 0; half < 2; ++half) {
                // Each half is 24 bits, three per pixel. For the first half the cast also keeps
                // eight bits of the second; the 0xFF masks below drop them.
                const auto group = static_cast<std::uint32_t>(prints >> (24 * half));
                const std::uint32_t bits =
                    split[0][group & 0xFF] | split[1][(group >> 8) & 0xFF] | split[2][(group >> 16) & 0xFF];
                const std::size_t at = std::size_t(x >> 3) + std::size_t(half);
                planes[0][at] = static_cast<std::uint8_t>(bits);
                planes[1][at] = static_cast<std::uint8_t>(bits >> 8);
                planes[2][at] = static_cast<std::uint8_t>(bits >> 16);
            }
        }
    }
#endif
    // Finishes what the vector loop left, or does the whole row without it. HalftoneBytes adds x
    // itself, so only the channel offset is given here.
    for (int p = 0; p < channels; ++p) HalftoneBytes(samples + p, stride, x, width, limit, planes[p]);
}

std::vector<HalftonePlane> Halftone(const Image& image) {
    // Negative sides are refused first, since they would turn into huge sizes in the product. Once
    // this passes, every row pointer formed below stays inside pixels.
    if (image.width < 0 || image.height < 0 || (image.channels != 1 && image.channels != 3) ||
        image.pixels.size() !=
            std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels))
        throw std::invalid_argument("halftone: image fields do not agree with its pixels");

    const int rowBytes = HalftoneRowBytes(image.width);
    std::vector<HalftonePlane> planes(std::size_t(image.channels));
    for (HalftonePlane& plane : planes) {
        plane.rowBytes = rowBytes;
        plane.bits.assign(std::size_t(rowBytes) * std::size_t(image.height), 0);
    }
    const std::size_t rowSamples = std::size_t(image.width) * std::size_t(image.channels);
    for (int y = 0; y < image.height; ++y) {
        // Three entries are enough because the check above allows only 1 or 3 channels; for grey
        // only the first is set and used.
        std::uint8_t* rows[3] = {};
        for (std::size_t p = 0; p < planes.size(); ++p)
            rows[p] = planes[p].bits.data() + std::size_t(y) * std::size_t(rowBytes);
        HalftoneRow(image.pixels.data() + rowSamples * std::size_t(y), image.width, image.channels, y, rows);
    }
    return planes;
}
