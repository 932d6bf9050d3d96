/*
 * Takes a page's raster bands in and gives its printer sweeps out, one at a time. SetupPage builds
 * the configuration and the cutter, or StartSweeps hands in a page and a supply that delivers
 * ready sweeps instead. AddRasters and AddBlankRows feed the cutter and the band index under one
 * running row counter. NextSweep releases the sweep before, fetches the next and fills record_
 * from it; CollectBands then gathers the bands that record_ covers. ReleasePage ends the page,
 * while the mask cache, page counter and last direction carry over to the next page until StartJob
 * resets them.
 */
#include "zemvi_encap/swath_mgr/CSwathManager.h"

#include <algorithm>

#include "zemvi_encap/CSweepMasker.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubermcache.h"

namespace {

constexpr std::uint32_t kInvalidData = 13;
constexpr std::uint32_t kAlternatingMedia = 0;
constexpr std::int32_t kAlternatingQuality = -2;

// Rounds down for negative a, where plain division rounds towards zero: FloorDiv(-1, 4) is -1, not
// 0. It needs b above zero.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

CSwathManager::CSwathManager(int model, int mode, int slots, const EngineProfile* engine)
    : model_(model),
      mode_(mode),
      slots_(slots),
      engine_(engine),
      rules_(engine != nullptr && engine->pageSetup != nullptr ? *engine->pageSetup : DefaultPageSetupRules()) {
    // The job kind is the second byte of the mode word: 0x0312 gives 3.
    jobKind_ = static_cast<std::uint16_t>((static_cast<std::uint32_t>(mode) >> 8) & 0xFF);
    // -1 marks a plane of which no row has been used yet, as row 0 is a real row.
    planeRowsUsed_.fill(-1);
    SetupDatFiles();
    maskCache_ = std::make_unique<CUberMaskCache>();
}

CSwathManager::~CSwathManager() { ReleasePage(); }

void CSwathManager::SetupDatFiles() {
    if (engine_ != nullptr) datFiles_ = DatFileSet::ForModel(*engine_, model_);
}

// The model number is an index into the database's table. A missing database or an index out of
// range gives null, which SetupEngine turns into an exception and GetSweepWidth into 0. The
// pointer refers into the table and is not owned by the caller.
const ModelRecord* CSwathManager::ModelRecordOf() const {
    const DatabaseProfile* db = datFiles_.Database();
    if (db == nullptr || model_ < 0 || static_cast<std::size_t>(model_) >= db->modelTable.size()) return nullptr;
    return &db->modelTable[static_cast<std::size_t>(model_)];
}

void CSwathManager::SetDeadNozzleTables(std::span<const DeadNozzleTable* const> tables) {
    // Copies the pointers, not the tables, so the tables must stay alive for the pages set up
    // after this call.
    deadNozzleTables_.assign(tables.begin(), tables.end());
}

void CSwathManager::StartJob() {
    // The cutters StartCutter makes share this cache, so masks stay from page to page and are
    // dropped here between jobs.
    maskCache_->Clear();
    pageCounter_ = 0;
    lastDirection_ = 1;
}

void CSwathManager::SetupPage(const PageSetup& setup) {
    // A page still open is released first, so its cutter and bands cannot mix with the new page's.
    if (pageOpen_) ReleasePage();
    pageRecord_ = PageRecord{};
    rowCounter_ = 0;
    bandRows_ = 0;
    // Without an engine, page or format no cutter is built and page_ stays empty; sweeps then need
    // a StartSweeps call.
    if (engine_ != nullptr && setup.page != nullptr && setup.format != nullptr) {
        try {
            SetupEngine(setup);
        } catch (...) {
            // A set-up that fails midway may already have a configuration or cutter. Both are
            // dropped before the exception goes on, and pageOpen_ stays false.
            ReleasePage();
            throw;
        }
    }
    pageOpen_ = true;
}

void CSwathManager::SetupEngine(const PageSetup& setup) {
    const PageInfo& info = *setup.page;
    const std::array<std::uint32_t, 6>& w = setup.options.words;
    // Set before the model record and the configuration are read from the same dat files.
    datFiles_.SetAlternateDatabaseOption(static_cast<std::int32_t>(w[0]));
    if (jobKind_ >= 5) jobKind_ = 0;

    SweepPage page;
    const bool alternating = setup.mediaCode == kAlternatingMedia && setup.qualityCode == kAlternatingQuality;
    // The first page of a job, and one that does not alternate, starts with 1. The second page
    // keeps the direction the last sweep left, and later alternating pages flip it. The counter
    // runs over all pages set up, alternating or not.
    if (!alternating || pageCounter_ == 0) {
        lastDirection_ = 1;
    } else if (pageCounter_ >= 2) {
        lastDirection_ = lastDirection_ != 0 ? 0 : 1;
    }
    ++pageCounter_;
    page.alternatingMedia = alternating;
    page.oneDirection = rules_.OneDirection(setup, info);

    const ModelRecord* model = ModelRecordOf();
    if (model == nullptr) throw CZeltException(kInvalidData);
    std::unique_ptr<PageRecord> moduleRecord;
    // Rules that make their own engine deliver configuration, cutter and vertical origin together,
    // and perhaps a page record; for the others StartCutter does the work. Either way config_ and
    // cutter_ are set when this block ends.
    if (rules_.MakesOwnEngine()) {
        const ModeWordParts parts = SplitModeWord(static_cast<std::uint32_t>(mode_));
        ModulePageEngine engine = rules_.MakeEngine(setup, datFiles_, parts.variant, jobKind_);
        config_ = std::move(engine.config);
        cutter_ = std::move(engine.cutter);
        if (!config_ || !cutter_ || !cutter_->HasMachine()) throw CZeltException(kInvalidData);
        page.verticalOrigin = engine.verticalOrigin;
        moduleRecord = std::move(engine.pageRecord);
    } else {
        StartCutter(setup, *model, page);
    }

    page.mediaSpeed = rules_.DefaultMediaSpeed();
    cutter_->GetMediaSpeedRecord(page.mediaSpeed);
    cutter_->GetMediaDryTimeRecord(page.mediaDryTime);
    rules_.FillPageRecord(pageRecord_, page.mediaSpeed, page.mediaDryTime);
    // A page record from the module replaces the one filled just above, so this has to come after
    // FillPageRecord.
    if (moduleRecord) pageRecord_ = *moduleRecord;

    page.format = *setup.format;
    const RasterStoreInfo* storeInfo = nullptr;
    const SwathRasterFormat* format = rules_.SelectRasterFormat(*cutter_, page.format, storeInfo);
    if (format == nullptr || storeInfo == nullptr) throw CZeltException(kInvalidData);
    // The cutter's fallback format was built for another raster layout: a
    // page printed with it comes out at the wrong scale.
    if (!cutter_->KeyMatched()) throw CZeltException(kInvalidData);
    // AddRasters needs this map to put its plane flags in the order of the raster store.
    planeMap_ = format->planeMap;

    // A bare pointer: config_ keeps the ownership, so the page's configuration is valid until
    // ReleasePage.
    page.config = config_.get();
    for (int plane = 0; plane < kPlanes; ++plane) {
        page.planeBaseRows[static_cast<std::size_t>(plane)] = cutter_->GetPlaneOffset(plane);
    }
    page.modelPlaneOffsets = model->planeOffsets;
    // Starts at 1 so that a store without divisions still gives a usable divisor.
    page.largestDivision = 1;
    for (int i = 0; i < storeInfo->GetCount(); ++i) {
        page.largestDivision = std::max(page.largestDivision, storeInfo->GetDivisions(i));
    }
    int rows = 0;
    int columns = 0;
    cutter_->GetDivisionOrderTable(rows, columns, page.divisionOrder);
    page.divisionOrderRows = static_cast<std::uint32_t>(rows);
    page.divisionOrderColumns = static_cast<std::uint32_t>(columns);
    const CMediaSpeedDescriptor::SpeedTable table = cutter_->GetMediaSpeedTable();
    page.speedTable = table.entries.Bytes();
    page.speedTableCount = table.count;
    page.speedTableChoice = w[5] != 0 ? 1 : 2;
    page.startDirection = lastDirection_;
    page.alternateDatabaseFlag = datFiles_.AlternateDatabaseFlag();
    // Stored last, once all fields are filled; a throw above leaves page_ unset.
    page_ = page;
}

// The shared page set-up up to the started cutter: configuration, installed
// planes, job parameters, cutter, vertical origin and advance counters.
void CSwathManager::StartCutter(const PageSetup& setup, const ModelRecord& model, SweepPage& page) {
    const PageInfo& info = *setup.page;
    config_ = std::make_unique<CPrintModeConfig>("sorvalen.cfg", &datFiles_);
    if (!config_->HasFeatures()) throw CZeltException(kInvalidData);
    const std::array<std::int32_t, kPlanes> penOffsets = rules_.InstallPlanes(*config_, setup);
    config_->SetNozzleReplacementOff(0);
    config_->SetDeadNozzleTables(deadNozzleTables_.empty() ? 1 : 0, deadNozzleTables_);

    const std::int32_t native = config_->GetNativeVerticalResolution();
    // Units of 1/7200 inch per native row: 600 rows per inch give 12. A resolution of zero or
    // above 7200 gives 0 and is refused, since the job parameters and advance counters are worked
    // out from this value.
    const std::int32_t perNative = native > 0 ? 7200 / native : 0;
    if (perNative <= 0) throw CZeltException(kInvalidData);

    SwathCutterInputs inputs;
    const ModeWordParts parts = SplitModeWord(static_cast<std::uint32_t>(mode_));
    inputs.variant = parts.variant;
    inputs.media = setup.mediaCode;
    inputs.quality = CPageSetupRules::PrintModeQuality(setup.qualityCode);
    inputs.jobKind = jobKind_;
    inputs.jobValue = 0;
    inputs.geometry = {info.horizontalResolution, info.verticalResolution, info.pageHeight, info.pageWidth,
                       info.leftEdge,             info.rightEdge,          info.topEdge,    info.bottomEdge};
    inputs.planeOffsets = penOffsets;
    rules_.SetJobParams(inputs.jobParams, setup, info, model, perNative);
    // Set after SetJobParams, so the shared cache stands whatever the rules wrote. The cutter gets
    // a bare pointer; the cache stays owned here.
    inputs.jobParams.maskCache = maskCache_.get();
    cutter_ = std::make_unique<CSwathCutter>(inputs, config_.get(), *engine_);
    if (!cutter_->HasMachine()) throw CZeltException(kInvalidData);

    page.verticalOrigin =
        info.edgeFlag == 1
            ? static_cast<std::int32_t>(info.verticalExtent22 * -1200 / std::max<int>(info.verticalResolution, 1)) * 2
            : rules_.DefaultVerticalOrigin();
    cutter_->SetPlaneAdvanceCounters(rules_.AdvanceCounters(*config_, model, perNative));
    cutter_->Restart();

}

// Columns of the carriage's travel at the finest installed plane resolution, plus room for the
// largest plane offset, which is scaled from 1/300 inch. With a carriage length of 72000, 600 per
// inch and an offset of 20 this is 72000 / 12 + 2 * 20 = 6040. It returns 0 before the page is set
// up, with no plane installed, or above 7200 per inch.
std::uint32_t CSwathManager::GetSweepWidth() const {
    const ModelRecord* model = ModelRecordOf();
    if (config_ == nullptr || model == nullptr) return 0;
    std::uint32_t r = 0;
    for (int plane = 0; plane < kPlanes; ++plane) {
        if (config_->IsPlaneInstalled(plane)) r = std::max<std::uint32_t>(r, config_->GetPlaneResolution(plane));
    }
    const std::uint32_t v = *std::max_element(model->planeOffsets.begin(), model->planeOffsets.end());
    if (r == 0 || 7200 / r == 0) return 0;
    return model->carriageLength / (7200 / r) + (r / 300) * v;
}

// Adds pens times nozzles over the installed planes: one pen of 1200 and three of 400 give 2400.
std::uint32_t CSwathManager::GetNozzleRows() const {
    if (config_ == nullptr) return 0;
    std::uint32_t rows = 0;
    for (int plane = 0; plane < kPlanes; ++plane) {
        if (!config_->IsPlaneInstalled(plane)) continue;
        rows += static_cast<std::uint32_t>(config_->GetPlanePenCount(plane)) * config_->GetPlaneNozzleCount(plane);
    }
    return rows;
}

// A supply given here takes the cutter's place as the source of sweeps; null leaves the cutter in
// charge. The supply is not owned and must live until the page is released. The page's start
// direction is what the first alternating sweep turns from.
void CSwathManager::StartSweeps(const SweepPage& page, CSweepSupply* supply) {
    page_ = page;
    supply_ = supply;
    lastDirection_ = page.startDirection;
}

void CSwathManager::AddRasters(CRasterBandList& list) {
    // Read before TakeBands moves the bands out of the list.
    const auto count = static_cast<std::uint32_t>(list.Count());
    std::vector<std::unique_ptr<CRasterBand>> bands = list.TakeBands();
    bandRows_ += count;
    for (std::unique_ptr<CRasterBand>& band : bands) {
        std::array<bool, kPlanes> flags{};
        if (page_ && page_->config != nullptr) {
            for (int id = 0; id < slots_; ++id) {
                if (!band->PlaneHasData(id)) continue;
                const std::uint8_t plane = page_->config->GetPlaneOfPen(static_cast<std::uint32_t>(PenIdToSlot(
                    static_cast<std::uint32_t>(id))));
                if (plane >= kPlanes) continue;
                flags[plane] = true;
                // Kept for the whole page, unlike flags, which starts afresh for each band:
                // ReleasePreviousSweep waits for the planes marked here.
                planePresent_[plane] = true;
            }
        }
        if (cutter_) {
            // The store takes one value per plane-map place.
            std::array<std::uint16_t, kPlanes> values{};
            // Turns flags by plane into values by map place: with a map starting 2, 0 the first
            // value is that of plane 2. An entry that is no plane ends the map.
            for (std::size_t i = 0; i < planeMap_.size() && i < values.size(); ++i) {
                const std::uint8_t plane = planeMap_[i];
                if (plane >= kPlanes) break;
                values[i] = flags[plane] ? 1 : 0;
            }
            // The cutter must see the band before the line below moves it into the index, which
            // leaves this pointer empty.
            cutter_->AddRaster(band.get(), values);
        }
        // Only a page with sweeps reads its bands back.
        if (supply_ != nullptr || cutter_) bandIndex_.Add(std::move(band), static_cast<std::int32_t>(rowCounter_));
        ++rowCounter_;
    }
}

void CSwathManager::AddBlankRows(std::uint32_t count) {
    // The cutter takes a signed count, so larger ones are cut to INT32_MAX. The row counter still
    // moves by the full count and leaves a gap in the band index, which CollectBands fills with
    // empty bands.
    if (cutter_) cutter_->SkipBlankRasters(static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX)));
    rowCounter_ += count;
}

