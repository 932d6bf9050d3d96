/*
 * Turns one plane's pen group into at most one sweep per pass. The constructor hands a trimmed
 * setup to the row printer and works out page locations per nozzle row. In each pass the caller
 * first runs SelectLines and then gives its selection to MakeSweep, which also uses the partitions
 * the row printer chose in that call. MakeSweep reads the store's advance counter and leaves the
 * last printed location in the store.
 */
#include "kestrin/CKestrinPenPrinter.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/penwin.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

// The shared row choice reads plane, mode, window, partitions and pens; the
// sweep's selector, speeds and mask value are this printer's.
PenPrinterSetup RowChoice(const KestrinPenPrinterSetup& s) {
    PenPrinterSetup rows;
    rows.plane = s.plane;
    rows.mode = s.mode;
    rows.penIds = s.penIds;
    rows.carriageSpeed = s.carriageSpeed;
    rows.direction = s.direction;
    rows.spec = s.spec;
    // The selector is kept out of the row choice; MakeSweep takes it from setup_.
    rows.spec.shingleType = 0;
    rows.returnSpeedCap = s.returnSpeedCap;
    return rows;
}

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

CKestrinPenPrinter::CKestrinPenPrinter(const KestrinPenPrinterSetup& setup, const CPrintModeConfig* config)
    : setup_(setup), config_(config), rows_(RowChoice(setup), nullptr, config) {
    const PenGroupSpec& s = setup_.spec;
    const int fr = s.firingResolution;
    const bool plane = InRange(setup_.plane, 0, kPlanes - 1);
    ZASSERT(plane, 0, "Unsupported!");
    ZASSERT(InRange(s.shingleType, 0, kLastShingleType), 0, "Unsupported ShingleType");
    ZASSERT(InRange(static_cast<std::int32_t>(setup_.penIds.size()), 1, kMaxPens), 0, "Unsupported number of pens.");
    ZASSERT(fr == 300 || fr == 600 || fr == 1200 || fr == 2400, 0, "Untested Firing Resolution!");
    // Without a configuration usable_ stays false, so the element is refused.
    if (config_ == nullptr) return;
    const int npi = config_->GetPlaneNpi(setup_.plane);
    // A native resolution of 1200 and a plane value of 600 give 2 page locations per row; a plane
    // value of 0 gives 0 instead of a division by zero.
    rowHeight_ = npi > 0 ? config_->GetNativeVerticalResolution() / npi : 0;
    ZASSERT(rowHeight_ == 1 || rowHeight_ == 2 || rowHeight_ == 4, 0, "Unseen");
    // The row printer refuses values the page arithmetic cannot hold.
    usable_ = plane && rows_.Usable();
    overlapPgLocs_ = usable_ ? s.overlapRows * rowHeight_ : 0;
}

std::unique_ptr<CSweep> CKestrinPenPrinter::MakeSweep(CMachineCutter& cutter, CRasterInputStore& store,
                                                      const Selection& selection) {
    const PenGroupSpec& s = setup_.spec;
    // Page locations between the selection's last nozzle and the group's. They come off the
    // overlap, which stops at 0: with row height 2, an overlap of 32 and a selection ending 10
    // rows early, 32 - 20 leaves 12; ending 20 rows early leaves 0.
    const std::int32_t below = (s.lastNozzle - selection.lastNozzle) * rowHeight_;
    SweepMotion motion;
    motion.carriageSpeed = static_cast<std::uint32_t>(setup_.carriageSpeed);
    motion.returnSpeed = static_cast<std::uint32_t>(setup_.returnSpeedCap);
    motion.direction = static_cast<std::uint32_t>(setup_.direction);
    motion.position = store.GetAdvanceCounter(0);
    ZASSERT(selection.window.first <= selection.window.last, 0, "Shouldn't call this");

    const auto plane = static_cast<std::uint8_t>(setup_.plane);
    SweepPens pens = GroupPens(setup_.penIds, s, plane, selection.window, selection.firstNozzle,
                               selection.lastNozzle, rows_.GetPartitionsSelected(),
                               static_cast<std::uint32_t>(s.maskValue));
    // One plane entry per pen, all the same, since a group prints a single plane.
    const std::vector<std::uint8_t> planes(pens.size(), plane);
    // The record counts passes from 1 and the cutter from 0, so 1 sets pass 0; a record value of 0
    // leaves the cutter's pass as it stands. This comes before the sweep is created with the same
    // cutter.
    if (s.shinglerPass != 0) {
        cutter.SetPass(static_cast<std::uint32_t>(s.shingleType), static_cast<std::uint32_t>(s.shinglerPass - 1));
    }
    std::unique_ptr<CSweep> sweep =
        CSweep::Create(cutter, motion, std::move(pens), config_, setup_.penIds, planes, 1,
                       std::max(overlapPgLocs_ - below, 0),
                       static_cast<std::int16_t>(setup_.mode == SelectSmartPassOnly ? 1 : 0), 0);
    store.SetLastPrintedPgLoc(selection.window.last);
    return sweep;
}
