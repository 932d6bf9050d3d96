/*
 * Sends raster planes through the job writer into a recording stream, then replays the recorded
 * bytes in the printer model and returns that model. The page and the job must both be ended
 * before the replay, because the model is run once over the recording.
 */
#include "KestrinPagePrint.h"

#include <gtest/gtest.h>

#include "kestrin/KestrinProfile.h"
#include "printer/ModuleHead.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CZemviJobWriter.h"

namespace kestrinprint {

printer::PrinterModel PrintPage(std::uint32_t jobMode, int media, int qualityCode, int code, std::uint16_t dpi,
                                const pageprint::Planes& planes) {
    PlaneTable table{};
    for (const auto& [id, image] : planes) table[static_cast<std::size_t>(id)] = {1, dpi, 600, 0, id};
    RasterFormat format(7, true);
    format.Set(static_cast<int>(planes.size()), table, code);
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = dpi;
    page.verticalResolution = 600;
    // The first plane gives the page its size, so `planes` must not be empty.
    page.pageWidth = planes.front().second->width;
    page.pageHeight = planes.front().second->height;
    RecordingStream stream;
    CPenMap penMap(7);
    const JobOptions options{{jobMode, 0, 0, 0, 0, 0}};
    CZemviJobWriter writer(KestrinProfile(), 0, 1);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, &options);
    writer.StartPage(media, &page, qualityCode, format);
    pageprint::SendRows(writer, format, planes);
    writer.EndPage();
    writer.EndJob();
    printer::PrinterModel model(printer::KestrinHead());
    // A failed run is recorded as a test failure, but the model is still returned to the caller.
    EXPECT_TRUE(model.Run(stream.Bytes())) << model.Error();
    return model;
}

}  // namespace kestrinprint