void CSwathManager::EndOfPage() {
    if (cutter_) cutter_->SetEndOfPage();
}

// True when a page cut here still has data in the store or a band whose ink was not all fired,
// looking over the whole index. A page with a supply gives false.
bool CSwathManager::PageLeftData() const {
    return supply_ == nullptr && cutter_ && (cutter_->HasUnprintedData() || !bandIndex_.FiredWhole(INT32_MIN, INT32_MAX));
}

// The sweep goes before the cutter whose store it was cut from, the cutter
// before the configuration it reads.
void CSwathManager::ReleasePage() {
    previous_.reset();
    collected_.reset();
    bandIndex_.Clear();
    cutter_.reset();
    config_.reset();
    planeMap_.clear();
    page_.reset();
    // The supply is forgotten, not deleted; the next page that uses one needs its own StartSweeps.
    supply_ = nullptr;
    releasedRows_ = 0;
    planeRowsUsed_.fill(-1);
    planePresent_.fill(false);
    sweepCounter_ = 0;
    rowCounter_ = 0;
    bandRows_ = 0;
    pageOpen_ = false;
}

// Native rows per band row: 1200 native rows over a page of 300 give 4. The answer 0 means that no
// page, configuration or resolution is known, and callers must test for it before dividing.
std::int32_t CSwathManager::RowRatio() const {
    if (!page_ || page_->config == nullptr) return 0;
    const std::uint32_t minY = page_->format.GetMinYResolution();
    return minY != 0 ? static_cast<std::int32_t>(page_->config->GetNativeVerticalResolution() / minY) : 0;
}

