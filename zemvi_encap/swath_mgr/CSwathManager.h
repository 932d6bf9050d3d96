// Sets up each page's print mode (configuration, job parameters, swath
// cutter, media records, raster-format key), feeds the page's rows to the
// cutter, keeps the bands the sweeps will read, and hands out finished sweeps
// with their sweep records.  A module without a swath engine has no print
// mode behind its pages: the page record stays zero and no sweep comes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRasterBandIndex.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/SweepPage.h"
#include "zemvi_encap/SweepRecord.h"
#include "zemvi_encap/ZemviPackets.h"
#include "zemvi_encap/swath_mgr/PageSetupRules.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CPrintModeConfig;
class CSwathCutter;
class CUberMaskCache;
struct DeadNozzleTable;
struct EngineProfile;

// What the load-page and eject packets read of the page's media records.
struct PageRecord {
    std::uint8_t mediaSpeed53 = 0;
    std::uint8_t ejectValue = 0;  // media speed byte 54
    std::uint8_t byte2 = 0;
    std::uint16_t dryTime = 0;
    std::uint8_t mediaSpeed57 = 0;
    std::uint32_t mediaSpeed58 = 0;
    std::uint8_t mediaSpeed16 = 0;
    std::uint32_t mediaSpeed62 = 0;
    std::array<std::array<std::uint8_t, kMaxPlaneSlots>, 3> planeBytes{};
    std::array<std::array<std::uint16_t, kMaxPlaneSlots>, 3> planeWords{};
};

struct PageSetup {
    std::int32_t mediaCode = 0;
    std::int32_t qualityCode = 0;
    const PageInfo* page = nullptr;
    const CPenMap* penMap = nullptr;
    const RasterFormat* format = nullptr;
    bool penMapChanged = false;
    JobOptions options{};
};

// Sweeps from elsewhere than the page's swath cutter, for tests of the sweep
// hand-out with sweeps made by hand.
class CSweepSupply {
public:
    virtual ~CSweepSupply() = default;
    // The next sweep, or null when none is ready.
    virtual std::unique_ptr<CSweep> GetNextSweep() = 0;
    // The rows of a sent sweep's window are done with.
    virtual void FreeLines(int plane, const LineRange& range) = 0;
};

class CSwathManager {
public:
    static constexpr int kPlanes = SweepPage::kPlanes;

    // slots: the module's pen slots (18, or 7); engine: the module's swath
    // engine, or none.
    CSwathManager(int model, int mode, int slots = kSweepSlots, const EngineProfile* engine = nullptr);
    ~CSwathManager();
    CSwathManager(const CSwathManager&) = delete;
    CSwathManager& operator=(const CSwathManager&) = delete;

    // A new job on this manager: nothing of an earlier job (generated masks,
    // the page count that alternating media turns the direction by) carries
    // into it.
    void StartJob();
    // Throws CZeltException 13 when the page's print mode cannot be found or
    // set up; nothing of the page is kept then.
    void SetupPage(const PageSetup& setup);
    // The job's dead-nozzle tables, one per pen id (none: every nozzle
    // fires), for the pages set up after the call.  Not owned: they must
    // outlive those pages.
    void SetDeadNozzleTables(std::span<const DeadNozzleTable* const> tables);
    // Sweeps from `supply` in place of the cutter's, printed against `page`
    // (tests).  The supply must outlive the page.
    void StartSweeps(const SweepPage& page, CSweepSupply* supply);
    // Takes the list's bands; the caller keeps the list object.
    void AddRasters(CRasterBandList& list);
    void AddBlankRows(std::uint32_t count);
    void EndOfPage();
    // After the page's last sweep: whether data on the page was left unprinted.
    bool PageLeftData() const;
    void ReleasePage();

    // Releases what the previous sweep held and makes the next sweep's
    // record; false when no sweep is ready.
    bool NextSweep();
    // The bands the current sweep reads, first band row first; rows no band
    // holds are empty bands the list owns.
    const CRasterBandList& CollectBands();

    const PageRecord& GetPageRecord() const { return pageRecord_; }
    SweepRecord& GetSweepRecord() { return record_; }
    std::uint32_t GetSweepWidth() const;
    std::uint32_t GetNozzleRows() const;

    // Rows received in this page (bands and blank rows), and of them the rows
    // that came as bands.
    std::uint32_t RowCounter() const { return rowCounter_; }
    std::uint32_t BandRows() const { return bandRows_; }
    bool PageOpen() const { return pageOpen_; }
    const CRasterBandIndex& BandIndex() const { return bandIndex_; }
    // The printer model and the job writer's mode the page set-up works from.
    int Model() const { return model_; }
    int Mode() const { return mode_; }
    // The page's engine objects, while a page is set up.
    const CSwathCutter* Cutter() const { return cutter_.get(); }
    const CPrintModeConfig* Config() const { return config_.get(); }
    const std::optional<SweepPage>& Page() const { return page_; }
    std::uint32_t PageCounter() const { return pageCounter_; }
    const CUberMaskCache& MaskCache() const { return *maskCache_; }

private:
    void SetupDatFiles();
    void SetupEngine(const PageSetup& setup);
    void StartCutter(const PageSetup& setup, const ModelRecord& model, SweepPage& page);
    const ModelRecord* ModelRecordOf() const;
    void ReleasePreviousSweep();
    void FillPageFields(const SweepInfo& info);
    void FillPen(const ::SweepPen& pen, std::int32_t position);
    void FillPlaneMask(const PlaneMaskRecord& mask, std::size_t slot);
    std::uint8_t Direction(std::uint32_t kind);
    std::int32_t BandRow(std::int32_t row, int plane) const;
    std::int32_t SubRow(std::int32_t row, int plane, std::int32_t planeRows) const;
    bool OnPlaneRows(std::int32_t row, int plane, std::int32_t planeRows) const;
    std::int32_t RowRatio() const;

    int model_;
    int mode_;
    int slots_;
    const EngineProfile* engine_;
    const CPageSetupRules& rules_;
    DatFileSet datFiles_;
    std::uint16_t jobKind_ = 0;
    std::uint32_t pageCounter_ = 0;
    // The page's engine: the cutter reads the configuration, so it goes first.
    std::unique_ptr<CPrintModeConfig> config_;
    std::unique_ptr<CSwathCutter> cutter_;
    // Masks computed print modes generated for earlier pages of the job.
    std::unique_ptr<CUberMaskCache> maskCache_;
    std::vector<const DeadNozzleTable*> deadNozzleTables_;
    std::vector<std::uint8_t> planeMap_;  // of the selected raster format
    PageRecord pageRecord_{};
    std::uint32_t rowCounter_ = 0;
    std::uint32_t bandRows_ = 0;
    bool pageOpen_ = false;

    // The sweep hand-out of the page.
    std::optional<SweepPage> page_;
    CSweepSupply* supply_ = nullptr;
    std::unique_ptr<CSweep> previous_;
    SweepRecord record_{};
    CRasterBandIndex bandIndex_;
    std::unique_ptr<CRasterBandList> collected_;
    std::int32_t releasedRows_ = 0;
    std::array<std::int32_t, kPlanes> planeRowsUsed_{};
    std::array<bool, kPlanes> planePresent_{};
    std::uint8_t lastDirection_ = 1;
    std::uint32_t sweepCounter_ = 0;
};
