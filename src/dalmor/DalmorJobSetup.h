// This module's page set-up: the print mode of the page (configuration and
// cutter from the page's media, quality and geometry), the head's vertical
// origin and the cutter's advance counters, the records the page copies out
// of the print mode (media bytes, pen temperatures and their limits), the
// pen groups of the page's cartridge combination, and the pass count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dalmor/CDalmorSwathCutter.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

namespace dalmor {

inline constexpr int kPlaneSlots = 7;
// Where the black, colour and photo pens' nozzle 1 sit when a page starts,
// page locations from its top: on a page with its own top edge, and without.
inline constexpr std::array<std::int32_t, 3> kNozzlePlacesWithEdge = {-56, -48, -48};
inline constexpr std::array<std::int32_t, 3> kNozzlePlaces = {-620, -612, -612};

// What the page set-up is given.
struct JobSetupInputs {
    int newPageFlag = 0;  // the print mode's variant
    std::int32_t mediaCode = 0;    // the host's media code: the print mode's media
    std::int32_t qualityCode = 0;  // the host's quality code
    const PageInfo* page = nullptr;
    const RasterFormat* format = nullptr;
    int lastFlag = 0;
    std::int32_t blackOffset = 0;  // pen offsets, page locations below the colour pen
    std::int32_t photoOffset = 0;
};

// The pen groups that print, from the cartridge combination.
struct PenGroups {
    std::uint32_t groupCode = 0;
    std::uint32_t blackResolution = 0;   // horizontal low, vertical high
    std::uint32_t colourResolution = 0;
    std::uint32_t flags = 0;             // with 0x10000 set
    std::uint32_t thirdResolution = 0;
};

// What the page copies out of the print mode's records.
struct JobSetupValues {
    std::uint8_t mediaByte1 = 0;
    std::uint8_t mediaByte2 = 0;
    std::uint8_t tableByte0 = 0;
    std::array<std::uint16_t, 3> tableHeader{};  // 16-bit values 1, 2, 3 of the table
    std::uint16_t dryTime = 0;                   // 16-bit value 2 of the dry-time record
    // Per plane slot: the three limit bytes (low, middle, high in record
    // order 0, 1, 2 of each triple), the temperature (x 1000) and the value
    // after it.
    std::array<std::array<std::uint8_t, kPlaneSlots>, 3> limits{};
    std::array<std::uint32_t, kPlaneSlots> temperature{};
    std::array<std::uint16_t, kPlaneSlots> temperatureValue{};
};

// Media index of a media code (a page value; the print mode's media is the
// host's code).
int MediaIndex(std::int32_t mediaCode);
// Print-mode quality of a quality code; any other code gives the new-page flag.
int QualityIndex(std::int32_t qualityCode, int newPageFlag);
PenGroups PenGroupsOf(const RasterFormat& format);

class CDalmorJobSetup {
public:
    // The pass variant the set-up keeps across pages (reset above 4).
    explicit CDalmorJobSetup(int passVariant = 0) : passVariant_(passVariant) {}

    // False when the page has no print mode (the page then fails); the
    // configuration and cutter are kept either way until the next page.
    bool SetupPage(const JobSetupInputs& inputs, DatFileSet* datFiles);

    CPrintModeConfig* Config() const { return config_.get(); }
    // The page's configuration and cutter, for the swath manager to keep.
    std::unique_ptr<CPrintModeConfig> TakeConfig() { return std::move(config_); }
    std::unique_ptr<CDalmorSwathCutter> TakeCutter() { return std::move(cutter_); }
    CDalmorSwathCutter* Cutter() const { return cutter_.get(); }
    int PassVariant() const { return passVariant_; }
    bool FirstPageMark() const { return firstPageMark_; }
    const std::array<bool, 3>& Flags() const { return flags_; }
    int MediaIndexOfPage() const { return mediaIndex_; }
    int Quality() const { return quality_; }
    std::int32_t VerticalOrigin() const { return origin_; }
    const std::array<std::int32_t, 3>& CutterOffsets() const { return cutterOffsets_; }
    const JobSetupValues& Values() const { return values_; }
    const PenGroups& Groups() const { return groups_; }
    int PassCount() const { return passCount_; }

private:
    void CopyRecords();

    int passVariant_;
    bool firstPageMark_ = false;
    std::array<bool, 3> flags_{};
    int mediaIndex_ = 0;
    int quality_ = 0;
    std::int32_t origin_ = 0;
    std::array<std::int32_t, 3> cutterOffsets_{};
    JobSetupValues values_{};
    PenGroups groups_{};
    int passCount_ = 1;
    // The cutter reads the configuration: it goes first.
    std::unique_ptr<CPrintModeConfig> config_;
    std::unique_ptr<CDalmorSwathCutter> cutter_;
};

}  // namespace dalmor
