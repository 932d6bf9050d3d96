#pragma once

// Page images for the rendering-host tool: netpbm input, a built-in test
// page, and the ordered dither that turns either into ink planes.  Pages are
// read and made a row at a time, so a page of any size takes memory for a
// row, not for the page.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// A page image handed out row by row, top to bottom: width x channels 8-bit
// samples a row.
class ImageRows {
public:
    virtual ~ImageRows() = default;
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Channels() const { return channels_; }
    // Fills the next row; throws std::runtime_error for input that ends or
    // goes wrong inside it.
    virtual void ReadRow(std::uint8_t* samples) = 0;
    // A bitmap's pixels are ink or none already: such an image can hand out
    // its next row as it prints, HalftoneRowBytes(width) bytes with a set
    // bit for ink, the dither of its samples.
    bool IsBitmap() const { return bitmap_; }
    virtual void ReadBitRow(std::uint8_t* bits);

protected:
    int width_ = 0, height_ = 0, channels_ = 1;
    bool bitmap_ = false;
};

// PBM, PGM or PPM, plain or raw.  Samples above 8 bits are scaled to 8 bits;
// PBM becomes 0 (black) and 255 (white).  The constructor reads the header
// only, after checking the magic number, and refuses a regular file too short
// for its raster; rows then come from the file as they are asked for.  A file
// may hold several images one after another, as netpbm has it: NextImage
// moves on to the next.  Every error is a std::runtime_error whose text
// begins with the path (and the image's number, after the first).
class NetpbmReader final : public ImageRows {
public:
    explicit NetpbmReader(const std::string& path);
    ~NetpbmReader() override;
    NetpbmReader(const NetpbmReader&) = delete;
    NetpbmReader& operator=(const NetpbmReader&) = delete;

    void ReadRow(std::uint8_t* samples) override;
    void ReadBitRow(std::uint8_t* bits) override;
    // Once every row of the image was read or skipped: reads the header of
    // the image that follows and returns true, or false when nothing but
    // white space follows.
    bool NextImage();
    // Passes over the rows of the image without handing them out.
    void SkipRaster();

private:
    void ReadHeader(int first);  // `first`: the byte read where the magic number begins
    [[noreturn]] void Fail(const std::string& why) const;
    int Next();  // next byte, or EOF
    int NextBit();  // next pixel of a plain bitmap, 1 for black
    void ReadRawRow();
    void ReadRawRow(std::uint8_t* into);  // raw_.size() bytes
    void SkipSpaceAndComments();
    unsigned ReadNumber(const std::string& what, unsigned limit);
    std::uint8_t Scale(unsigned sample) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    int kind_ = 0;  // 1 to 6
    int image_ = 1;  // the image's number in the file, from 1
    unsigned maxval_ = 1;
    std::vector<std::uint8_t> raw_;  // one raw row
};

// A deterministic colour test page: colour patches, grey and ink ramps and
// rows of text-like bars inside a thin frame, drawn a row at a time.  It
// takes the whole pixels that fit on the paper, at most `widest` x `tallest`.
// The constructor throws std::invalid_argument for a resolution or size that
// gives no page or one beyond the limits above.
class SamplePageRows final : public ImageRows {
public:
    SamplePageRows(int dpi, double widthInches, double heightInches)
        : SamplePageRows(dpi, dpi, widthInches, heightInches) {}
    SamplePageRows(int horizontalDpi, int verticalDpi, double widthInches, double heightInches,
                   int widest = kMaxImageSide, int tallest = kMaxImageSide);
    ~SamplePageRows() override;
    void ReadRow(std::uint8_t* samples) override;

private:
    struct Shape;
    std::vector<Shape> shapes_;
    int row_ = 0;
};

// Whole images, for tests and small pages.
Image ReadNetpbm(const std::string& path);
Image SamplePage(int dpi, double widthInches, double heightInches);
Image ReadAll(ImageRows& rows);

// Fixed 8x8 Bayer ordered dither.  Grey gives one plane (black); colour gives
// cyan, magenta and yellow, in that order, from 255-R, 255-G and 255-B.

// Bytes of one dithered row: eight pixels a byte, most significant bit first.
inline int HalftoneRowBytes(int width) { return (width + 7) / 8; }

// Dithers row y of `channels` interleaved samples into one row of each plane;
// planes[p] receives HalftoneRowBytes(width) bytes (a set bit prints ink).
void HalftoneRow(const std::uint8_t* samples, int width, int channels, int y, std::uint8_t* const* planes);

// The same for `width` samples of one channel, the first at a multiple of
// eight pixels into row y; `plane` receives HalftoneRowBytes(width) bytes.
void HalftoneSpan(const std::uint8_t* samples, int width, int y, std::uint8_t* plane);

struct HalftonePlane {
    std::vector<std::uint8_t> bits;  // height rows of rowBytes; MSB first; a set bit prints ink
    int rowBytes = 0;
};

// A whole image dithered.  Throws std::invalid_argument for an image whose
// fields do not agree.
std::vector<HalftonePlane> Halftone(const Image& image);