// The band index counter of a page location of the plane.  Rows above the
// store's first row come out negative: no band holds them.
std::int32_t CSwathManager::BandRow(std::int32_t row, int plane) const {
    const std::int32_t ratio = RowRatio();
    if (ratio <= 0 || plane < 0 || plane >= kPlanes) return 0;
    // With a ratio of 4 and a base row of 100, row 110 is band 2 and row 99 is band -1. Plain
    // division would put row 99 into band 0.
    return FloorDiv(row - page_->planeBaseRows[static_cast<std::size_t>(plane)], ratio);
}

// Where a page location of the plane lies among the rows its band holds of a
// plane of `planeRows` rows per inch (a band holds more than one where the
// plane's rows are finer than the page's).
std::int32_t CSwathManager::SubRow(std::int32_t row, int plane, std::int32_t planeRows) const {
    const std::int32_t ratio = RowRatio();
    if (ratio <= 0 || plane < 0 || plane >= kPlanes || planeRows <= 0) return 0;
    const std::int32_t perRow = page_->config->GetNativeVerticalResolution() / planeRows;
    if (perRow <= 0) return 0;
    // Rows past the start of the band, from 0 to ratio - 1. With 1200 native rows, a ratio of 4
    // and a plane of 600 rows, 11 rows past the base lie in band 2 with 3 left over, and 3 / 2
    // gives sub-row 1.
    const std::int32_t into = row - page_->planeBaseRows[static_cast<std::size_t>(plane)] - BandRow(row, plane) * ratio;
    return into / perRow;
}

