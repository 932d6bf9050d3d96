/*
 * Picks the rows one pen group can print at the current page position and turns them into a sweep.
 * The constructor derives the plane's row height and partitions; SelectLines shifts the nozzle
 * window by the modifier, lets CutPenWindow fit it to the unswept data and fills a Selection, from
 * which MakeSweep builds pens and motion. MakeSweep reads the store and the modifier again, so it
 * must follow its SelectLines with the same useModifier and before either one moves.
 */
#include "zemvi_encap/swath_mgr/swathcut/penprntr.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/penwin.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

bool Empty(const LineRange& r) { return r.first > r.last; }

}  // namespace

// The derived values are worked out once here. A null config leaves them zero and usable_ false.
// Usable() must be true before the other methods run, since they divide by rowHeight_ and read
// config_ without testing them.
CPenPrinter::CPenPrinter(const PenPrinterSetup& setup, CModIndex* modIndex, const CPrintModeConfig* config)
    : setup_(setup), modIndex_(modIndex), config_(config) {
    const PenGroupSpec& s = setup_.spec;
    const int pens = static_cast<int>(setup_.penIds.size());
    ZASSERT(setup_.plane >= 0 && setup_.plane <= 5, 0, "Unsupported!");
    ZASSERT(setup_.mode >= SelectNormal && setup_.mode <= SelectUnderPen, 0, "Must be 0 or 1 or 2");
    ZASSERT(s.shingleType >= 0 && s.shingleType <= 7, 0, "Unsupported ShingleType");
    ZASSERT(setup_.carriageSpeed < 90, 0, "Unsupported Carriage Speed!");
    ZASSERT(setup_.direction >= 1 && setup_.direction <= 5, 0, "Unsupported Carriage Direction!");
    ZASSERT(pens >= 1 && pens <= kMaxPens, 0, "Unsupported number of pens.");
    const int fr = s.firingResolution;
    ZASSERT(fr == 300 || fr == 450 || fr == 600 || fr == 1200 || fr == 2400, 0, "Untested Firing Resolution!");
    if (config_ == nullptr) return;
    native_ = config_->GetNativeVerticalResolution();
    const int npi = config_->GetPlaneNpi(setup_.plane);
    // With 1200 native and 600 nozzles per inch a row is 2 page locations high. A plane without a
    // resolution gets 0, which makes the printer unusable.
    rowHeight_ = npi > 0 ? native_ / npi : 0;
    ZASSERT(rowHeight_ == 1 || rowHeight_ == 2 || rowHeight_ == 4 || rowHeight_ == 8, 0, "Unseen");
    configPartitions_ = config_->GetPlanePenPartitions(setup_.plane);
    partitions_ = SelectedPartitions(s.partitions, configPartitions_);
    // The overlap is multiplied out only when its factors are within range; otherwise it stays 0
    // and usable_ turns false.
    const bool heldValues = InNozzleRange(s.firstNozzle) && InNozzleRange(s.lastNozzle) &&
                            InNozzleRange(s.overlapRows) && rowHeight_ >= 0 && rowHeight_ <= 256;
    overlapPgLocs_ = heldValues ? s.overlapRows * rowHeight_ : 0;
    usable_ = setup_.plane >= 0 && setup_.plane <= 5 && pens >= 1 && pens <= kMaxPens && rowHeight_ > 0 &&
              native_ % std::max(npi, 1) == 0 && fr > 0 && heldValues;
}

