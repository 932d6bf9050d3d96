/*
 * Drives the cutting of a page into sweeps. The constructor finds the print mode and builds its
 * state machine; SelectRasterFormat then sets up the raster store and picks the start node. After
 * that, rasters go into the store and GetNextSweep steps the machine until it gives a sweep, waits
 * for rows or ends. The machine's nodes call back into the cutter and the store while they are
 * stepped, so both are shared state. Until a format is selected there is no current node and no
 * sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/machnode.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/prtdata.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

// The pen set is always probed.
constexpr int kProbePenSet = 5;

// The getter is a template argument, so one helper serves each resource name. Callers pass data()
// of the returned temporary, which is valid only until the end of the statement that builds the
// descriptor.
template <void (CPrintModeConfig::*Get)(char (&)[CPrintModeConfig::kResourceNameLength]) const>
std::array<char, CPrintModeConfig::kResourceNameLength> NameOf(const CPrintModeConfig& config) {
    char name[CPrintModeConfig::kResourceNameLength] = {};
    (config.*Get)(name);
    std::array<char, CPrintModeConfig::kResourceNameLength> out{};
    std::copy(std::begin(name), std::end(name), out.begin());
    // Ends the name even if the getter filled the whole buffer.
    out.back() = '\0';
    return out;
}

}  // namespace

CSwathCutter::CSwathCutter(const SwathCutterInputs& inputs, CPrintModeConfig* config, const EngineProfile& profile)
    : config_(config), profile_(profile), geometry_(inputs.geometry) {
    // The store and factory are made even without a config, because later methods such as
    // AddRaster and SetPass rely on them being there.
    store_ = std::make_unique<CRasterInputStore>(config_, profile);
    store_->SetPageGeometry(std::span<const std::int32_t, 8>(geometry_));
    factory_ = std::make_unique<CPrintModeFactory>(config_, inputs.services);
    if (config_ != nullptr) {
        // The cutter goes on whatever the search finds; a mode that is not
        // there builds no machine.
        config_->FindDatResource(inputs.variant, inputs.media, inputs.quality, inputs.jobKind, kProbePenSet);
        if (profile.readsQuo) {
            quo_ = std::make_unique<CQuoDescriptor>(NameOf<&CPrintModeConfig::GetQuoName>(*config_).data(),
                                                    config_->GetDatFileSet());
        }
        mediaSpeed_ = std::make_unique<CMediaSpeedDescriptor>(NameOf<&CPrintModeConfig::GetMediaSpeedName>(*config_).data(), config_->GetDatFileSet());
        // The test for a print mode comes first, so no builder runs without one. A profile may
        // bring its own builder. Either one receives this cutter before construction is finished;
        // the plane offsets are assigned only afterwards.
        machineBuilt_ = config_->HasPrintMode() &&
                        (profile.printData != nullptr
                             ? profile.printData(*factory_, *config_, *this, inputs)
                             : BuildPrintData(*factory_, *config_, *this, inputs.jobParams, inputs.jobValue));
    }
    store_->SetEndOfPage(0);
    store_->SetPosition(0);
    planeOffsets_ = inputs.planeOffsets;
}

// The machine goes before the store its nodes read; the resource cursor of
// the page's print mode goes last.
CSwathCutter::~CSwathCutter() {
    current_ = nullptr;
    factory_.reset();
    store_.reset();
    storeInfo_.reset();
    formats_.clear();
    quo_.reset();
    mediaSpeed_.reset();
    if (config_ != nullptr && config_->GetDatFileSet() != nullptr) config_->GetDatFileSet()->FreeResourceCursor();
}

void CSwathCutter::AddRasterFormat(const RasterFormatKey& key, std::int32_t baseRes, std::int32_t value4,
                                   std::span<const std::uint8_t> planeMap, std::span<const StoreInfoEntry> storeInfo,
                                   CMachineNode* startNode, std::int32_t value3) {
    // The lower of the profile's limit and the fixed limit applies; a format past it is dropped.
    if (formats_.size() >= static_cast<std::size_t>(std::min(profile_.maxRasterFormats, kMaxFormats))) {
        ZASSERT(false, 0, "Maximum number of raster formats exceeded");
        return;
    }
    SwathRasterFormat format;
    format.baseRes = baseRes;
    format.planeMap.assign(planeMap.begin(), planeMap.end());
    format.storeInfo.assign(storeInfo.begin(), storeInfo.end());
    format.key = key;
    // Not owned; the node must stay alive as long as the format can be selected or restarted.
    format.startNode = startNode;
    format.value3 = value3;
    format.value4 = value4;
    formats_.push_back(std::move(format));
}

// Meant to run once, after the formats are added, since the selection is kept as a pointer into
// the format list. Returns null, with info null, when nothing can be selected.
const SwathRasterFormat* CSwathCutter::SelectRasterFormat(const RasterFormatKey& key, const RasterStoreInfo*& info) {
    ZASSERT(selected_ == nullptr, 0, "???");
    selected_ = nullptr;
    current_ = nullptr;
    info = nullptr;
    keyMatched_ = false;
    if (storeInfo_) {
        ZASSERT(false, 0, "Shouldn't get here?");
        storeInfo_.reset();
    }
    // With no format at all there is nothing to fall back to: no print mode.
    if (formats_.empty() || config_ == nullptr) return nullptr;
    const auto match = std::find_if(formats_.begin(), formats_.end(),
                                    [&](const SwathRasterFormat& format) { return format.key == key; });
    keyMatched_ = match != formats_.end();
    ZASSERT(keyMatched_, 0, "Raster format not compatible with media and quality settings");
    // An unknown key falls back to the first format added, and keyMatched_ remembers that this
    // happened.
    const SwathRasterFormat& format = keyMatched_ ? *match : formats_.front();

    // Rounding uses the caller's key even when the fallback format was taken.
    RoundPlaneOffsets(key);
    const std::uint16_t native = config_->GetNativeVerticalResolution();
    // The printable width is geometry value 3 less values 5 and 4: 5100, 75 and 75 give 4950.
    storeInfo_ = std::make_unique<RasterStoreInfo>(native, format.storeInfo, geometry_[3] - geometry_[5] - geometry_[4],
                                                   geometry_[0]);
    if (!store_->SetPlaneMap(static_cast<std::uint8_t>(format.planeMap.size()), format.planeMap.data(), format.baseRes,
                             native) ||
        !store_->Configure(storeInfo_.get())) {
        storeInfo_.reset();
        return nullptr;
    }
    // Set only after the store accepted the format, so a refusal leaves no current node and
    // GetNextSweep gives nothing.
    selected_ = &format;
    current_ = format.startNode;
    info = storeInfo_.get();
    return selected_;
}

// Each plane's offset moves toward zero to a whole number of its rows.
void CSwathCutter::RoundPlaneOffsets(const RasterFormatKey& key) {
    const std::int32_t native = config_->GetNativeVerticalResolution();
    for (std::size_t i = 0; i < planeOffsets_.size(); ++i) {
        // The key has three values per plane and the middle one is used here: planes 0, 1 and 2
        // read positions 1, 4 and 7.
        const std::int32_t r = key[3 * i + 1];
        if (r == 0) {
            planeOffsets_[i] = 0;
            continue;
        }
        const std::int32_t s = native / r;
        // A plane finer than the native resolution divides to 0; its offset is left alone, which
        // also avoids a remainder by zero.
        if (s <= 0) continue;
        const std::int32_t offset = planeOffsets_[i];
        const std::int32_t magnitude = offset < 0 ? -offset : offset;
        // Working on the magnitude makes both signs move toward zero. With native 600 and plane
        // 300 the step is 2, so -7 becomes 7, then 6, then -6.
        const std::int32_t rounded = magnitude - magnitude % s;
        planeOffsets_[i] = offset < 0 ? -rounded : rounded;
    }
    store_->SetPlaneOffsets(planeOffsets_);
}

// Returns to the selected format's start node. The format, plane offsets and sweep values are
// kept, and without a selection the current node is not touched.
void CSwathCutter::Restart() {
    store_->SetEndOfPage(0);
    if (selected_ != nullptr) current_ = selected_->startNode;
}

void CSwathCutter::AddRaster(const void* raster, std::span<const std::uint16_t> values) {
    store_->AddRaster(raster, values);
}

void CSwathCutter::SkipBlankRasters(std::int32_t rows) { store_->SkipBlankRasters(rows); }

void CSwathCutter::FreeLines(int plane, const LineRange& range) { store_->FreeLines(plane, range); }

void CSwathCutter::SetEndOfPage() { store_->SetEndOfPage(1); }

// Gives at most one sweep per call. A null result has two meanings: the machine waits for rows if
// a node is still current, or has ended if none is.
std::unique_ptr<CSweep> CSwathCutter::GetNextSweep() {
    if (current_ == nullptr) return nullptr;
    std::unique_ptr<CSweep> sweep;
    bool again = true;
    for (int calls = 0; again && current_ != nullptr; ++calls) {
        if (calls == kMaxStepsPerRequest) {
            // The machine keeps changing nodes without an answer: this
            // request ends with none, and the next one steps on from here.
            ZASSERT(false, 0, "Doh! - Recursion!");
            break;
        }
        // The node is passed by reference so that a step can replace it; setting it to null ends
        // the machine.
        StepResult result = current_->Step(*this, *store_, current_);
        again = result.IsAgain();
        // A result that carries a sweep never asks for another step, so the loop ends with it.
        if (result.HasSweep()) sweep = result.TakeSweep();
    }
    const bool pageEnd = store_->IsEndOfPage() != 0;
    // Before the page end the machine may wait but not finish; at the page end it must either give
    // a sweep or finish, and not both.
    ZASSERT(current_ != nullptr || pageEnd, 0, "Printing stopped too soon");
    ZASSERT(!(pageEnd && sweep == nullptr && current_ != nullptr), 0, "Sweep generator bailed too soon");
    ZASSERT(!(current_ == nullptr && sweep != nullptr), 0, "Don't think this should ever happen?");
    // Done after the steps, so passes the machine set on the way are already in place.
    if (sweep) factory_->AttachShingles(*sweep);
    return sweep;
}

bool CSwathCutter::IsUnprintable() const { return unprintable_ || (store_ && store_->DroppedUnprinted()); }

bool CSwathCutter::HasUnprintedData() const {
    if (IsUnprintable()) return true;
    int found = 0;
    const std::int32_t first = store_->GetFirstDataPgLocAny(found);
    // Data that starts beyond the last usable location does not count: a first row at 1200 with a
    // last usable location of 1199 gives false.
    return found != 0 && first <= store_->GetLastUsablePgLoc();
}

std::int32_t CSwathCutter::GetPlaneOffset(int plane) const {
    return plane >= 0 && plane < static_cast<int>(planeOffsets_.size()) ? planeOffsets_[static_cast<std::size_t>(plane)]
                                                                       : 0;
}

void CSwathCutter::SetPlaneAdvanceCounters(std::span<const std::int32_t, 6> counters) {
    store_->SetAdvanceCounters(counters);
}

void CSwathCutter::GetQuoBlock(QuoBlock& out) const {
    if (!profile_.readsQuo) return;
    const bool found = quo_ != nullptr && quo_->GetBlock(out);
    // Fires only when there is no descriptor; a descriptor that finds no block passes quietly.
    ZASSERT(found || quo_ != nullptr, 0, "doh, invalid ptr");
}

void CSwathCutter::GetMediaSpeedRecord(MediaSpeedRecord& out) const {
    ZASSERT(mediaSpeed_ != nullptr, 0, "doh, invalid ptr");
    // Without a descriptor, which is the case when there is no config, the caller's record is left
    // as it was.
    if (mediaSpeed_ != nullptr) mediaSpeed_->GetMediaSpeedRecord(out);
}

void CSwathCutter::GetMediaDryTimeRecord(MediaDryTimeRecord& out) const {
    ZASSERT(mediaSpeed_ != nullptr, 0, "doh, invalid ptr");
    if (mediaSpeed_ != nullptr) mediaSpeed_->GetMediaDryTimeRecord(out);
}

CMediaSpeedDescriptor::SpeedTable CSwathCutter::GetMediaSpeedTable() const {
    // Unlike the record getters, this treats a missing descriptor as an ordinary case and returns
    // an empty table.
    if (mediaSpeed_ == nullptr) return {DbView(), 0};
    return mediaSpeed_->GetMediaSpeedTable();
}

void CSwathCutter::SetDivisionOrderTable(int rows, int columns, std::span<const std::uint8_t> table) {
    if (table.empty() || rows <= 0 || columns <= 0) return;
    // Both factors are known to be positive here, so the casts cannot wrap. A shorter table is
    // ignored and a longer one is cut: 2 rows of 3 columns keep the first 6 of 8 bytes.
    const auto size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    if (table.size() < size) return;
    ZASSERT(divisionOrder_.empty(), 0, "Can only set once");
    divisionOrder_.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
    divisionRows_ = rows;
    divisionColumns_ = columns;
}

void CSwathCutter::GetDivisionOrderTable(int& rows, int& columns, std::span<const std::uint8_t>& table) const {
    rows = divisionRows_;
    columns = divisionColumns_;
    // A view of the cutter's own copy, valid until the table is set again or the cutter is
    // destroyed.
    table = divisionOrder_;
}

int CSwathCutter::GetPlaneShingleField(std::uint32_t selector) { return factory_->GetPlaneShingleField(selector); }

void CSwathCutter::GetSweepPair(std::int32_t& first, std::int32_t& second) const {
    first = sweepPair_[0];
    second = sweepPair_[1];
}

// The cutter keeps no copy of the pass; the same factory attaches the shingles to each sweep.
void CSwathCutter::SetPass(std::uint32_t selector, std::uint32_t pass) { factory_->SetPass(selector, pass); }
