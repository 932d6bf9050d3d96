/*
 * Decides which page rows a pen group prints in one pass and builds the sweep for them. The
 * constructor checks the setup and derives the row height, partitions and overlap that the other
 * methods use. SelectLines narrows the nozzle window to rows still to be printed, and MakeSweep
 * turns that selection into a sweep. Both work on the shared store: MakeSweep records the last
 * printed row there, and a later SelectLines may read it. Check Usable first, since SelectLines
 * divides by a row height that can be 0.
 */
#include "dalmor/CDalmorPenPrinter.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/penwin.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

constexpr int kPens = 3;  // store planes 0..2

// Ranges include both ends: 5 to 5 is one row, and 0 to -1 is the empty form used below.
bool Empty(const LineRange& r) { return r.first > r.last; }

// A kind that is neither photo nor colour gets the black value; the constructor's own check on the
// kind is what rejects unknown ones.
std::uint16_t NpiOf(const CPrintModeConfig& config, int kind) {
    return kind == PhotoPen ? config.GetPhotoNpi() : kind == ColourPen ? config.GetColorNpi() : config.GetBlackNpi();
}

std::uint16_t PartitionsOf(const CPrintModeConfig& config, int kind) {
    return kind == PhotoPen    ? config.GetPhotoPenPartitions()
           : kind == ColourPen ? config.GetColorPenPartitions()
                               : config.GetBlackPenPartitions();
}

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

CDalmorPenPrinter::CDalmorPenPrinter(const DalmorPenPrinterSetup& setup, const CPrintModeConfig* config)
    : setup_(setup), config_(config) {
    const PenGroupSpec& s = setup_.spec;
    const int pens = static_cast<int>(setup_.penIds.size());
    const int kind = setup_.penKind;
    const int fr = s.firingResolution;
    const bool plane = InRange(setup_.plane, 0, kPens - 1);
    const bool nozzles = InRange(s.firstNozzle, 1, kNozzles) && InRange(s.lastNozzle, 1, kNozzles);
    const bool speed = setup_.carriageSpeed < kSpeedLimit;
    const bool direction = InRange(setup_.direction, 1, 5);
    const bool penCount = InRange(pens, 1, kMaxPens);
    const bool penKind = kind == BlackPen || kind == ColourPen || kind == PhotoPen;
    const bool firing = fr == 300 || fr == 600 || fr == 1200 || fr == 2400;
    ZASSERT(plane, 0, "Unsupported!");
    ZASSERT(nozzles, 0, "Untested!");
    ZASSERT(InRange(setup_.mode, SelectNormal, SelectUnderPen), 0, "Must be 0 or 1 or 2");
    ZASSERT(InRange(s.shingleType, 0, 8), 0, "Unsupported ShingleType");
    ZASSERT(speed, 0, "Unsupported Carriage Speed!");
    ZASSERT(direction, 0, "Unsupported Carriage Direction!");
    ZASSERT(penCount, 0, "Unsupported number of pens.");
    ZASSERT(penKind, 0, "Untested Check Pen");
    ZASSERT(firing, 0, "Untested Firing Resolution!");
    // Without a configuration the row height stays 0 and the group stays unusable.
    if (config_ == nullptr) return;
    const std::int32_t native = config_->GetNativeVerticalResolution();
    const std::int32_t npi = NpiOf(*config_, kind);
    // The test for a positive pitch comes first, so the remainder never divides by zero. A native
    // resolution of 2400 with 600 nozzles per inch gives a row height of 4; 1800 with 600 gives 3,
    // which the next check turns down.
    const bool divides = npi > 0 && native % npi == 0;
    ZASSERT(divides, 0, "doh!");
    rowHeight_ = divides ? native / npi : 0;
    const bool perRow = rowHeight_ == 1 || rowHeight_ == 2 || rowHeight_ == 4;
    ZASSERT(perRow, 0, "Unseen");
    configPartitions_ = PartitionsOf(*config_, kind);
    partitions_ = SelectedPartitions(s.partitions, configPartitions_);
    usable_ = plane && nozzles && speed && direction && penCount && penKind && firing && perRow &&
              InNozzleRange(s.overlapRows);
    // Turns nozzle rows into page locations: 3 rows at a row height of 2 make 6.
    overlapPgLocs_ = usable_ ? s.overlapRows * rowHeight_ : 0;
}