void CPenPrinter::ConvertModifier(const CRasterInputStore& store, std::int32_t& modifier,
                                  std::int32_t& remainder) const {
    remainder = 0;
    // Once something has printed, the modifier is not rounded and must already be a whole number
    // of this plane's rows.
    if (store.HasPrinted() == 0) {
        int smallest = native_;
        for (int p = 0; p < config_->PlaneCount() && p < CPrintModeConfig::kMaxPlanes; ++p) {
            const int npi = config_->GetPlaneNpi(p);
            if (config_->IsPlaneInstalled(p) && npi > 0) smallest = std::min(smallest, npi);
        }
        // c is the height of the coarsest installed plane's row in page locations: 1200 native
        // with a 300 npi plane gives 4.
        const std::int32_t c = smallest > 0 ? native_ / std::min(native_, smallest) : 1;
        if (c > 0) {
            // Rounds down for both signs, so the remainder is never negative. With c = 4, a
            // modifier of 7 becomes 4 with remainder 3, and -3 becomes -4 with remainder 1.
            remainder = modifier >= 0 ? modifier % c : (c - (-modifier) % c) % c;
            modifier -= remainder;
        }
    }
    ZASSERT(modifier % rowHeight_ == 0, 0, "invalid modifier");
    modifier /= rowHeight_;
}

bool CPenPrinter::SelectLines(CRasterInputStore& store, Selection& out, bool useModifier) {
    const int plane = setup_.plane;
    const PenGroupSpec& s = setup_.spec;
    std::int32_t pos = store.GetAdvanceCounter(plane);
    std::int32_t m = 0;
    if (useModifier) {
        ZASSERT(modIndex_ != nullptr, 0, "Mod index not configured");
        if (modIndex_ != nullptr) m = modIndex_->GetModifier();
    }
    std::int32_t r = 0;
    ConvertModifier(store, m, r);
    // Nozzles count from 1, so a negative modifier cannot pull the window above the first one. If
    // it pushes the whole window off the pen, b falls below a and the group does not print.
    const std::int32_t a = std::max(s.firstNozzle + m, 1);
    const std::int32_t b = s.lastNozzle + m;
    if (b < a) return false;

    // The rounded-off remainder is added to the window and to pos alike, as if the page had
    // already advanced by r. The store itself moves only at the end, once the selection has
    // succeeded.
    std::int32_t first = store.GetNozzlePgLoc(a, plane) + r;
    std::int32_t last = store.GetNozzlePgLoc(b, plane) + r;
    pos += r;
    std::int32_t step = rowHeight_;
    PartitionRows(configPartitions_, partitions_, rowHeight_, first, step);
    int found = 0;
    const std::int32_t u = store.GetFirstUnsweptPgLoc(plane, found);
    if (found == 0 || last < u) return false;

    // Smart-pass line sets: this plane's and the first row of the others'.
    LineRange own = store.GetPlaneRange(plane);
    bool otherSet = false;
    std::int32_t o = 0;
    for (int p = 0; p < store.PlaneCount(); ++p) {
        if (p == plane) continue;
        const LineRange other = store.GetPlaneRange(p);
        if (Empty(other)) continue;
        o = otherSet ? std::min(o, other.first) : other.first;
        otherSet = true;
    }
    const int mode = setup_.mode;
    if (mode == SelectSmartPassOnly && Empty(own)) return false;
    // A line set that ends before the first unswept location has nothing left to print. The local
    // copy is emptied along with the store's, so the tests below no longer see it.
    if (!Empty(own) && own.last < u) {
        ZASSERT(false, 0, "forgot to delete smart pass line set");
        store.SetPlaneRange(plane, 0, -1, step);
        own = LineRange{static_cast<std::uint8_t>(plane), 0, -1, step};
    }
    // Holds the group back when its window starts beyond the start of a line set that printing has
    // not reached. With a set at 200, printing up to 150 and a window from 210, the group must
    // wait.
    if (mode == SelectBeforeSmartPass) {
        const std::int32_t printed = store.GetLastPrintedPgLoc();
        if ((!Empty(own) && first > own.first && own.first > printed) || (otherSet && first > o && o > printed)) {
            return false;
        }
    }
    bool empty = false;
    const PenWindowCut cut{.plane = plane, .mode = mode, .rowHeight = rowHeight_, .step = step, .firstUnswept = u,
                           .own = own, .otherSet = otherSet};
    if (!CutPenWindow(store, cut, first, last, empty)) return false;
    const LineRange window{static_cast<std::uint8_t>(plane), first, last, step};
    if (!empty && first <= last && store.IsRangeCovered(window) == 0) empty = true;
    if (empty || first > last) return false;

    out.window = window;
    // Turns page locations back into nozzle numbers, where pos lies under nozzle 1. With row
    // height 2, pos 100 and first 104, the result is (2 - 100 + 104) / 2 = 3.
    out.firstNozzle = static_cast<std::uint16_t>((rowHeight_ - pos + first) / rowHeight_);
    out.lastNozzle = static_cast<std::uint16_t>((rowHeight_ - pos + last) / rowHeight_);
    // Makes the assumed advance real. The store gains r and the modifier loses r, so their sum is
    // unchanged and the modifier is left at the rounded value that MakeSweep needs.
    if (store.HasPrinted() == 0 && r != 0) {
        store.Advance(r);
        ZASSERT(modIndex_ != nullptr, 0, "No modindex, how did we get here");
        if (modIndex_ != nullptr) modIndex_->SetModifier(modIndex_->GetModifier() - r);
    }
    return true;
}

