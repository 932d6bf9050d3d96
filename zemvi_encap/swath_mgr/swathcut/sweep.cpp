/*
 * Turns a set of pens into one pass of the head and books its rows in the raster store. Create
 * checks the pens, then Build settles one window per plane and a division per pen and, with
 * marking on, counts the passes. Masks are attached afterwards; the sweep owns the records and its
 * pens only point at them. Merge joins several sweeps by moving their pens into a new one, built
 * with marking off, and handing it their windows.
 */
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

// The checks come before construction because the constructor dereferences the store and Build
// uses each pen and its plane without testing them again.
std::unique_ptr<CSweep> CSweep::Create(CSweepSource& cutter, const SweepMotion& motion, SweepPens pens,
                                       const CPrintModeConfig* config, std::span<const std::uint32_t> penIds,
                                       std::span<const std::uint8_t> planes, int markLines, std::int32_t overlap,
                                       std::int16_t flag, std::int32_t value4) {
    CRasterInputStore* store = cutter.GetStore();
    if (store == nullptr) {
        ZASSERT(false, 0, "Sweep needs the raster store");
        return nullptr;
    }
    // The smaller limit wins: a profile that allows 32 pens is still held to the 28 slots of
    // SweepInfo, so GetInfo cannot write past its array.
    const int limit = std::min(store->Profile().maxPens, SweepInfo::kMaxPens);
    if (static_cast<int>(pens.size()) > limit) {
        ZASSERT(false, 0, "Sweep contains more than the supported number of pens");
        return nullptr;
    }
    for (const auto& pen : pens) {
        if (pen == nullptr || store->GetLineTracker(pen->range.plane) == nullptr) {
            ZASSERT(false, 0, "Sweep pen must print one input plane");
            return nullptr;
        }
    }
    std::unique_ptr<CSweep> sweep(
        new CSweep(cutter, motion, std::move(pens), config, penIds, planes, overlap, flag, value4));
    sweep->Build(markLines);
    return sweep;
}

CSweep::CSweep(CSweepSource& cutter, const SweepMotion& motion, SweepPens pens, const CPrintModeConfig* config,
               std::span<const std::uint32_t> penIds, std::span<const std::uint8_t> planes, std::int32_t overlap,
               std::int16_t flag, std::int32_t value4)
    : cutter_(cutter),
      store_(*cutter.GetStore()),
      config_(config),
      // The element's lists are rewritten on its next run; the sweep outlives it.
      penIds_(penIds.begin(), penIds.end()),
      planes_(planes.begin(), planes.end()),
      motion_(motion),
      pens_(std::move(pens)),
      flag_(flag),
      value4_(value4),
      overlap_(overlap) {}

// The order matters: windows first, then divisions, then marking, because marking counts its
// passes under the division settled before it.
void CSweep::Build(int markLines) {
    for (std::size_t i = 0; i < pens_.size(); ++i) {
        SweepPen& pen = *pens_[i];
        const int plane = pen.range.plane;
        bool known = false;
        for (int k = 0; k < rangeCount_; ++k) known = known || ranges_[static_cast<std::size_t>(k)].plane == plane;
        if (!known) {
            // The window starts empty, with last before first. Pens on planes 0, 0 and 1 give two
            // windows, whose first pens are 0 and 2.
            ranges_[static_cast<std::size_t>(rangeCount_)] = LineRange{static_cast<std::uint8_t>(plane), 0, -1, 1};
            firstPenOfRange_[static_cast<std::size_t>(rangeCount_)] = static_cast<int>(i);
            ++rangeCount_;
        }
        // A pen that already carries a division, as in a merge, keeps it here. Otherwise, with 4
        // page locations per row, step 2 asks for 2 passes per row, step 0 counts as 1 and asks
        // for 4, and a step above 4 still asks for 1.
        if (pen.division < 0) {
            const std::int32_t step = pen.range.step > 0 ? pen.range.step : 1;
            const int passesPerRow = std::max(1, store_.GetPgLocsPerIR(plane) / step);
            pen.division = store_.GetDivisionForRange(pen.range, passesPerRow);
        }
    }
    if (rangeCount_ > 1) MatchDivisions();
    if (markLines != 0) {
        MarkSweptLines();
    } else {
        // Without marking no pass is counted, and the windows hold the default until SetRanges
        // supplies them, as Merge does.
        for (int k = 0; k < rangeCount_; ++k) ranges_[static_cast<std::size_t>(k)] = LineRange::Default(store_.Profile());
    }
    ZASSERT(motion_.direction != 0, 0, "");
    // Copied now because the cutter's values can be set anew for later sweeps; GetInfo reports
    // them as they stood when this sweep was built.
    sweepValue_ = cutter_.GetSweepValue();
    cutter_.GetSweepPair(sweepPair_[0], sweepPair_[1]);
}