// Whether a page location of the plane is one of the rows it holds at
// `planeRows` rows per inch (none known: nothing to hold it against).
bool CSwathManager::OnPlaneRows(std::int32_t row, int plane, std::int32_t planeRows) const {
    if (plane < 0 || plane >= kPlanes || planeRows <= 0) return true;
    const std::int32_t perRow = page_->config->GetNativeVerticalResolution() / planeRows;
    if (perRow <= 0) return true;
    const std::int32_t into = row - page_->planeBaseRows[static_cast<std::size_t>(plane)];
    // The remainder must be zero: with 2 native rows per plane row, 10 lies on a row and 11
    // between two.
    return into - FloorDiv(into, perRow) * perRow == 0;
}

void CSwathManager::ReleasePreviousSweep() {
    if (!previous_) return;
    for (const LineRange& range : previous_->GetRanges()) {
        if (range.GetCount() == 0) continue;
        // Lines go back to the source that cut them: the supply if there is one, else the cutter.
        if (supply_ != nullptr) {
            supply_->FreeLines(range.plane, range);
        } else if (cutter_) {
            cutter_->FreeLines(range.plane, range);
        }
        if (range.plane >= kPlanes) continue;
        const std::int32_t used = range.last - page_->planeBaseRows[range.plane];
        // Keeps the furthest row reached, counted from the plane's base, because a later sweep may
        // end higher up the page.
        planeRowsUsed_[range.plane] = std::max(planeRowsUsed_[range.plane], used);
    }
    // Bands leave once every plane with data is past them.
    bool anyPlane = false;
    std::int32_t m = INT32_MAX;
    for (int p = 0; p < kPlanes; ++p) {
        if (!planePresent_[static_cast<std::size_t>(p)]) continue;
        anyPlane = true;
        // The slowest plane decides: with one plane at 400 and another at 250, rows are done up to
        // 250. A marked plane not swept yet holds -1, and the test below then keeps all bands.
        m = std::min(m, planeRowsUsed_[static_cast<std::size_t>(p)]);
    }
    const std::int32_t ratio = RowRatio();
    if (anyPlane && m >= 0 && ratio > 0) {
        // A row whose passes are all done with ink its masks never fired
        // would be lost from a page reported printed.
        if (!bandIndex_.FiredWhole(releasedRows_ / ratio, m / ratio)) {
            // Dropped before the throw, so a later call does not free the same lines twice.
            previous_.reset();
            throw CZeltException(kInvalidData);
        }
        bandIndex_.RemoveRange(releasedRows_ / ratio, m / ratio);
        releasedRows_ = m;
    }
    bandIndex_.TrimEmptyHead();
    previous_.reset();
}