bool CDalmorPenPrinter::SelectLines(CRasterInputStore& store, Selection& out, std::int32_t shift) {
    const int plane = setup_.plane;
    const PenGroupSpec& s = setup_.spec;
    const std::int32_t pos = store.GetAdvanceCounter(plane);
    std::int32_t first = store.GetNozzlePgLoc(s.firstNozzle + shift, plane);
    std::int32_t last = store.GetNozzlePgLoc(s.lastNozzle + shift, plane);
    std::int32_t step = rowHeight_;
    PartitionRows(configPartitions_, partitions_, rowHeight_, first, step);
    int found = 0;
    const std::int32_t u = store.GetFirstUnsweptPgLoc(plane, found);
    // Only a window wholly above the first unswept row is dropped. With that row at 100, a window
    // of 60 to 98 ends here, while 80 to 120 goes on to be cut.
    if (found == 0 || last < u) return false;

    // Smart-pass line sets of the three pens.
    std::array<LineRange, kPens> sets{};
    for (int p = 0; p < kPens; ++p) sets[static_cast<std::size_t>(p)] = store.GetPlaneRange(p);
    // A reference, so emptying this pen's set below also takes it out of the loop over all the
    // sets.
    LineRange& own = sets[static_cast<std::size_t>(plane)];
    const int mode = setup_.mode;
    if (mode == SelectSmartPassOnly && Empty(own)) return false;
    // The set lies wholly above the unswept rows, so it is used up. It is emptied in the store as
    // well as here, and stays so even if this call then selects nothing.
    if (!Empty(own) && own.last < u) {
        store.SetPlaneRange(plane, 0, -1, step);
        own = LineRange{static_cast<std::uint8_t>(plane), 0, -1, step};
    }
    bool otherSet = false;
    for (int p = 0; p < kPens; ++p) otherSet = otherSet || (p != plane && !Empty(sets[static_cast<std::size_t>(p)]));
    // The window may not start past the start of a smart-pass set that printing has not reached.
    // With a set from 200 and row 150 printed last, a window from 210 is refused, but one from 190
    // goes on.
    if (mode == SelectBeforeSmartPass) {
        const std::int32_t printed = store.GetLastPrintedPgLoc();
        for (const LineRange& set : sets) {
            if (!Empty(set) && first > set.first && set.first > printed) return false;
        }
    }
    bool empty = false;
    const PenWindowCut cut{.plane = plane, .mode = mode, .rowHeight = rowHeight_, .step = step, .firstUnswept = u,
                           .own = own, .otherSet = otherSet};
    if (!CutPenWindow(store, cut, first, last, empty)) return false;
    // Nothing below the page's last usable row is printed; a window that
    // starts below it prints nothing.
    const std::int32_t lastUsable = store.GetLastUsablePgLoc();
    ZASSERT(lastUsable >= first, 0, "Doh!");
    last = std::min(last, lastUsable);

    const LineRange window{static_cast<std::uint8_t>(plane), first, last, step};
    // Coverage is asked only for a window that still has rows; one with no covered row counts as
    // empty. The selection is written after this test, so a false return leaves the caller's copy
    // untouched.
    if (!empty && first <= last && store.IsRangeCovered(window) == 0) empty = true;
    if (empty || first > last) return false;
    out.window = window;
    // Nozzles count from 1, hence the extra row height. With height 2 and the counter at 100, row
    // 110 gives (2 - 100 + 110) / 2 = 6. The numbers include the shift.
    out.firstNozzle = static_cast<std::uint16_t>((rowHeight_ - pos + first) / rowHeight_);
    out.lastNozzle = static_cast<std::uint16_t>((rowHeight_ - pos + last) / rowHeight_);
    out.shift = shift;
    return true;
}

std::unique_ptr<CSweep> CDalmorPenPrinter::MakeSweep(CMachineCutter& cutter, CRasterInputStore& store,
                                                     const Selection& selection) {
    const PenGroupSpec& s = setup_.spec;
    // Rows of the shifted window below the sweep's last nozzle: the overlap
    // the next sweep takes is counted from the window's own last nozzle.
    const std::int32_t below = (s.lastNozzle + selection.shift - selection.lastNozzle) * rowHeight_;
    // With an overlap of 10 and 4 locations already left below, 6 remain; with 12 below, the
    // result is held at 0.
    const std::int32_t overlap = std::max(overlapPgLocs_ - below, 0);
    SweepMotion motion;
    motion.carriageSpeed = static_cast<std::uint32_t>(setup_.carriageSpeed);
    motion.returnSpeed = static_cast<std::uint32_t>(setup_.returnSpeedCap);
    motion.direction = static_cast<std::uint32_t>(setup_.direction);
    // The position comes from plane 0 whichever plane the group prints, unlike the counter
    // SelectLines uses.
    motion.position = store.GetAdvanceCounter(0);
    motion.penKind = setup_.penKind;
    ZASSERT(selection.window.first <= selection.window.last, 0, "Shouldn't call this");

    const auto plane = static_cast<std::uint8_t>(setup_.plane);
    SweepPens pens = GroupPens(setup_.penIds, s, plane, selection.window, selection.firstNozzle,
                               selection.lastNozzle, partitions_, static_cast<std::uint32_t>(s.maskValue));
    // One entry per pen, sized before the pens are moved into the sweep.
    const std::vector<std::uint8_t> planes(pens.size(), plane);
    // Pass 0 leaves the cutter's pass as it was; others count from 1 here and from 0 in the
    // cutter, so pass 1 is sent as 0.
    if (s.shinglerPass != 0) {
        cutter.SetPass(static_cast<std::uint32_t>(s.shingleType), static_cast<std::uint32_t>(s.shinglerPass - 1));
    }
    std::unique_ptr<CSweep> sweep =
        CSweep::Create(cutter, motion, std::move(pens), config_, setup_.penIds, planes, 1, overlap,
                       static_cast<std::int16_t>(setup_.mode == SelectSmartPassOnly ? 1 : 0), 0);
    // SelectLines compares smart-pass sets with this row in SelectBeforeSmartPass mode, so sweeps
    // must be made in the order they print.
    store.SetLastPrintedPgLoc(selection.window.last);
    return sweep;
}
