/*
 * Draws test pictures, prints them through the job writer and checks what a model of the printer
 * makes of the bytes. Draw fills an image, PrintPage sends its rows by way of SendRows into a
 * recording stream and then runs the printer model over that stream. The returned model supplies
 * the pages and sweeps that the checks compare with the same images. ExpectPrinted and VisitDots
 * look at the dots fired, ExpectPasses at how many sweeps cover each row. The planes of a job
 * share one size, taken from the first, so there has to be at least one.
 */
#include "printer/PagePrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "support/RecordingStream.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/ModuleProfile.h"

namespace pageprint {

const char* NameOf(Picture p) {
    switch (p) {
        case Picture::Solid: return "solid";
        case Picture::Checkerboard: return "checkerboard";
        case Picture::SparseText: return "sparse text";
        case Picture::BlankBandInTheMiddle: return "blank band in the middle";
        case Picture::InkOnTheEdges: return "ink on the edges";
    }
    return "";
}

// The width has to be a multiple of 8, because an image row holds width / 8 bytes. The generator's
// raw output is reduced with % and no library distribution, so a seed gives the same picture
// everywhere.
Image Draw(Picture picture, int width, int height, unsigned seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool ink = false;
            switch (picture) {
                case Picture::Solid: ink = true; break;
                case Picture::Checkerboard: ink = (x + y) % 2 == 0; break;
                case Picture::SparseText:
                    // Lines of glyph-like specks with wide blank leading.
                    ink = y % 96 >= 20 && y % 96 < 44 && x % 40 < 28 && random() % 7 == 0;
                    break;
                case Picture::BlankBandInTheMiddle:
                    // The middle third stays blank: at height 90, rows 30 to 59. The row test
                    // comes first, so blank rows draw no random numbers; swapping the operands
                    // would change the picture a seed gives.
                    ink = (y < height / 3 || y >= 2 * height / 3) && random() % 3 == 0;
                    break;
                case Picture::InkOnTheEdges:
                    ink = x == 0 || y == 0 || x == width - 1 || y == height - 1 || (x == y);
                    break;
            }
            if (ink) image.Set(x, y);
        }
    }
    return image;
}

// Sends a band for each row with ink in some plane, and a run of rows blank in all planes as one
// count before the next inked row. With ink on rows 0 and 4 only, row 4 is preceded by
// BlankLines(3). Blank rows at the foot of the page are not sent.
void SendRows(CZemviJobWriter& writer, const RasterFormat& format, const Planes& planes) {
    const Image& first = *planes[0].second;
    const auto rowBytes = static_cast<std::uint32_t>(first.width / 8);
    std::uint32_t blank = 0;
    for (int y = 0; y < first.height; ++y) {
        const bool rowBlank = std::all_of(planes.begin(), planes.end(), [&](const auto& p) { return p.second->RowBlank(y); });
        if (rowBlank) {
            ++blank;
            continue;
        }
        if (blank != 0) writer.BlankLines(blank);
        blank = 0;
        CRasterBandList list;
        auto band = std::make_unique<CRasterBand>(format, rowBytes);
        for (const auto& [id, image] : planes) {
            band->StoreLine(id, 0, 0, image->rows[static_cast<std::size_t>(y)].data(), rowBytes, CRasterLine::kCopy);
        }
        list.Append(std::move(band));
        writer.AddRasters(&list);
    }
}

printer::PrinterModel PrintPage(const ModuleProfile& profile, int model, int media, int qualityCode,
                                const Planes& planes, int dpi, const printer::Head& head, const JobOptions* options,
                                int pages, std::span<const DeadNozzleTable* const> deadNozzles) {
    const Image& first = *planes[0].second;
    RasterFormat format;
    PlaneTable table{};
    for (const auto& [id, image] : planes) {
        table[static_cast<std::size_t>(id)] = {1, static_cast<std::uint16_t>(dpi), static_cast<std::uint16_t>(dpi), 0, id};
    }
    format.Set(static_cast<int>(planes.size()), table, planes.size() == 1 && planes[0].first == 0 ? 0 : 4);
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = page.verticalResolution = static_cast<std::uint16_t>(dpi);
    page.pageWidth = first.width;
    page.pageHeight = first.height;
    // The stream and the pen map are declared ahead of the writer, which is given their addresses,
    // so they outlive it.
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer(profile, model, profile.jobWriterMode);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, options);
    writer.SwathManager().SetDeadNozzleTables(deadNozzles);
    for (int i = 0; i < pages; ++i) {
        writer.StartPage(media, &page, qualityCode, format);
        SendRows(writer, format, planes);
        writer.EndPage();
    }
    writer.EndJob();
    printer::PrinterModel printed(head);
    // A fatal assertion can't be used in a function that returns a value, so the model is returned
    // even after a failed run.
    EXPECT_TRUE(printed.Run(stream.Bytes())) << printed.Error();
    return printed;
}