// Makes the next sweep current and returns false when there is none or nothing to cut from. The
// sweep before is released first and its bands may leave the index, so the caller must be done
// with them before calling again.
bool CSwathManager::NextSweep() {
    ReleasePreviousSweep();
    if ((supply_ == nullptr && !cutter_) || !page_ || page_->config == nullptr || RowRatio() <= 0) return false;
    std::unique_ptr<CSweep> sweep = supply_ != nullptr ? supply_->GetNextSweep() : cutter_->GetNextSweep();
    // Tested before the empty sweep, so that a page the cutter gave up on throws instead of
    // looking finished. The cutter exists here, because the check above returned if there was
    // neither supply nor cutter.
    if (supply_ == nullptr && cutter_->IsUnprintable()) throw CZeltException(kInvalidData);
    if (!sweep) return false;
    // Stored before the record is filled, as FillPageFields asks previous_ about nearby data.
    previous_ = std::move(sweep);
    SweepInfo info;
    previous_->GetInfo(info);
    record_ = SweepRecord{};
    // Comes before the pens: FillPen picks the half of the mask block by the direction set here.
    FillPageFields(info);
    for (std::uint32_t i = 0; i < info.penCount && i < info.pens.size(); ++i) {
        if (info.pens[i] != nullptr) FillPen(*info.pens[i], info.position);
    }
    ++sweepCounter_;
    return true;
}

