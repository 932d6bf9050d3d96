/*
 * Supplies the default page set-up steps: translating host media and quality codes, marking
 * installed planes, filling the job parameters and the page record, and building the key that
 * picks the cutter's raster format. The rules object holds no data, so one shared instance can
 * serve every page; inputs and results pass through the arguments and return values.
 * SelectRasterFormat goes through the virtual KeyOf, so a derived class can change the key alone
 * and keep the selection step.
 */
#include "zemvi_encap/swath_mgr/PageSetupRules.h"

#include <algorithm>

#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/SweepRecord.h"
#include "zemvi_encap/swath_mgr/CSwathManager.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

namespace {

// The raster planes that fill the raster-format key's slots, by format code;
// -1 leaves a slot empty.
std::array<int, 5> KeyPlanes(int code) {
    // The position in the list matters as much as the plane: code 3 puts plane 1 in slot 1 and
    // leaves slot 0 empty, as code 9 does. Codes 11 and 12 list plane 17 twice, so its resolutions
    // appear in two slots of the key.
    switch (code) {
        case 0: return {0, -1, -1, -1, -1};
        case 1: return {6, -1, -1, -1, -1};
        case 2: return {17, -1, -1, -1, -1};
        case 3: return {-1, 1, -1, -1, -1};
        case 4: return {0, 1, -1, -1, -1};
        case 5: return {6, 1, -1, -1, -1};
        case 6: return {6, 1, 4, -1, -1};
        case 7:
        case 10: return {0, 1, 12, -1, -1};
        case 8: return {0, 6, 1, 4, -1};
        case 9: return {-1, 1, 12, -1, -1};
        case 11: return {17, 1, 12, 17, -1};
        case 12: return {0, 17, 1, 12, 17};
        default: return {-1, -1, -1, -1, -1};
    }
}

}  // namespace

int CPageSetupRules::MediaIndex(std::int32_t mediaCode) {
    switch (mediaCode) {
        case 1: return 5;
        case 3: return 1;
        case 24: return 12;
        case 25: return 3;
        case 26: return 2;
        case 28: return 7;
        case 45: return 4;
        case 71: return 13;
        case 92: return 9;
        case 101: return 14;
        case -90: return 8;
        case -81: return 6;
        // An unknown code still gets an index, unlike an unknown quality, which gets -1.
        default: return 0;
    }
}

int CPageSetupRules::PrintModeQuality(std::int32_t qualityCode) {
    switch (qualityCode) {
        case 0: return 2;
        case 1: return 1;
        case 2: return 0;
        case -2: return 4;
        case -1: return 3;
        default: return -1;
    }
}

// A plane is installed when the heads list pens for it; its offset is the
// pen map's value for its first pen.
std::array<std::int32_t, CPageSetupRules::kPlanes> CPageSetupRules::InstallPlanes(CPrintModeConfig& config,
                                                                                  const PageSetup& setup) const {
    // Both arrays start at zero, so a plane without pens stays unmarked and returns offset 0.
    std::array<std::uint16_t, kPlanes> installed{};
    std::array<std::int32_t, kPlanes> penOffsets{};
    for (int plane = 0; plane < kPlanes; ++plane) {
        std::array<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> pens{};
        if (config.GetPlanePens(plane, pens) == 0) continue;
        installed[static_cast<std::size_t>(plane)] = 1;
        // Without a pen map the plane still counts as installed, with offset 0.
        if (setup.penMap != nullptr) {
            penOffsets[static_cast<std::size_t>(plane)] = setup.penMap->GetEntry(PenIdToSlot(pens[0])).second;
        }
    }
    config.SetPlanesInstalled(installed);
    return penOffsets;
}

bool CPageSetupRules::OneDirection(const PageSetup& setup, const PageInfo& info) const {
    // With a zero option word the page itself decides, and the width limit is exclusive: media 3
    // at quality 1 and width 28800 gives false, 28801 gives true. A nonzero word ignores quality
    // and width.
    if (setup.options.words[2] == 0) {
        return (setup.mediaCode == 3 || setup.mediaCode == 5) && setup.qualityCode == 1 && info.pageWidth > 28800;
    }
    return !setup.penMapChanged && setup.mediaCode != 0;
}

