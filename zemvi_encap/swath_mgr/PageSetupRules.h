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
#include <memory>
#include <optional>

#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

class CPrintModeConfig;
class DatFileSet;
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
    // The record's first word, when not 0, is the sweeps' direction kind.
    bool directionWord = true;
};

// The page's engine as a module with its own page set-up makes it: the
// configuration, the cutter (started, its heads placed) and what the page
// record takes from the print mode.
struct ModulePageEngine {
    std::unique_ptr<CPrintModeConfig> config;
    std::unique_ptr<CSwathCutter> cutter;
    std::int32_t verticalOrigin = 0;  // 1/2400 inch
    std::unique_ptr<PageRecord> pageRecord;  // none: from the media records
};

class CPageSetupRules {
public:
    static constexpr int kPlanes = 6;

    virtual ~CPageSetupRules() = default;

    // True when the module makes the page's engine itself (MakeEngine); the
    // shared steps up to the started cutter are then skipped.
    virtual bool MakesOwnEngine() const { return false; }
    // The page's engine; a cutter without a machine (or none) fails the page.
    // `variant` is the print-mode variant of the job writer's mode word,
    // `passVariant` the job kind the swath manager keeps across pages.
    virtual ModulePageEngine MakeEngine(const PageSetup& setup, DatFileSet& files, int variant,
                                        std::uint16_t passVariant) const;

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
    // The cutter's raster format for the page's planes.
    virtual const SwathRasterFormat* SelectRasterFormat(CSwathCutter& cutter, const RasterFormat& format,
                                                        const RasterStoreInfo*& info) const;
    // The direction kind of sweeps on a one-direction page.
    virtual std::uint32_t OneDirectionKind() const { return 1; }
    // The division a pen of `slot` prints with, from the module's built-in
    // patterns, for a page without a division-order table; none: the pen's
    // own.  `rowsPerNozzle`: the plane's rows per inch over its nozzles per
    // inch.
    virtual std::optional<std::int32_t> BuiltInDivision(int /*slot*/, int /*rowsPerNozzle*/,
                                                        std::uint8_t /*largestDivision*/, std::int32_t /*division*/,
                                                        std::int32_t /*position*/) const {
        return std::nullopt;
    }

    // Print-mode quality of a host quality code; -1 finds no print mode.
    static int PrintModeQuality(std::int32_t qualityCode);
    // Media index of a host media code (0 for a code it does not know).
    static int MediaIndex(std::int32_t mediaCode);
};

// The rules of an engine profile that names none.
const CPageSetupRules& DefaultPageSetupRules();
