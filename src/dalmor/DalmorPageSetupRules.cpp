/*
 * Turns a page set-up into the engine that prints it: a job set-up object takes the page's codes,
 * format and pen offsets and yields the vertical origin, the configuration, the cutter and the
 * values for the page record. A page's raster format is later made into a key and looked up in
 * that same cutter. The class adds no data members, so one shared const object is enough.
 */
#include "dalmor/DalmorPageSetupRules.h"

#include <cstdlib>

#include "dalmor/DalmorJobSetup.h"
#include "dalmor/DalmorPrintData.h"
#include "zemvi_encap/swath_mgr/CSwathManager.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"

namespace {

// What the page record takes of the job set-up: media bytes 1 and 2 and the
// dry time, and per plane slot the three limit bytes, the temperature table's
// value after the slot's temperature, and the table's header values 2 and 3.
std::unique_ptr<PageRecord> RecordOf(const dalmor::JobSetupValues& v) {
    auto record = std::make_unique<PageRecord>();
    record->mediaSpeed53 = v.mediaByte1;
    record->byte2 = v.mediaByte2;
    record->dryTime = v.dryTime;
    for (std::size_t slot = 0; slot < dalmor::kPlaneSlots; ++slot) {
        for (std::size_t k = 0; k < 3; ++k) record->planeBytes[k][slot] = v.limits[k][slot];
        record->planeWords[0][slot] = v.temperatureValue[slot];
        // The table has one header, so its values are the same for each slot, unlike the
        // temperature value above.
        record->planeWords[1][slot] = v.tableHeader[1];
        record->planeWords[2][slot] = v.tableHeader[2];
    }
    return record;
}

// A plane beyond the format's slots gives 0 by 0, which Present takes as no pen. A format of four
// slots therefore has no photo pen, as that is plane 4.
dalmor::PenResolution ResolutionOf(const RasterFormat& format, int plane) {
    if (plane >= format.Slots()) return {};
    return {format.GetPlaneXResolution(plane), format.GetPlaneYResolution(plane)};
}

// One resolution other than 0 is enough. FormatKey marks pens present by the same test, so the
// mode word and the present values agree.
bool Present(const dalmor::PenResolution& r) { return r.horizontal != 0 || r.vertical != 0; }

}  // namespace

ModulePageEngine DalmorPageSetupRules::MakeEngine(const PageSetup& setup, DatFileSet& files, int variant,
                                                  std::uint16_t passVariant) const {
    dalmor::CDalmorJobSetup job(passVariant);
    dalmor::JobSetupInputs in;
    in.newPageFlag = variant;
    in.mediaCode = setup.mediaCode;
    in.qualityCode = setup.qualityCode;
    in.page = setup.page;
    in.format = setup.format;
    if (setup.penMap != nullptr) {
        in.blackOffset = setup.penMap->GetEntry(kBlackOffsetEntry).second;
        in.photoOffset = setup.penMap->GetEntry(kPhotoOffsetEntry).second;
    }
    ModulePageEngine engine;
    // The set-up has to run before the lines below, which collect its results. When it fails, the
    // engine's cutter is left as constructed, while the origin, configuration and page record are
    // still filled in.
    const bool ok = job.SetupPage(in, &files);
    engine.verticalOrigin = job.VerticalOrigin();
    engine.config = job.TakeConfig();
    if (ok) engine.cutter = job.TakeCutter();
    engine.pageRecord = RecordOf(job.Values());
    return engine;
}

MediaSpeedRecord DalmorPageSetupRules::DefaultMediaSpeed() const {
    MediaSpeedRecord record;
    // Clearing first leaves 0 in the bytes that the default media record does not reach.
    record.Bytes().fill(0);
    const PenTempMediaRecord media;
    for (std::size_t i = 0; i < media.Bytes().size(); ++i) record.Set8(i, media.U8(i));
    return record;
}

RasterFormatKey DalmorPageSetupRules::KeyOf(const RasterFormat& format) const {
    const dalmor::PenResolution black = ResolutionOf(format, kBlackPlane);
    const dalmor::PenResolution colour = ResolutionOf(format, kColourPlane);
    const dalmor::PenResolution photo = ResolutionOf(format, kPhotoPlane);
    // Photo is tested first, so a format with both colour and photo pens is WithPhoto.
    // RegisterFormats chooses in the same order, which the two keys need in order to agree.
    const dalmor::FormatMode mode = Present(photo)    ? dalmor::FormatMode::WithPhoto
                                    : Present(colour) ? dalmor::FormatMode::BlackAndColour
                                                      : dalmor::FormatMode::BlackOnly;
    return dalmor::FormatKey(mode, black, colour, photo);
}

const SwathRasterFormat* DalmorPageSetupRules::SelectRasterFormat(CSwathCutter& cutter, const RasterFormat& format,
                                                                  const RasterStoreInfo*& info) const {
    // The page's cutter is this module's: MakeEngine made it.
    return static_cast<CDalmorSwathCutter&>(cutter).SelectRasterFormat(KeyOf(format), info);
}

std::optional<std::int32_t> DalmorPageSetupRules::BuiltInDivision(int slot, int rowsPerNozzle,
                                                                   std::uint8_t largestDivision,
                                                                   std::int32_t division,
                                                                   std::int32_t position) const {
    // Each row holds every division once, and so does each column: over four successive positions
    // a division takes all four values. In kTwo a column takes each of its two values twice.
    static constexpr std::int32_t kFour[4][4] = {{0, 3, 1, 2}, {2, 0, 3, 1}, {1, 2, 0, 3}, {3, 1, 2, 0}};
    static constexpr std::int32_t kTwo[4][2] = {{0, 1}, {1, 0}, {1, 0}, {0, 1}};
    if (slot < 1 || slot > 6 || rowsPerNozzle != 4 || division < 0 || division >= largestDivision) {
        return std::nullopt;
    }
    // The sum is made in 64 bits so that a position near the 32-bit limit cannot overflow, and the
    // absolute value keeps the row within 0 to 3. Position 0 gives 375 % 4 = 3, so division 0 of 4
    // becomes 3 and division 0 of 2 stays 0.
    const auto row = static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(position) + 375) % 4);
    const auto column = static_cast<std::size_t>(division);
    if (largestDivision == 4) return kFour[row][column];
    if (largestDivision == 2) return kTwo[row][column];
    return std::nullopt;
}

const DalmorPageSetupRules& DalmorPageSetup() {
    static const DalmorPageSetupRules rules;
    return rules;
}
