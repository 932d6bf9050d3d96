// Feeds the page's rows to the swath engine, keeps the bands the sweeps will
// read, and hands out finished sweeps with their sweep records.  Until the
// page set-up builds a swath cutter, a page has no print mode behind it: the
// page record stays zero and no sweep comes unless a sweep supply is given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRasterBandIndex.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/SweepPage.h"
#include "zemvi_encap/SweepRecord.h"
#include "zemvi_encap/ZemviPackets.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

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

// Where the page's sweeps come from: the page's swath cutter.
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

    // slots: the module's pen slots (18, or 7).
    CSwathManager(int model, int mode, int slots = kSweepSlots);

    void SetupPage(const PageSetup& setup);
    // The page set-up's last step: where the page's sweeps come from and
    // what they are printed against.  The supply must outlive the page.
    void StartSweeps(const SweepPage& page, CSweepSupply* supply);
    // Takes the list's bands; the caller keeps the list object.
    void AddRasters(CRasterBandList& list);
    void AddBlankRows(std::uint32_t count);
    void EndOfPage();
    void ReleasePage();

    // Releases what the previous sweep held and makes the next sweep's
    // record; false when no sweep is ready.
    bool NextSweep();
    // The bands the current sweep reads, first band row first; rows no band
    // holds are empty bands the list owns.
    const CRasterBandList& CollectBands();

    const PageRecord& GetPageRecord() const { return pageRecord_; }
    SweepRecord& GetSweepRecord() { return record_; }
    std::uint32_t GetSweepWidth() const { return 0; }
    std::uint32_t GetNozzleRows() const { return 0; }

    // Rows received in this page (bands and blank rows), and of them the rows
    // that came as bands.
    std::uint32_t RowCounter() const { return rowCounter_; }
    std::uint32_t BandRows() const { return bandRows_; }
    bool PageOpen() const { return pageOpen_; }
    const CRasterBandIndex& BandIndex() const { return bandIndex_; }
    // The printer model and the job writer's mode the page set-up works from.
    int Model() const { return model_; }
    int Mode() const { return mode_; }

private:
    void ReleasePreviousSweep();
    void FillPageFields(const SweepInfo& info);
    void FillPen(const ::SweepPen& pen, std::int32_t position);
    std::uint8_t Direction(std::uint32_t kind);
    std::int32_t BandRow(std::int32_t row, int plane) const;
    std::int32_t RowRatio() const;

    int model_;
    int mode_;
    int slots_;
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