// Kind 1 gives 1, kind 2 gives 0, 3 and 5 turn the last direction, 4 repeats it, and others give
// 0. The result is remembered, so it must be called once per sweep: after a 1, kinds 3, 3, 4 give
// 0, 1, 1.
std::uint8_t CSwathManager::Direction(std::uint32_t kind) {
    std::uint8_t direction = 0;
    switch (kind) {
        case 1: direction = 1; break;
        case 2: direction = 0; break;
        case 3:
        case 5: direction = lastDirection_ != 0 ? 0 : 1; break;
        case 4: direction = lastDirection_; break;
        default: direction = 0; break;
    }
    lastDirection_ = direction;
    return direction;
}

void CSwathManager::FillPageFields(const SweepInfo& info) {
    const SweepPage& page = *page_;
    const CPrintModeConfig& config = *page.config;
    const std::int32_t perRow = 2400 / std::max<std::int32_t>(config.GetNativeVerticalResolution(), 1);
    // Native rows turned into 1/2400 inch from the page's origin. With 1200 native rows, position
    // 500, nozzle offset 100 and origin -240 this is -240 + 2 * 400 = 560.
    record_.verticalPosition = page.verticalOrigin + perRow * (info.position - config.GetPlaneNozzleOffset(0));

    // Later choices win: the sweep's own kind, then the one-direction rule, then a nonzero
    // direction word in the media record where the rules read one.
    std::uint32_t kind = info.direction;
    if (page.oneDirection) kind = rules_.OneDirectionKind();
    const MediaSpeedBytes media = rules_.MediaBytes();
    if (media.directionWord && page.mediaSpeed.U32(0) != 0) kind = page.mediaSpeed.U32(0);
    record_.direction = Direction(kind);

    record_.carriageSpeed = static_cast<std::uint8_t>(info.carriageSpeed);
    record_.returnSpeed = static_cast<std::uint8_t>(info.returnSpeed != 0 ? info.returnSpeed : info.carriageSpeed);
    record_.mediaByte52 = page.mediaSpeed.U8(media.byte52);
    record_.mediaByte56 = page.mediaSpeed.U8(media.byte56);
    record_.nearbyData = 1;
    // The sweep is searched for nearby data only if the media's test byte is zero and the page
    // does not alternate; previous_ is already the current sweep here.
    if (page.mediaSpeed.U8(media.nearbyTest) == 0) {
        record_.nearbyData =
            page.alternatingMedia ? 0 : previous_->HasNearbyData(static_cast<std::int32_t>(page.mediaSpeed.U32(8)));
    }
    record_.dryTime = page.mediaDryTime.U8(0);
    record_.nativeHorizontalResolution = config.GetNativeHorizontalResolution();
    record_.inkFluxWindow = static_cast<std::int32_t>(page.mediaSpeed.U32(104));
    record_.speedTableChoice = page.speedTableChoice;
    record_.speedTable = page.speedTable;
    record_.speedTableCount = page.speedTableCount;
}

