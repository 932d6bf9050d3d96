/*
 * Prepares one page for printing. SetupPage builds the page's configuration, then a cutter on top
 * of it, places the nozzles, and fills the values that the class's accessors hand out. CopyRecords
 * runs inside it and reads both objects, so it cannot move ahead of them. The page succeeds only
 * if the cutter ends up with a machine, and the pass variant is the one setting carried over from
 * the page before.
 */
#include "dalmor/DalmorJobSetup.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/PageSetupRules.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/pentemp.h"

namespace dalmor {

namespace {

constexpr std::int32_t kOriginLead = 168;
constexpr std::uint32_t kGroupsValid = 0x10000;
constexpr int kLastPassVariant = 4;
constexpr int kFirstSelector = 1;
constexpr int kLastSelector = 8;

// Packs the vertical resolution into the high half and the horizontal into the low: 600 down by
// 300 across gives 0x0258012C. A plane of -1, or one at or past the format's slot count, gives 0,
// so the rows of PenGroupsOf can name planes the format lacks.
std::uint32_t ResolutionOf(const RasterFormat& format, int plane) {
    if (plane < 0 || plane >= format.Slots()) return 0;
    return static_cast<std::uint32_t>(format.GetPlaneYResolution(plane)) << 16 | format.GetPlaneXResolution(plane);
}

}  // namespace

int MediaIndex(std::int32_t mediaCode) { return CPageSetupRules::MediaIndex(mediaCode); }

int QualityIndex(std::int32_t qualityCode, int newPageFlag) {
    const int quality = CPageSetupRules::PrintModeQuality(qualityCode);
    return quality < 0 ? newPageFlag : quality;
}

PenGroups PenGroupsOf(const RasterFormat& format) {
    struct Row {
        std::uint32_t code;
        int black;   // plane of the black resolution, -1: none
        int colour;  // plane of the colour resolution, -1: none
        std::uint32_t flags;
        int third;
    };
    // Stays in force for any format code not listed below.
    Row row{4, 0, 1, 0x101, 4};
    switch (format.Code()) {
    case 1: row = {0, 0, -1, 0x100, -1}; break;
    case 2: row = {5, -1, -1, 0, 6}; break;
    case 3: row = {4, 1, 1, 0x101, 1}; break;
    case 4: row = {4, 0, 1, 0x101, 0}; break;
    case 5: row = {6, -1, 1, 0x001, 6}; break;
    case 6: row = {3, -1, 1, 0x001, 4}; break;
    default: break;
    }
    return PenGroups{row.code, ResolutionOf(format, row.black), ResolutionOf(format, row.colour),
                     row.flags | kGroupsValid, ResolutionOf(format, row.third)};
}

bool CDalmorJobSetup::SetupPage(const JobSetupInputs& in, DatFileSet* datFiles) {
    // The cutter reads the configuration, so it is dropped first. Both go before the input checks,
    // so a call that fails there leaves nothing of the previous page behind.
    cutter_.reset();
    config_.reset();
    if (in.page == nullptr || in.format == nullptr || datFiles == nullptr) return false;
    const PageInfo& page = *in.page;

    mediaIndex_ = MediaIndex(static_cast<std::int32_t>(page.kind));
    if (passVariant_ > kLastPassVariant) passVariant_ = 0;
    firstPageMark_ = in.newPageFlag == 0 && in.qualityCode == -1;
    flags_ = {true, false, in.newPageFlag != 0 && in.lastFlag == 0};

    config_ = std::make_unique<CPrintModeConfig>("sorvalen.cfg", datFiles);
    // On this return the configuration is still held but there is no cutter, so Cutter() gives
    // null.
    if (!config_->HasFeatures()) return false;
    quality_ = QualityIndex(in.qualityCode, in.newPageFlag);
    const DalmorPageGeometry geometry =
        CDalmorSwathCutter::PackGeometry(page.horizontalResolution, page.verticalResolution, page.pageHeight,
                                         page.pageWidth, page.leftEdge, page.rightEdge, page.topEdge, page.bottomEdge);
    // The print mode's variant is the new-page flag and its job kind the
    // pass variant.
    cutter_ = std::make_unique<CDalmorSwathCutter>(in.newPageFlag, in.mediaCode, quality_, geometry, passVariant_,
                                                   in.blackOffset, in.photoOffset, config_.get());

    // A vertical resolution of zero takes the other branch, which also keeps the division below
    // from dividing by zero.
    if (page.edgeFlag == 1 && page.verticalResolution != 0) {
        // The division drops any fraction before the doubling. An extent of 150 at resolution 600
        // gives 300, doubled to 600, so the origin is -768.
        origin_ = -(static_cast<std::int32_t>(page.verticalExtent22) * 1200 / page.verticalResolution) * 2 - kOriginLead;
        cutterOffsets_ = kNozzlePlacesWithEdge;
    } else {
        origin_ = 0;
        cutterOffsets_ = kNozzlePlaces;
    }
    const std::array<std::int32_t, 6> counters = {cutterOffsets_[0], cutterOffsets_[1], cutterOffsets_[2], 0, 0, 0};
    cutter_->SetPlaneAdvanceCounters(counters);
    cutter_->Restart();

    CopyRecords();
    groups_ = PenGroupsOf(*in.format);
    passCount_ = 1;
    if (cutter_->HasMachine()) {
        // A print mode whose selectors all answer 0 still passes once.
        for (int s = kFirstSelector; s <= kLastSelector; ++s) {
            // The first selector with a positive answer settles the count: if 1 and 2 answer 0 and
            // 3 answers 4, the page takes 4 passes and later selectors are not asked.
            const int passes = cutter_->GetPlaneShingleField(static_cast<std::uint32_t>(s));
            if (passes > 0) {
                passCount_ = passes;
                break;
            }
        }
    }
    return cutter_->HasMachine();
}

void CDalmorJobSetup::CopyRecords() {
    // The media record keeps its defaults where the print mode has none; the
    // print mode's MediaSpeed bytes replace its first sixteen.
    PenTempMediaRecord media;
    // Read further down whether or not there is a MediaSpeed record, since the two records are
    // independent here.
    MediaDryTimeRecord dryTime;
    const CMediaSpeedDescriptor speeds("sorvalen", config_->GetDatFileSet());
    if (speeds.HasMediaSpeedRecord()) {
        MediaSpeedRecord record;
        speeds.GetMediaSpeedRecord(record);
        std::copy_n(record.Bytes().begin(), media.Bytes().size(), media.Bytes().begin());
    }
    speeds.GetMediaDryTimeRecord(dryTime);
    PenTempTable table;
    PenTempLimits limits;
    cutter_->GetPenTempTable(table);
    cutter_->GetPenTempLimits(limits);

    values_ = JobSetupValues{};
    values_.mediaByte1 = media.U8(1);
    values_.mediaByte2 = media.U8(2);
    values_.tableByte0 = table.U8(0);
    // Reads at byte offsets 2, 4 and 6, just past the first 16-bit value, whose first byte is
    // taken above.
    for (std::size_t k = 0; k < values_.tableHeader.size(); ++k) values_.tableHeader[k] = table.U16(2 * (k + 1));
    values_.dryTime = dryTime.U16(4);
    for (std::size_t i = 0; i < kPlaneSlots; ++i) {
        // Limits lie in triples, one per slot, and are turned round here to be indexed by limit
        // first: slot 2's middle limit is byte 7 and lands in limits[1][2].
        for (std::size_t k = 0; k < 3; ++k) values_.limits[k][i] = limits.U8(3 * i + k);
        // Temperatures in thousandths of a degree need 32 bits.
        values_.temperature[i] = static_cast<std::uint32_t>(table.U16(2 * (4 + 12 * i))) * 1000;
        // Slots are 24 bytes apart in the table: slot 0 has its temperature at byte 8 and this
        // value at 10, slot 1 at 32 and 34.
        values_.temperatureValue[i] = table.U16(2 * (5 + 12 * i));
    }
}

}  // namespace dalmor
