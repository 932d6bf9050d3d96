/*
 * Turns a Canvas into bytes by appending headers, palette and pixel rows to one vector in file
 * order. The headers come first yet state sizes and offsets of what follows, so both encoders
 * compute these before writing; a change to what PutPalette or PutPixels appends must be matched
 * in those sums. The icon encoder reuses the same header, palette and pixel steps at 4 bits and
 * then adds a one-bit mask.
 */
#include "DibEncoder.h"

#include <array>
#include <stdexcept>

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;

// The sixteen standard colours in their usual palette order.
constexpr std::array<Rgba, 16> kStandardColours{{
    {0, 0, 0, 255},       {128, 0, 0, 255},   {0, 128, 0, 255},   {128, 128, 0, 255},
    {0, 0, 128, 255},     {128, 0, 128, 255}, {0, 128, 128, 255}, {192, 192, 192, 255},
    {128, 128, 128, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 0, 255},
    {0, 0, 255, 255},     {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255},
}};

// Low byte first: 0x1234 becomes 34 12. Bits above the lower 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The smallest squared distance in red, green and blue wins, and the lower index on a tie. Alpha
// plays no part, so a kClear pixel becomes index 0, black, which an icon needs where its mask lets
// the background through.
std::uint8_t NearestStandardColour(Rgba c) {
    std::uint8_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < kStandardColours.size(); ++i) {
        const Rgba s = kStandardColours[i];
        const int dr = c.r - s.r, dg = c.g - s.g, db = c.b - s.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

std::uint32_t RowBytes(int width, int bitsPerPixel) {
    // Rows are padded to four bytes: 37 pixels at 24 bits are 888 bits, (888 + 31) / 32 = 28
    // words, 112 bytes for 111 of colour.
    return static_cast<std::uint32_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// BITMAPINFOHEADER; an icon image states twice its height (colour + mask).
void PutInfoHeader(std::vector<std::uint8_t>& out, const Canvas& canvas, int bitsPerPixel, int heightFactor,
                   std::uint32_t imageSize) {
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(canvas.Width()));
    Put32(out, static_cast<std::uint32_t>(canvas.Height() * heightFactor));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bitsPerPixel == 4 ? 16 : 0);
    Put32(out, 0);
}

void PutPalette(std::vector<std::uint8_t>& out) {
    // Four bytes per entry, blue first, 64 in all: the figure both encoders add to their sizes.
    for (const Rgba c : kStandardColours) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
}

void PutPixels(std::vector<std::uint8_t>& out, const Canvas& canvas, int bitsPerPixel) {
    const std::uint32_t rowBytes = RowBytes(canvas.Width(), bitsPerPixel);
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        // Starting from zeros supplies the padding and lets the 4-bit case OR two pixels into one
        // byte: x = 4 takes the high half of byte 2, x = 5 the low half.
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgba c = canvas.At(x, y);
            const std::size_t at = static_cast<std::size_t>(x * bitsPerPixel / 8);
            switch (bitsPerPixel) {
            case 4:
                row[at] |= static_cast<std::uint8_t>(NearestStandardColour(c) << (x % 2 == 0 ? 4 : 0));
                break;
            case 24:
                row[at] = c.b;
                row[at + 1] = c.g;
                row[at + 2] = c.r;
                break;
            case 32:
                row[at] = c.b;
                row[at + 1] = c.g;
                row[at + 2] = c.r;
                row[at + 3] = c.a;
                break;
            default:
                throw std::invalid_argument("unsupported colour depth");
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeBitmapFile(const Canvas& canvas, int bitsPerPixel) {
    const std::uint32_t paletteSize = bitsPerPixel == 4 ? 64 : 0;
    const std::uint32_t imageSize = RowBytes(canvas.Width(), bitsPerPixel) * static_cast<std::uint32_t>(canvas.Height());
    // 14 + 40 + 64 = 118 at 4 bits, 54 without a palette.
    const std::uint32_t bitsOffset = kFileHeaderSize + kInfoHeaderSize + paletteSize;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, bitsOffset + imageSize);
    Put32(out, 0);
    Put32(out, bitsOffset);
    PutInfoHeader(out, canvas, bitsPerPixel, 1, imageSize);
    if (bitsPerPixel == 4) PutPalette(out);
    PutPixels(out, canvas, bitsPerPixel);
    return out;
}

std::vector<std::uint8_t> EncodeIconFile(const Canvas& canvas) {
    const std::uint32_t colourBytes = RowBytes(canvas.Width(), 4) * static_cast<std::uint32_t>(canvas.Height());
    const std::uint32_t maskRowBytes = RowBytes(canvas.Width(), 1);
    // For 32 x 32: 40 + 64 + 512 colour + 128 mask = 744 bytes, starting at offset 22 after the
    // directory.
    const std::uint32_t imageSize = kInfoHeaderSize + 64 + colourBytes + maskRowBytes * static_cast<std::uint32_t>(canvas.Height());
    constexpr std::uint32_t kDirectorySize = 6 + 16;

    std::vector<std::uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    // One byte for each side: 256 wraps to 0, which the icon format reads as 256; larger sides do
    // not fit.
    out.push_back(static_cast<std::uint8_t>(canvas.Width()));
    out.push_back(static_cast<std::uint8_t>(canvas.Height()));
    out.push_back(16);  // colours
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, 4);  // bits per pixel
    Put32(out, imageSize);
    Put32(out, kDirectorySize);

    PutInfoHeader(out, canvas, 4, 2, colourBytes);
    PutPalette(out);
    PutPixels(out, canvas, 4);
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        // A set bit marks a clear pixel, with the leftmost pixel in the top bit: x = 10 sets 0x20
        // in byte 1.
        std::vector<std::uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y).a == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}