// Compares the division of each plane's first pen with that of the plane before: 2, 2, 3 differs
// at the third. Only then is the store asked for a common division, which goes to the pens of all
// planes unless the store answers that the divisions are kept.
void CSweep::MatchDivisions() {
    std::array<LineRange, kMaxPlanes> windows{};
    std::array<int, kMaxPlanes> divisions{};
    bool differ = false;
    for (int k = 0; k < rangeCount_; ++k) {
        std::int32_t division = -1;
        GetDeleteSet(firstPenOfRange_[static_cast<std::size_t>(k)], windows[static_cast<std::size_t>(k)], division);
        divisions[static_cast<std::size_t>(k)] = division;
        if (k > 0 && divisions[static_cast<std::size_t>(k - 1)] != division) differ = true;
    }
    if (!differ) return;
    const int division = store_.SetDivision(rangeCount_, std::span<const LineRange>(windows.data(), rangeCount_),
                                            std::span<const int>(divisions.data(), rangeCount_));
    if (division == CRasterInputStore::kDivisionsKept) return;
    for (auto& pen : pens_) pen->division = division;
}

void CSweep::MarkSweptLines() {
    ZASSERT(rangeCount_ == 1, 0, "just checking");
    for (int k = 0; k < rangeCount_; ++k) {
        LineRange& swept = ranges_[static_cast<std::size_t>(k)];
        // Each plane's rows are counted once, through its first pen.
        LineRange window;
        std::int32_t division = 0;
        const SweepPen* pen = GetDeleteSet(firstPenOfRange_[static_cast<std::size_t>(k)], window, division);
        if (pen == nullptr) continue;
        const int perRow = store_.GetPgLocsPerIR(window.plane);
        // A step finer than the row needs several passes to cover it: 4 locations with step 2
        // count the window twice, while step 0 or a step above 4 counts it once.
        const int repeats = std::max(1, window.step > 0 ? perRow / window.step : 1);
        if (overlap_ <= 0) {
            for (int r = 0; r < repeats; ++r) store_.AddPass(window, division);
        } else {
            AddOverlapPasses(window, division, repeats);
        }
        // MarkSwept fills this plane's entry in ranges_ through the reference, so it has to follow
        // the AddPass calls that may complete rows.
        const int passes = cutter_.GetPlaneShingleField(pen->shingleSelector);
        store_.MarkSwept(window, swept, passes);
        // The smart-pass line set is done once this sweep reaches its end.
        const LineRange lineSet = store_.GetPlaneRange(window.plane);
        // With 4 locations per row and swept.last at 96, a line set ending at 99 is done and
        // becomes the empty range 0 to -1, keeping its step; one ending at 100 stays.
        if (flag_ != 0 && !swept.IsEmpty() && lineSet.last < swept.last + perRow) {
            store_.SetPlaneRange(window.plane, 0, -1, lineSet.step);
        }
    }
}

void CSweep::AddOverlapPasses(const LineRange& window, std::int32_t division, int repeats) {
    // The rows the next sweep overlaps get their pass taken back, which marks
    // them moved: their next pass prints with the following division.
    const int perRow = store_.GetPgLocsPerIR(window.plane);
    // For a window from 0 to 96 with step 4, 4 locations per row and overlap 20, split is 80: a
    // covers 0 to 76 and b covers 80 to 96, five rows or 20 locations.
    const std::int32_t split = std::max(window.first, window.step + window.last - overlap_);
    const LineRange a{window.plane, window.first, split - perRow, window.step};
    const LineRange b{window.plane, split, window.last, window.step};
    ZASSERT(!b.IsEmpty(), 0, "why have an empty sweep?");
    for (int r = 0; r < repeats; ++r) {
        // An overlap as large as the window moves split back to first, which leaves a empty and
        // puts the whole window in b.
        if (!a.IsEmpty()) store_.AddPass(a, division);
        store_.AddPass(b, division);
        store_.TakeBackPass(b);
    }
}

// The index picks an id from the delete set list; the first pen with that id supplies rows and
// division, while the plane comes from the parallel planes list. On failure the outputs are still
// set, to the default range and -1, which lets MatchDivisions go on without testing the pointer.
const SweepPen* CSweep::GetDeleteSet(int index, LineRange& out, std::int32_t& division) const {
    out = LineRange::Default(store_.Profile());
    division = -1;
    if (index < 0 || index >= GetPenCount() || static_cast<std::size_t>(index) >= penIds_.size() ||
        static_cast<std::size_t>(index) >= planes_.size()) {
        ZASSERT(false, 0, "doh, accessing invalid delete set");
        return nullptr;
    }
    const std::uint32_t id = penIds_[static_cast<std::size_t>(index)];
    const auto found = std::find_if(pens_.begin(), pens_.end(), [id](const auto& pen) { return pen->penId == id; });
    if (found == pens_.end()) {
        ZASSERT(false, 0, "doh, pen not found");
        return nullptr;
    }
    const SweepPen& pen = **found;
    out = LineRange{planes_[static_cast<std::size_t>(index)], pen.range.first, pen.range.last, pen.range.step};
    division = pen.division;
    return &pen;
}