void CPageSetupRules::SetJobParams(PrintJobParams& job, const PageSetup& setup, const PageInfo& info,
                                   const ModelRecord& model, std::int32_t perNative) const {
    const std::array<std::uint32_t, 6>& w = setup.options.words;
    job.rasterStore = 0x0C800000;
    // Clamped before the cast, since a negative width would wrap to a huge unsigned value.
    job.rasterWidth = static_cast<std::uint32_t>(std::max(info.pageWidth, 0));
    job.rasterReserve = 0;
    job.rowOverhead = 0;
    job.sramSize = 0x6000;
    job.swingSizes = {32, 64, 128, 256};
    job.pixelCacheExtra = 64;
    job.blockSize = 1;
    job.unused16 = 0;
    // Integer division drops the remainder, and perNative must not be 0. AdvanceCounters uses the
    // same quotient for its start rows, so the two need to change together.
    job.vertAlign = model.zoneOffset / perNative;
    job.depletionRatioNum = w[4];
    job.depletionRatioDenA = w[3];
    job.jobOption1 = w[1];
}

std::array<std::int32_t, CPageSetupRules::kPlanes> CPageSetupRules::AdvanceCounters(const CPrintModeConfig& config,
                                                                                    const ModelRecord& model,
                                                                                    std::int32_t perNative) const {
    std::array<std::int32_t, kPlanes> startRows{};
    for (int plane = 0; plane < kPlanes; ++plane) {
        // Only the zone offset is divided; the nozzle offset is added as it is. With zoneOffset
        // 600, perNative 2 and a nozzle offset of 10, the plane starts at row 310.
        startRows[static_cast<std::size_t>(plane)] = model.zoneOffset / perNative + config.GetPlaneNozzleOffset(plane);
    }
    return startRows;
}

MediaSpeedRecord CPageSetupRules::DefaultMediaSpeed() const { return MediaSpeedRecord{}; }

void CPageSetupRules::FillPageRecord(PageRecord& record, const MediaSpeedRecord& speed,
                                     const MediaDryTimeRecord& dryTime) const {
    // The speed record offsets come from the virtual MediaBytes, so a derived class can move them;
    // the dry time offset is fixed.
    const MediaSpeedBytes at = MediaBytes();
    record.mediaSpeed53 = speed.U8(at.byte53);
    record.ejectValue = speed.U8(at.byte54);
    record.byte2 = 0;
    record.dryTime = dryTime.U16(4);
    record.mediaSpeed57 = speed.U8(at.byte57);
    record.mediaSpeed58 = speed.U32(at.word58);
    record.mediaSpeed16 = speed.U8(at.byte16);
    record.mediaSpeed62 = speed.U32(at.word62);
}

RasterFormatKey CPageSetupRules::KeyOf(const RasterFormat& format) const {
    RasterFormatKey key{};
    const std::array<int, 5> planes = KeyPlanes(format.Code());
    for (std::size_t slot = 0; slot < planes.size(); ++slot) {
        const int id = planes[slot];
        // A plane the format has no slot for is treated like -1: its three key entries stay zero.
        if (id < 0 || id >= format.Slots()) continue;
        const std::uint16_t x = format.GetPlaneXResolution(id);
        const std::uint16_t y = format.GetPlaneYResolution(id);
        // Each slot owns three consecutive entries, x, y and a presence flag; slot 2 fills key[6]
        // to key[8].
        key[3 * slot] = x;
        key[3 * slot + 1] = y;
        key[3 * slot + 2] = x != 0 || y != 0 ? 1 : 0;
    }
    return key;
}

// Rules that return true from MakesOwnEngine must override this, because the empty result has no
// cutter and so fails the page.
ModulePageEngine CPageSetupRules::MakeEngine(const PageSetup&, DatFileSet&, int, std::uint16_t) const { return {}; }

const SwathRasterFormat* CPageSetupRules::SelectRasterFormat(CSwathCutter& cutter, const RasterFormat& format,
                                                             const RasterStoreInfo*& info) const {
    return cutter.SelectRasterFormat(KeyOf(format), info);
}

const CPageSetupRules& DefaultPageSetupRules() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const CPageSetupRules rules;
    return rules;
}