void CSwathManager::FillPen(const ::SweepPen& pen, std::int32_t position) {
    const SweepPage& page = *page_;
    const CPrintModeConfig& config = *page.config;
    const int slot = PenIdToSlot(pen.penId);
    if (slot >= slots_) return;
    const auto s = static_cast<std::size_t>(slot);
    const int plane = config.GetPlaneOfPen(pen.penId);
    if (plane >= kPlanes) {
        ZASSERT(false, 0, "sweep pen on no print plane");
        return;
    }
    // Marked after both checks, so CollectBands skips pens outside the slots or on no plane.
    record_.penPresent[s] = 1;
    record_.penHorizontalResolution[s] = static_cast<std::uint16_t>(pen.firingResolution);
    const std::uint16_t npi = config.GetPlaneNpi(plane);
    record_.nozzlesPerInch[s] = npi;
    switch (config.GetPlanePenPartitions(plane)) {
        case 1: record_.effectiveNozzlePitch[s] = npi; break;
        // In a plane of two partitions, a pen firing one of them has half the pitch: 600 becomes
        // 300. Other partition counts leave the field at zero, as NextSweep cleared it.
        case 2:
            record_.effectiveNozzlePitch[s] =
                pen.partitions == 1 || pen.partitions == 2 ? static_cast<std::uint16_t>(npi / 2) : npi;
            break;
        default: break;
    }
    record_.firstNozzle[s] = static_cast<std::uint16_t>(pen.firstNozzle);
    record_.lastNozzle[s] = static_cast<std::uint16_t>(pen.lastNozzle);
    record_.firstBandRow[s] = BandRow(pen.range.first, plane);
    record_.lastBandRow[s] = BandRow(pen.range.last, plane);
    record_.firstSubRow[s] = SubRow(pen.range.first, plane, page.format.GetPlaneYResolution(slot));

    // A plane mask goes before a pen mask record; a pen with neither takes its resolutions from
    // the page format.
    if (pen.planeMask != nullptr) {
        FillPlaneMask(*pen.planeMask, s);
    } else if (pen.maskRecord != nullptr) {
        const PenMaskRecord& mask = *pen.maskRecord;
        record_.maskSet[s] = mask.maskSet;
        record_.maskFirstRow[s] = static_cast<std::int32_t>(mask.firstNozzleRow);
        record_.dataHorizontalResolution[s] = mask.dataHorizontalResolution;
        record_.dataVerticalResolution[s] = mask.dataVerticalResolution;
        record_.subSweeps[s] = static_cast<std::uint8_t>(mask.subSweeps);
        record_.bitsPerDot[s] = static_cast<std::uint8_t>(mask.bitsPerDot);
        record_.twoMask[s] = mask.valuesPresent;
        record_.maskWordG[s] = static_cast<std::int32_t>(mask.valueA);
        record_.maskParameter[s] = static_cast<std::int32_t>(mask.valueB);
        record_.maskWordC[s] = mask.lastValue;
        record_.maskWordD[s] = mask.maskWordD;
        record_.maskBlockPresent[s] = mask.bitsPerDot != 1 ? 1 : 0;
        if (record_.maskBlockPresent[s] != 0 && mask.subSweeps != 0) {
            const std::uint32_t ssc = mask.subSweeps;
            record_.maskColumns[s] = static_cast<std::uint16_t>(mask.maskColumns);
            record_.subSweepRows[s] = static_cast<std::uint16_t>(mask.maskRows / ssc);
            record_.maskBlock[s] = record_.direction == 0 ? mask.firstHalf[0] : mask.secondHalf[0];
            const std::uint32_t bits = (mask.maskRows / ssc) * mask.bitsPerLevelB * mask.maskColumns;
            // Each sub-sweep is rounded up to bytes, then to four-byte words. With 64 mask rows, 4
            // sub-sweeps, 1 bit and 9 columns, 16 * 9 = 144 bits are 18 bytes, padded to 20, and
            // the block takes 80.
            record_.maskBlockLength[s] = static_cast<std::int32_t>(((bits + 7) / 8 + 3) / 4 * 4 * ssc);
            // The block goes into the sweep's header as it lies: a mask whose
            // geometry asks for more than its packed block holds cannot print.
            const std::uint32_t from = record_.direction == 0 ? 0 : mask.blockSize / 2;
            if (static_cast<std::uint64_t>(record_.maskBlockLength[s]) + from > mask.blockSize) {
                throw CZeltException(kInvalidData);
            }
        }
    } else {
        // A pen without a mask prints its plane's rows as they are.
        record_.dataHorizontalResolution[s] = page.format.GetPlaneXResolution(slot);
        record_.dataVerticalResolution[s] = page.format.GetPlaneYResolution(slot);
        record_.subSweeps[s] = 1;
        record_.bitsPerDot[s] = 1;
    }

    // The printer fires the pen's first data row from its first nozzle: a
    // window that starts between the plane's rows (its nozzles all between
    // them) would send the row above, half a row off its place.
    if (!OnPlaneRows(pen.range.first, plane, record_.dataVerticalResolution[s])) throw CZeltException(kInvalidData);

    std::int32_t division = std::max(pen.division, 0);
    const std::uint32_t rows = page.divisionOrderRows;
    const std::uint32_t columns = page.divisionOrderColumns;
    if (page.largestDivision > 1 && rows != 0 && columns != 0 && page.divisionOrder.size() >= rows * columns &&
        static_cast<std::uint32_t>(division) < columns) {
        // Adding rows before the second remainder keeps the index in range for a negative
        // position: -1 with 4 rows gives 3.
        const std::int32_t row = ((position % static_cast<std::int32_t>(rows)) + static_cast<std::int32_t>(rows)) %
                                 static_cast<std::int32_t>(rows);
        division = page.divisionOrder[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(division)];
    } else if (npi != 0) {
        const auto builtIn = rules_.BuiltInDivision(slot, page.format.GetPlaneYResolution(slot) / npi,
                                                    page.largestDivision, division, position);
        if (builtIn) division = *builtIn;
    }
    const std::uint32_t penX = record_.penHorizontalResolution[s];
    const std::uint32_t largest = std::max<std::uint32_t>(page.largestDivision, 1);
    if (penX != 0) {
        // The division's share of a pen dot in 1/4800 inch: division 1 of 2 at 600 per inch gives
        // 4800 / 1200 = 4. A pen resolution of zero leaves both fields at zero.
        record_.divisionOffset[s] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(division) * 4800 / (penX * largest));
        record_.rasterColumnsPerPenDot[s] = static_cast<std::uint16_t>(page.format.GetPlaneXResolution(slot) / penX);
    }
    record_.maskColumnOffset[s] =
        static_cast<std::uint16_t>(record_.rasterColumnsPerPenDot[s] * static_cast<std::uint32_t>(division) / largest);
    // Scales the plane offset from 1/300 inch to data columns: at 600 per inch an offset of 20
    // gives 40.
    record_.horizontalOffset[s] = static_cast<std::uint16_t>(record_.dataHorizontalResolution[s] / 300 *
                                                             page.modelPlaneOffsets[static_cast<std::size_t>(plane)]);
    if (slot == 0 && (page.alternateDatabaseFlag == 2 || config.GetPlaneNozzleOffset(plane) == 0)) {
        record_.firstPlane = 1;
    }
}