// The pen pointers are lent, not given: they hold only while this sweep keeps its pens. Slots past
// penCount are null.
void CSweep::GetInfo(SweepInfo& info) const {
    info.carriageSpeed = motion_.carriageSpeed;
    info.returnSpeed = motion_.returnSpeed;
    info.direction = motion_.direction;
    info.position = motion_.position;
    info.penCount = static_cast<std::uint32_t>(pens_.size());
    info.penKind = motion_.penKind;
    info.pens.fill(nullptr);
    for (std::size_t i = 0; i < pens_.size(); ++i) info.pens[i] = pens_[i].get();
    info.flag = flag_;
    info.values = {sweepPair_[0], sweepPair_[1], sweepValue_, value4_};
}

// A position out of range gives 0 without an assert, so a caller cannot tell it from a pen whose
// id is 0.
std::uint32_t CSweep::GetPenId(int pen) const {
    if (pen < 0 || pen >= GetPenCount()) return 0;
    return pens_[static_cast<std::size_t>(pen)]->penId;
}

std::uint32_t CSweep::GetPenShingleSelector(int pen) const {
    if (pen < 0 || pen >= GetPenCount()) return static_cast<std::uint32_t>(store_.Profile().machine.selectorNone);
    return pens_[static_cast<std::size_t>(pen)]->shingleSelector;
}

// Searches by id, not position, and the first match wins. An unknown id yields the same
// selectorNone that GetPenShingleSelector returns for a bad position.
std::uint32_t CSweep::FindPenShingleSelector(std::uint32_t penId) const {
    for (const auto& pen : pens_) {
        if (pen->penId == penId) return pen->shingleSelector;
    }
    ZASSERT(false, 0, "doh, didn't find pen in for loop!");
    return static_cast<std::uint32_t>(store_.Profile().machine.selectorNone);
}

void CSweep::AttachPenMask(int pen, std::unique_ptr<PenMaskRecord> record) {
    if (record == nullptr || pen < 0 || pen >= GetPenCount()) {
        ZASSERT(false, 0, "doh, no such pen");
        return;
    }
    // Stored first, because the overload called next accepts only records found in masks_. Growing
    // the vector moves the owning pointers, not the records, so pens attached earlier still point
    // at live records.
    masks_.push_back(std::move(record));
    AttachPenMask(pen, *masks_.back());
}

void CSweep::AttachPenMask(int pen, PenMaskRecord& record) {
    const bool held = std::any_of(masks_.begin(), masks_.end(), [&](const auto& m) { return m.get() == &record; });
    if (!held || pen < 0 || pen >= GetPenCount()) {
        ZASSERT(false, 0, "doh, no such pen");
        return;
    }
    SweepPen& target = *pens_[static_cast<std::size_t>(pen)];
    target.maskRecord = &record;
    // With a row of 10 in the record and a maskValue of 3, the row becomes 3 when replaced and 13
    // when added. It is written to the record, so pens that share the record share the row.
    if (store_.Profile().sweep.maskValueReplacesRow) {
        record.firstNozzleRow = target.maskValue;
    } else {
        record.firstNozzleRow += target.maskValue;
    }
}

// Windows are copied by position, without a look at their planes. Extra ones are dropped; with too
// few, the remaining windows keep their earlier values.
void CSweep::SetRanges(std::span<const LineRange> ranges) {
    ZASSERT(static_cast<int>(ranges.size()) >= rangeCount_, 0, "doh, fewer windows than planes");
    const std::size_t n = std::min(ranges.size(), static_cast<std::size_t>(rangeCount_));
    std::copy_n(ranges.begin(), n, ranges_.begin());
}

// The windows remain after the pens have left, until Release resets their count.
SweepPens CSweep::DisownPens() {
    // Masks stay with the sweep that made them; pens leave without theirs.
    DetachMasks();
    return std::move(pens_);
}

