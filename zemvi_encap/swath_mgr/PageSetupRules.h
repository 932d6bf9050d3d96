// The steps of a page's set-up that differ between render modules: which
// planes are installed, the job parameters, where the page and the planes
// start, what the page record and the sweep records take of the media
// records, and the raster-format key built from the page's planes.  The base
// class holds the six-plane module's steps; a module with other steps
// derives its own rules and names them in its engine profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

class CPrintModeConfig;
class MediaDryTimeRecord;
class MediaSpeedRecord;
class RasterFormat;
struct ModelRecord;
struct PageInfo;
struct PageRecord;
struct PageSetup;

// Where the page record and every sweep record find their values in the
// media speed record, named for the six-plane module's offsets.
struct MediaSpeedBytes {
    // Page record.
    std::size_t byte53 = 53;
    std::size_t byte54 = 54;  // the eject value
    std::size_t byte57 = 57;
    std::size_t word58 = 58;
    std::size_t byte16 = 16;
    std::size_t word62 = 62;
    // Sweep records.
    std::size_t byte52 = 52;
    std::size_t byte56 = 56;
    std::size_t nearbyTest = 55;  // 0: the nearby-data test runs
};

class CPageSetupRules {
public:
    static constexpr int kPlanes = 6;

    virtual ~CPageSetupRules() = default;

    // Marks the installed planes and returns the plane offsets the swath
    // cutter takes.
    virtual std::array<std::int32_t, kPlanes> InstallPlanes(CPrintModeConfig& config, const PageSetup& setup) const;
    virtual bool OneDirection(const PageSetup& setup, const PageInfo& info) const;
    virtual void SetJobParams(PrintJobParams& job, const PageSetup& setup, const PageInfo& info,
                              const ModelRecord& model, std::int32_t perNative) const;
    // Vertical origin, 1/2400 inch, of a page without the edge flag.
    virtual std::int32_t DefaultVerticalOrigin() const { return 300; }
    virtual std::array<std::int32_t, kPlanes> AdvanceCounters(const CPrintModeConfig& config, const ModelRecord& model,
                                                              std::int32_t perNative) const;
    // The media speed record before the print mode's own is copied over it.
    virtual MediaSpeedRecord DefaultMediaSpeed() const;
    virtual MediaSpeedBytes MediaBytes() const { return {}; }
    void FillPageRecord(PageRecord& record, const MediaSpeedRecord& speed, const MediaDryTimeRecord& dryTime) const;
    virtual RasterFormatKey KeyOf(const RasterFormat& format) const;
    // Print-mode quality of a host quality code; -1 finds no print mode.
    static int PrintModeQuality(std::int32_t qualityCode);
    // Media index of a host media code (0 for a code it does not know).
    static int MediaIndex(std::int32_t mediaCode);
};

// The rules of an engine profile that names none.
const CPageSetupRules& DefaultPageSetupRules();
