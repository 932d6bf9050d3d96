// Pages for the printer model: bitmaps drawn from a few pictures, printed
// through a module's job writer, and what the printed page must show.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "printer/PageImage.h"
#include "printer/PrinterModel.h"

class CZemviJobWriter;
class RasterFormat;
struct DeadNozzleTable;
struct JobOptions;
struct ModuleProfile;

namespace pageprint {

using Image = printer::PageImage;

enum class Picture { Solid, Checkerboard, SparseText, BlankBandInTheMiddle, InkOnTheEdges };

const char* NameOf(Picture p);
Image Draw(Picture picture, int width, int height, unsigned seed);

using Planes = std::vector<std::pair<int, const Image*>>;

// Sends the rows of `planes` to `writer` as the frame does: each run of rows
// blank in every plane as blank lines, every other row as a band of its own.
void SendRows(CZemviJobWriter& writer, const RasterFormat& format, const Planes& planes);

// Prints one page of `planes` (raster plane id and its image) through the
// job writer of the module's printer `model`, blank rows as the frame sends
// them, and runs the printer model with `head` over the stream.  `options`
// are the job's options (null: none); the job prints the page `pages` times
// with the dead-nozzle tables `deadNozzles` (one per pen id; none: every
// nozzle fires).
printer::PrinterModel PrintPage(const ModuleProfile& profile, int model, int media, int qualityCode,
                                const Planes& planes, int dpi, const printer::Head& head,
                                const JobOptions* options = nullptr, int pages = 1,
                                std::span<const DeadNozzleTable* const> deadNozzles = {});

// Every dot pen slot `slot` printed on `page`, against the image of
// `dpiX` x `dpiY` it was fed: `visit(image row, ink, times fired)`.  A pen
// finer than the image prints each of its dots on several of its own; one
// coarser, the dots it takes in; a slot that printed nothing fired none of
// the image's dots.
void VisitDots(const printer::PrintedPage& page, int slot, const Image& image, int dpiX, int dpiY,
               const std::function<void(int row, bool ink, int fired)>& visit);

// The dots a plane printed against the image it was fed; the first few
// differences are reported.
void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int firesPerDot);

// Every row of ink lies under exactly `passes` sweeps of its pen, or under
// `passes` to `most` when `most` is given.  With the image's `dpi`, a pen
// whose rows are finer than the image's has each of them checked.
void ExpectPasses(const printer::PrinterModel& model, const printer::Head& head, int slot, const Image& image,
                  int passes, int most = 0, int dpi = 0);
// The same over the sweeps a printer model printed.
void ExpectPasses(std::span<const printer::AnnouncedSweep> sweeps, const printer::Head& head, int slot,
                  const Image& image, int passes, int most = 0, int dpi = 0);

}  // namespace pageprint