// Goes through the plane's dots, not the image's, and hands over the first image row each dot
// covers; that row can repeat, or lie past the image if the plane is taller. A slot without a
// plane gets every image pixel with 0 fires.
void VisitDots(const printer::PrintedPage& page, int slot, const Image& image, int dpiX, int dpiY,
               const std::function<void(int row, bool ink, int fired)>& visit) {
    const auto found = page.planes.find(slot);
    if (found == page.planes.end()) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) visit(y, image.Bit(x, y), 0);
        }
        return;
    }
    const printer::PrintedPlane& plane = found->second;
    const auto span = [](int at, int dots, int fine) {
        const int from = at * dots / fine;
        // At least one pixel is covered even when the pen is finer than the image. For a 600 dpi
        // image, dot 3 at 300 dpi covers pixels 6 and 7, while dots 2 and 3 at 1200 dpi both fall
        // on pixel 1.
        return std::pair<int, int>{from, std::max(from + 1, (at + 1) * dots / fine)};
    };
    for (int y = 0; y < plane.height; ++y) {
        const auto [y0, y1] = span(y, dpiY, plane.yResolution);
        for (int x = 0; x < plane.width; ++x) {
            const auto [x0, x1] = span(x, dpiX, plane.xResolution);
            bool ink = false;
            for (int iy = y0; iy < std::min(y1, image.height); ++iy) {
                for (int ix = x0; ix < std::min(x1, image.width); ++ix) ink = ink || image.Bit(ix, iy);
            }
            visit(y0, ink, plane.Fired(x, y));
        }
    }
}

// Compares dot for pixel, so plane and image need the same resolution. Dots beyond the image must
// not have fired, and a missing plane passes only for a blank image.
void ExpectPrinted(const printer::PrintedPage& page, int slot, const Image& image, int firesPerDot) {
    if (page.planes.count(slot) == 0) {
        for (int y = 0; y < image.height; ++y) ASSERT_TRUE(image.RowBlank(y)) << "slot " << slot << " printed nothing";
        return;
    }
    const printer::PrintedPlane& plane = page.planes.at(slot);
    int wrong = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const bool ink = x < image.width && y < image.height && image.Bit(x, y);
            if (plane.Fired(x, y) != (ink ? firesPerDot : 0) && ++wrong <= 5) {
                ADD_FAILURE() << "slot " << slot << " dot " << x << "," << y << " fired " << int(plane.Fired(x, y))
                              << " times, ink " << ink;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "slot " << slot;
}

void ExpectPasses(const printer::PrinterModel& model, const printer::Head& head, int slot, const Image& image,
                  int passes, int most, int dpi) {
    ExpectPasses(model.Sweeps(), head, slot, image, passes, most, dpi);
}

// Counts the sweeps over each pen row and wants between passes and most of them wherever the image
// has ink. Rows are keyed by position alone, so sweeps of several pages add up.
void ExpectPasses(std::span<const printer::AnnouncedSweep> sweeps, const printer::Head& head, int slot,
                  const Image& image, int passes, int most, int dpi) {
    // A most below passes, such as 0, thus asks for exactly passes.
    most = std::max(most, passes);
    std::map<std::int64_t, int> under;
    std::int64_t perRow = 1;  // pen rows a row of the image
    for (const printer::AnnouncedSweep& sweep : sweeps) {
        const auto found = sweep.pens.find(slot);
        if (found == sweep.pens.end()) continue;
        const printer::AnnouncedPen& pen = found->second;
        const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
        const std::int64_t yStep = 4800 / pen.dataYResolution;
        // With 1200 dpi data and dpi 600, image row 5 stands for pen rows 10 and 11. A dpi of 0
        // keeps one pen row to an image row.
        if (dpi != 0) perRow = std::max<std::int64_t>(pen.dataYResolution / dpi, 1);
        const std::int64_t top = sweep.verticalPosition + h.nozzleOffset +
                                 static_cast<std::int64_t>(pen.firstNozzle) * 4800 / h.nozzlesPerInch - head.pageTop;
        // From the first nozzle's row to the last one's: a pen finer than the
        // data may end on a nozzle between two rows.
        const std::int64_t rows = (pen.lastNozzle - pen.firstNozzle) * 4800 / h.nozzlesPerInch / yStep + 1;
        for (std::int64_t j = 0; j < rows; ++j) ++under[top / yStep + j];
    }
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        if (image.RowBlank(y)) continue;
        for (std::int64_t row = y * perRow; row < (y + 1) * perRow; ++row) {
            const int n = under.count(row) != 0 ? under[row] : 0;
            if ((n < passes || n > most) && ++wrong <= 3) {
                ADD_FAILURE() << "slot " << slot << " row " << row << " under " << n << " sweeps";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}


}  // namespace pageprint
