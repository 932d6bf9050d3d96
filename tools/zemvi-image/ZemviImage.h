#pragma once

// Page images for the rendering-host tool: netpbm input, a built-in test
// page, and the ordered dither that turns either into ink planes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    int channels = 1;                  // 1 grey, 3 rgb
    std::vector<std::uint8_t> pixels;  // 8-bit samples, row-major, 255 white, 0 black
};

// Largest image the reader and the sample page make: 2^30 samples, which is a
// Letter page in colour beyond 2400 dpi, far below what would overflow a size.
inline constexpr std::size_t kMaxImageSamples = std::size_t{1} << 30;
inline constexpr int kMaxImageSide = 1 << 18;

// PBM, PGM or PPM, plain or raw.  Samples above 8 bits are scaled to 8 bits;
// PBM becomes 0 (black) and 255 (white).  Throws std::runtime_error naming the
// file for any unreadable, malformed, truncated or oversized input.
Image ReadNetpbm(const std::string& path);

// A deterministic colour test page: colour patches, grey and ink ramps and
// rows of text-like bars inside a thin frame.  Throws std::invalid_argument
// for a resolution or size that gives no page or one beyond the limits above.
Image SamplePage(int dpi, double widthInches, double heightInches);

struct HalftonePlane {
    std::vector<std::uint8_t> bits;  // height rows of rowBytes; MSB first; a set bit prints ink
    int rowBytes = 0;
};

// Fixed 8x8 Bayer ordered dither.  Grey gives one plane (black); colour gives
// cyan, magenta and yellow, in that order, from 255-R, 255-G and 255-B.
// Throws std::invalid_argument for an image whose fields do not agree.
std::vector<HalftonePlane> Halftone(const Image& image);