std::unique_ptr<CSweep> CPenPrinter::MakeSweep(CMachineCutter& cutter, CRasterInputStore& store,
                                               const Selection& selection, bool useModifier,
                                               std::int32_t speedAddition) {
    const PenGroupSpec& s = setup_.spec;
    std::int32_t m = 0;
    if (useModifier) {
        ZASSERT(modIndex_ != nullptr, 0, "Mod index not configured");
        if (modIndex_ != nullptr) m = static_cast<std::int16_t>(modIndex_->GetModifier());
    }
    ZASSERT(m % rowHeight_ == 0, 0, "invalid modifier");
    const std::int32_t mr = m / rowHeight_;
    // Page locations the cuts took off the bottom of the window; they use up the overlap first.
    // With 20 overlap rows of height 2 and 5 rows cut, 40 - 10 = 30 locations of overlap remain.
    const std::int32_t below = (s.lastNozzle + mr - selection.lastNozzle) * rowHeight_;
    const std::int32_t overlap = std::max(overlapPgLocs_ - below, 0);
    SweepMotion motion;
    motion.carriageSpeed = static_cast<std::uint32_t>(setup_.carriageSpeed + speedAddition);
    motion.returnSpeed = std::min(static_cast<std::uint32_t>(setup_.returnSpeedCap), motion.carriageSpeed);
    motion.direction = static_cast<std::uint32_t>(setup_.direction);
    motion.position = store.GetAdvanceCounter(0);
    ZASSERT(selection.window.first <= selection.window.last, 0, "Shouldn't call this");

    const auto plane = static_cast<std::uint8_t>(setup_.plane);
    SweepPens pens = GroupPens(setup_.penIds, s, plane, selection.window, selection.firstNozzle,
                               selection.lastNozzle, partitions_, static_cast<std::uint32_t>(s.maskValue + mr));
    // Sized before pens is moved into the sweep, which needs one plane entry per pen.
    const std::vector<std::uint8_t> planes(pens.size(), plane);
    // shinglerPass counts from 1 while the cutter counts from 0; a 0 here leaves the cutter's pass
    // as it is.
    if (s.shinglerPass != 0) {
        cutter.SetPass(static_cast<std::uint32_t>(s.shingleType), static_cast<std::uint32_t>(s.shinglerPass - 1));
    }
    std::unique_ptr<CSweep> sweep =
        CSweep::Create(cutter, motion, std::move(pens), config_, setup_.penIds, planes, 1, overlap,
                       static_cast<std::int16_t>(setup_.mode == SelectSmartPassOnly ? 1 : 0), setup_.value4);
    // The smart-pass test in SelectLines compares later windows with this location.
    store.SetLastPrintedPgLoc(selection.window.last);
    return sweep;
}