// A plane mask: a mask set (header, then one set of the mask's rows, three
// for two-level data) that must lie within its record; the data takes the
// mask's two resolutions.  A mask that does not fit leaves the pen without
// one, and the sweep's data is refused.
void CSwathManager::FillPlaneMask(const PlaneMaskRecord& mask, std::size_t s) {
    record_.maskFirstRow[s] = static_cast<std::int32_t>(mask.reserved);
    record_.dataHorizontalResolution[s] = mask.maskResolution;
    record_.dataVerticalResolution[s] = mask.secondMaskResolution;
    record_.subSweeps[s] = 1;
    record_.bitsPerDot[s] = 1;
    // The size is tested before the header is read, which also keeps the subtraction for room from
    // wrapping below zero.
    if (mask.maskData == nullptr || mask.maskDataSize < MaskSetView::kHeaderBytes) return;
    const MaskSetView set = MaskSetView::Of(mask.maskData);
    const std::size_t setBytes = static_cast<std::size_t>(set.rows) * set.bytesPerRow;
    const std::size_t room = mask.maskDataSize - MaskSetView::kHeaderBytes;
    if (!set.Usable() || set.rows != mask.maskHeight || set.bytesPerRow > UINT16_MAX || set.rows > UINT16_MAX ||
        setBytes > room) {
        ZASSERT(false, 0, "plane mask does not fit its record");
        return;
    }
    record_.maskSet[s] = set.data;
    // Holds bytes per row here, while FillPen stores the mask record's column count in the same
    // field.
    record_.maskColumns[s] = static_cast<std::uint16_t>(set.bytesPerRow);
    record_.subSweepRows[s] = static_cast<std::uint16_t>(set.rows);
    // The length is all the room after the header, not one set's bytes, so further sets in the
    // record are included.
    record_.maskBlockLength[s] = static_cast<std::int32_t>(std::min<std::size_t>(room, INT32_MAX));
}

// Gathers one band for each counter from the first to the last row of the present pens, so list
// position i stands for counter from + i. The list is rebuilt on each call, and the reference
// holds until the next call or ReleasePage.
const CRasterBandList& CSwathManager::CollectBands() {
    collected_ = std::make_unique<CRasterBandList>();
    // Starts above any expected row, so with no pen present from exceeds to and the list stays
    // empty.
    std::int32_t from = 1000000;
    std::int32_t to = 0;
    for (int i = 0; i < slots_; ++i) {
        if (record_.penPresent[static_cast<std::size_t>(i)] == 0) continue;
        from = std::min(from, record_.firstBandRow[static_cast<std::size_t>(i)]);
        to = std::max(to, record_.lastBandRow[static_cast<std::size_t>(i)]);
    }
    // Rows past the last band are cut off instead of being filled with empty bands.
    to = std::min(to, bandIndex_.LargestCounter());
    if (!page_) return *collected_;
    const RasterFormat& format = page_->format;
    // Bytes for ten inches at one bit per dot: 600 per inch gives 750.
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(format.GetMinXResolution()) * 10 / 8;
    for (std::int32_t counter = from; counter <= to; ++counter) {
        if (const CRasterBand* band = bandIndex_.GetAt(counter)) {
            collected_->AppendView(*band);
            continue;
        }
        // Stands in for blank rows and for negative counters above the page, so the bands after it
        // keep their place in the list.
        collected_->Append(CRasterBand::MakeEmpty(format, rowBytes));
    }
    return *collected_;
}
