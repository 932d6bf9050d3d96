/*
 * Turns the fired dots of a printed page's planes into RGB rows and streams them to a PNG. The
 * constructor settles one fine grid that covers every plane, and the picture's size on it. Row
 * works out a row from the page alone, so rows can be asked for in any order. WritePng hands Row
 * to WriteRows as a callback, and WriteRows passes libpng one row at a time. The page is held by
 * reference and must outlive the picture.
 */
#include "tools/zemvi-render/PagePicture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace {

struct PngError {
    char text[200] = "";
};

extern "C" void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    // Longer messages are cut to 199 characters. The text lives in WritePng's frame, so it
    // survives the jump.
    std::snprintf(error->text, sizeof error->text, "%s", message);
    // libpng requires that an error handler never returns; this lands at the setjmp in WriteRows.
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

using RowFill = void (*)(const void* context, int y, std::uint8_t* rgb);

// libpng reports errors by a long jump back here: nothing between the jump
// and its landing may need a destructor, so the rows are filled by a plain
// callback between the library's calls, never inside them.
bool WriteRows(std::FILE* file, int width, int height, RowFill fill, const void* context, std::uint8_t* row,
               PngError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Destroying accepts a null info, so one branch serves both failures. Neither pointer changes
    // after setjmp, which keeps their values defined after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fill(context, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

PagePicture::PagePicture(const printer::PrintedPage& page, int scale) : page_(page), scale_(std::max(scale, 1)) {
    // Square pixels: the finest resolution of any plane, either way.
    for (const auto& [slot, plane] : page.planes) {
        xResolution_ = std::max<std::uint32_t>({xResolution_, plane.xResolution, plane.yResolution});
    }
    yResolution_ = xResolution_;
    for (const auto& [slot, plane] : page.planes) {
        // A plane is stretched to the fine grid: 2400 columns at 300 dpi on a 600 dpi grid count
        // as 4800. The product is taken in 64 bits, before the division brings it down.
        width_ = std::max<int>(width_, static_cast<int>(std::int64_t{plane.width} * xResolution_ / plane.xResolution));
        height_ = std::max<int>(height_, static_cast<int>(std::int64_t{plane.height} * yResolution_ / plane.yResolution));
    }
    // Rounded up, so leftover dots still get a pixel: 4801 at scale 4 gives 1201. A page without
    // planes becomes one pixel of paper.
    width_ = std::max((width_ + scale_ - 1) / scale_, 1);
    height_ = std::max((height_ + scale_ - 1) / scale_, 1);
}

PagePicture::Rgb PagePicture::InkOf(int slot) {
    static constexpr Rgb kInks[] = {{0, 0, 0},       {0, 255, 255},   {255, 0, 255},  {255, 255, 0},
                                    {128, 255, 255}, {255, 128, 255}, {255, 255, 128}};
    return slot >= 0 && slot < static_cast<int>(std::size(kInks)) ? kInks[slot] : Rgb{128, 128, 128};
}

void PagePicture::Row(int y, std::vector<std::uint8_t>& rgb) const {
    const auto fineWidth = static_cast<std::size_t>(width_) * static_cast<std::size_t>(scale_);
    // Light the inks leave of each dot, per channel (255 is paper), summed
    // over the scale x scale dots a pixel stands for.
    std::vector<std::uint32_t> sum(static_cast<std::size_t>(width_) * 3, 0);
    std::vector<std::uint32_t> light(fineWidth * 3);
    for (int dy = 0; dy < scale_; ++dy) {
        const std::int64_t fineY = std::int64_t{y} * scale_ + dy;
        std::fill(light.begin(), light.end(), 255);
        for (const auto& [slot, plane] : page_.planes) {
            // A coarser plane repeats its rows: at 300 dpi on a 600 dpi grid, fine rows 10 and 11
            // both read row 5.
            const std::int64_t py = fineY * plane.yResolution / yResolution_;
            if (py >= plane.height) continue;
            const Rgb ink = InkOf(slot);
            const std::uint8_t* fired = plane.fired.data() + static_cast<std::size_t>(py) * static_cast<std::size_t>(plane.width);
            // Most rows of a page are paper.
            if (std::all_of(fired, fired + plane.width, [](std::uint8_t f) { return f == 0; })) continue;
            const bool same = plane.xResolution == xResolution_;
            for (std::size_t x = 0; x < fineWidth; ++x) {
                const auto px = same ? static_cast<std::int64_t>(x)
                                     : static_cast<std::int64_t>(x) * plane.xResolution / xResolution_;
                if (px >= plane.width || fired[px] == 0) continue;
                // Multiplying makes overprints darken: cyan (0, 255, 255) then magenta (255, 0,
                // 255) leaves (0, 0, 255), blue.
                for (std::size_t c = 0; c < 3; ++c) light[x * 3 + c] = light[x * 3 + c] * ink[c] / 255;
            }
        }
        for (std::size_t x = 0; x < fineWidth; ++x) {
            for (std::size_t c = 0; c < 3; ++c) sum[x / static_cast<std::size_t>(scale_) * 3 + c] += light[x * 3 + c];
        }
    }
    const std::uint32_t dots = static_cast<std::uint32_t>(scale_) * static_cast<std::uint32_t>(scale_);
    rgb.resize(sum.size());
    // Rounded to the nearest: at scale 2, one black dot among four gives (765 + 2) / 4 = 191.
    for (std::size_t i = 0; i < sum.size(); ++i) rgb[i] = static_cast<std::uint8_t>((sum[i] + dots / 2) / dots);
}

bool PagePicture::WritePng(std::FILE* file, std::string& error) const {
    // Both buffers belong to this frame, so a jump inside WriteRows skips no destructor.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 3);
    std::vector<std::uint8_t> filled;
    struct Context {
        const PagePicture* picture;
        std::vector<std::uint8_t>* filled;
    } context{this, &filled};
    const RowFill fill = [](const void* c, int y, std::uint8_t* rgb) {
        const auto* at = static_cast<const Context*>(c);
        at->picture->Row(y, *at->filled);
        std::copy(at->filled->begin(), at->filled->end(), rgb);
    };
    PngError pngError;
    if (!WriteRows(file, width_, height_, fill, &context, row.data(), pngError)) {
        error = pngError.text[0] != '\0' ? pngError.text : "cannot start the PNG writer";
        return false;
    }
    return true;
}
