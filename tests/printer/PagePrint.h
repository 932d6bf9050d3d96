// Pages for the printer model: bitmaps drawn from a few pictures, printed
// through a module's job writer, and what the printed page must show.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "printer/PrinterModel.h"

struct JobOptions;
struct ModuleProfile;

namespace pageprint {

// One plane's page image, a bit per dot.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> rows;

    Image(int w, int h)
        : width(w), height(h), rows(static_cast<std::size_t>(h), std::vector<std::uint8_t>(static_cast<std::size_t>(w / 8))) {}
    bool Bit(int x, int y) const {
        return (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
    }
    void Set(int x, int y) {
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    bool RowBlank(int y) const;
};

enum class Picture { Solid, Checkerboard, SparseText, BlankBandInTheMiddle, InkOnTheEdges };

const char* NameOf(Picture p);
Image Draw(Picture picture, int width, int height, unsigned seed);

using Planes = std::vector<std::pair<int, const Image*>>;

// Prints one page of `planes` (raster plane id and its image) through the
// job writer of the module's printer `model`, blank rows as the frame sends
// them, and runs the printer model with `head` over the stream.  `options`
// are the job's options (null: none).
printer::PrinterModel PrintPage(const ModuleProfile& profile, int model, int media, int qualityCode,
                                const Planes& planes, int dpi, const printer::Head& head,
                                const JobOptions* options = nullptr);

// The dots a plane printed against the image it was fed; the first few
// differences are reported.
void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int firesPerDot);

// Every row of ink lies under exactly `passes` sweeps of its pen.
void ExpectPasses(const printer::PrinterModel& model, const printer::Head& head, int slot, const Image& image,
                  int passes);

}  // namespace pageprint