// Answers 1 as soon as one plane's pass count calls for another visit; otherwise the store's
// search outside the windows decides. Planes without a pen keep an empty window and are skipped in
// the loop. When pens share a plane, the last one's range and pass count stand.
int CSweep::HasNearbyData(std::int32_t margin) const {
    std::array<LineRange, kMaxPlanes> windows{};
    std::array<int, kMaxPlanes> passes{};
    for (int p = 0; p < kMaxPlanes; ++p) {
        windows[static_cast<std::size_t>(p)] = LineRange{static_cast<std::uint8_t>(p), 0, -1, 1};
    }
    for (const auto& pen : pens_) {
        const auto p = static_cast<std::size_t>(pen->range.plane);
        windows[p] = pen->range;
        passes[p] = cutter_.GetPlaneShingleField(FindPenShingleSelector(pen->penId));
    }
    const int planes = store_.PlaneCount();
    const std::int32_t native = store_.GetNativeResolution();
    for (int p = 0; p < planes; ++p) {
        if (windows[static_cast<std::size_t>(p)].IsEmpty()) continue;
        const std::int32_t perRow = store_.GetPgLocsPerIR(p);
        if (perRow <= 0) continue;
        // With native 1200 and 2 locations per row the ratio is 600: npi 600 answers 1 from 2
        // passes on, npi 1200 from 3 on, and npi 300 at any count. Without a config npi is 0, so a
        // positive ratio answers 1 as well.
        const std::int32_t ratio = native / perRow;
        const std::int32_t npi = config_ != nullptr ? config_->GetPlaneNpi(p) : 0;
        const int value = passes[static_cast<std::size_t>(p)];
        // The heads will come back over these rows anyway.
        if ((ratio == npi && value > 1) || (ratio < npi && ratio > 0 && npi / ratio < value) || npi < ratio) return 1;
    }
    return store_.HasDataOutsideWindows(std::span<const LineRange>(windows.data(), static_cast<std::size_t>(planes)),
                                        margin);
}

// Unlike the PenMaskRecord form, this adjusts no nozzle row and leaves the pen's maskRecord alone.
void CSweep::AttachPenMask(int pen, std::unique_ptr<PlaneMaskRecord> record) {
    if (record == nullptr || pen < 0 || pen >= GetPenCount()) {
        ZASSERT(false, 0, "doh, no such pen");
        return;
    }
    planeMasks_.push_back(std::move(record));
    pens_[static_cast<std::size_t>(pen)]->planeMask = planeMasks_.back().get();
}

void CSweep::AttachDotmapRecord(int pen, std::unique_ptr<DotmapRecord> record) {
    if (record == nullptr || pen < 0 || pen >= GetPenCount()) {
        ZASSERT(false, 0, "doh, no such pen");
        return;
    }
    dotmaps_.push_back(std::move(record));
    pens_[static_cast<std::size_t>(pen)]->dotmap = dotmaps_.back().get();
}

// Clears only the pens' pointers; the records stay in the sweep's lists.
void CSweep::DetachMasks() {
    for (auto& pen : pens_) {
        pen->maskRecord = nullptr;
        pen->planeMask = nullptr;
        pen->dotmap = nullptr;
    }
}

// Pens are detached before the records are destroyed, so none is left pointing at a dead one. A
// second run finds the lists empty, as when the destructor follows Merge.
void CSweep::Release() {
    rangeCount_ = 0;
    DetachMasks();
    masks_.clear();
    planeMasks_.clear();
    dotmaps_.clear();
    pens_.clear();
}

// The pens are counted before any is moved, so a refusal at that point leaves the parts whole.
// Later the parts are already emptied, and a failure in Create loses the pens. Null parts are
// skipped.
std::unique_ptr<CSweep> CSweep::Merge(CSweepSource& cutter, std::span<CSweep* const> parts,
                                      const SweepMotion& motion, const CPrintModeConfig* config, std::int16_t flag,
                                      std::int32_t value4) {
    std::size_t penCount = 0;
    for (const CSweep* part : parts) penCount += part != nullptr ? part->pens_.size() : 0;
    CRasterInputStore* store = cutter.GetStore();
    if (store == nullptr || penCount > static_cast<std::size_t>(std::min(store->Profile().maxPens, SweepInfo::kMaxPens))) {
        ZASSERT(false, 0, "Sweep contains more than the supported number of pens");
        // Handing out the parts instead would drop rows the store counts as swept.
        cutter.ReportUnprintable();
        return nullptr;
    }
    SweepPens pens;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> planes;
    std::vector<LineRange> windows;
    for (CSweep* part : parts) {
        if (part == nullptr) continue;
        // Read before Release, which sets the part's window count to 0.
        for (const LineRange& w : part->GetRanges()) windows.push_back(w);
        for (auto& pen : part->DisownPens()) {
            // The three lists grow in step, so one index names the same pen in each, as
            // GetDeleteSet expects.
            ids.push_back(pen->penId);
            planes.push_back(pen->range.plane);
            pens.push_back(std::move(pen));
        }
        part->Release();
    }
    // Marking is off because the parts' rows are already counted in the store; marking here would
    // add their passes a second time.
    auto merged = Create(cutter, motion, std::move(pens), config, ids, planes, 0, 0, flag, value4);
    if (merged == nullptr) {
        cutter.ReportUnprintable();
        return nullptr;
    }
    merged->SetRanges(windows);
    return merged;
}
