/*
 * Decides whether the watched pens' data can go into one pass, judging by rows gathered, blank
 * gaps and what is still unswept. Evaluate waits until enough rows have come past a mark or the
 * page has ended, then looks for a blank row, fits a window from it and tests that window against
 * the other pens and earlier rows. An accepted window is written to the store as plane ranges and
 * a look-ahead limit before the element fires. Under some rules, ranges already in the store make
 * a later evaluation fire at once.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndsmart.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

namespace {

// StoreLineSets writes 0 to -1 for a plane with nothing to print, which counts as empty here; a
// single row such as 5 to 5 does not.
bool Empty(const LineRange& r) { return r.first > r.last; }

// One side's first data row and first unswept row.
struct Side {
    // Each found flag must stay declared before the row it belongs to: members initialise in this
    // order, and a later flag would be reset to 0 after the store had set it.
    int found = 0;
    std::int32_t first = 0;
    int unsweptFound = 0;
    std::int32_t unswept = 0;

    Side(const CRasterInputStore& store, int plane)
        : first(store.GetFirstDataPgLoc(plane, found)), unswept(store.GetFirstUnsweptPgLoc(plane, unsweptFound)) {}

    // Neither data nor unswept data, or the first data row is also the
    // first unswept one: the side has not started printing what it holds.
    bool NotStarted() const {
        if (found == 0) return unsweptFound == 0;
        return unsweptFound != 0 && first == unswept;
    }
};

}  // namespace

// When both sides are watched from the colour side, a range in plane 0 and one in at least one
// higher plane are needed; either alone is not enough.
bool CSmartPassCondition::HasPendingLineSets(const CRasterInputStore& store) const {
    bool colour = false;
    for (int p = 1; p < store.PlaneCount(); ++p) colour = colour || !Empty(store.GetPlaneRange(p));
    const bool black = !Empty(store.GetPlaneRange(0));
    if (p_.watchedPlane == 0) return black;
    return p_.both ? black && colour : colour;
}

// True when more data follows the gap too closely. With a window of 100 to 149, gap 10, longest
// 100 and clearance 20, the search starts at row 159 and the limit is 180: data at 170 drops the
// window, data at 180 does not.
bool CSmartPassCondition::ClearanceDrops(const CRasterInputStore& store, const LineRange& window) const {
    for (int plane : {0, store.AllColourPlanes()}) {
        int found = 0;
        const std::int32_t d = store.GetDataAtOrAfter(plane, window.last + p_.gap, found);
        if (found != 0 && d < window.first + p_.longest - p_.clearance) return true;
    }
    return false;
}

void CSmartPassCondition::StoreLineSets(CRasterInputStore& store, const LineRange& window) const {
    auto set = [&](int plane, bool mustHaveData) {
        const std::int32_t s = store.GetPgLocsPerIR(plane);
        int found = 0;
        const std::int32_t a = store.GetDataAtOrAfter(plane, window.first, found);
        ZASSERT(found != 0 || !mustHaveData, 0, "Doh!");
        // Colour planes are looked up one by one, and data in one says nothing about the next, so
        // a plane without data in the window gets an empty range that replaces its old one.
        if (found == 0 || (!mustHaveData && a > window.last)) {
            store.SetPlaneRange(plane, 0, -1, s);
            return;
        }
        // The range takes in the whole last step: with s = 2 and a run end of 148 it ends at 149.
        const std::int32_t e = store.GetRunEnd(plane, window.last + s);
        store.SetPlaneRange(plane, a, e + s - 1, s);
    };
    if (p_.watchedPlane == 0) {
        set(0, true);
        return;
    }
    if (p_.both) set(0, true);
    for (int p = 1; p < store.PlaneCount(); ++p) set(p, false);
}

StepResult CSmartPassCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                         CMachineNode*& next) {
    const SmartPassRules& rules = p_.rules;
    const int watched = p_.watchedPlane;
    const int other = watched == 0 ? store.AllColourPlanes() : 0;
    const std::int32_t s = store.GetPgLocsPerIR(watched);
    const bool eop = store.IsEndOfPage() != 0;
    const Side mine(store, watched);
    const bool fFound = mine.found != 0;
    const std::int32_t f = mine.first;
    // No data is held and no more can arrive, so waiting would never end.
    if (!fFound && eop) return Skip(status, next);
    if (rules.storedLineSetsFire && HasPendingLineSets(store)) return Fire(cutter, store, status, next, true);

    const Side others(store, other);
    const bool gFound = others.found != 0;
    const std::int32_t g = others.first;
    std::int32_t mark = store.GetLastPrintedPgLoc();
    if (p_.limitNozzle != 0) mark = std::max(mark, store.GetNozzlePgLoc(p_.limitNozzle, 0));
    const int searchPlane = p_.both ? store.AllPlanes() : watched;
    const int searchLimit = rules.gapSearchPastLimitNozzle ? p_.limitNozzle : 0;

    // l1 is how many rows must be gathered before deciding, l2 the furthest row at which a blank
    // run may start. With lead 10, gap 20, longest 100 and mark 500, l1 is 150 and l2 is 530.
    const std::int32_t l1 = p_.lead + 2 * p_.gap + p_.longest;
    std::int32_t l2 = p_.gap + p_.lead + mark;
    const bool useG = gFound && p_.both;
    std::int32_t y = 0;
    if (fFound) {
        y = useG ? std::min(f, g) : f;
    } else if (useG && rules.firstRowCountNeedsNoPrintBefore) {
        y = g;
    }
    const std::int32_t in = store.GetFilledPgLoc();
    std::int32_t acc = in - mark;
    // Nothing of the data printed yet: count from its first row.
    bool fromFirstRow = false;
    if (rules.firstRowCountNeedsNoPrintBefore) {
        const bool watchedIdle = fFound ? mine.NotStarted() : p_.both && mine.unsweptFound == 0;
        fromFirstRow = !p_.allowBlackBefore && !p_.allowColourBefore && watchedIdle && others.NotStarted();
    } else {
        fromFirstRow = fFound && mine.NotStarted() && others.NotStarted();
    }
    // Rows are now counted from the first data row instead of the mark, and the blank run must
    // start ahead of that data: with y = 600 and s = 2, l2 becomes 598.
    if (fromFirstRow) {
        acc = in - y;
        l2 = y - s;
    }
    // With nothing unswept on either side the gathered rows do not count, so the element waits
    // unless the page has ended.
    if (mine.unsweptFound == 0 && others.unsweptFound == 0) acc = 0;
    if (acc < l1 && !eop) return Wait(status, next);
    if (p_.both && !gFound) return Skip(status, next);
    if (!fFound) return Skip(status, next);
    // Both sides must start within reach of one pass: with y = 600, lead 10 and longest 100, a
    // side starting at row 710 is accepted and one at 711 is skipped.
    if (p_.both && (f > p_.lead + p_.longest + y || g > p_.lead + p_.longest + y)) return Skip(status, next);

    std::int32_t x = p_.both ? std::min(f, g) : f;
    x = std::max(x, mark);
    int found = 0;
    std::int32_t r = store.FindBlankAfter(searchPlane, 0, p_.gap, x, found, searchLimit);
    if (found == 0 || r > l2 + s) return Skip(status, next);
    // Row 0 is accepted without asking where its blank run starts; inReach makes the same
    // exception.
    if (r != 0 && store.GetBlankRunStart(r) > l2) return Skip(status, next);

    LineRange window{static_cast<std::uint8_t>(watched), r, -1, s};
    auto inReach = [&] {
        if (r == 0) return true;
        return rules.fitWhileWindowInReach ? window.first <= l2 + s : store.GetBlankRunStart(r) <= l2;
    };
    bool fit = false;
    // Each turn either fits the window, moves on to a later blank row or gives up. A failed fit, a
    // refused row range and, under WhileFitting, a clearance drop all lead to the next blank row.
    while (inReach() && !fit) {
        bool searchOn = false;
        if (store.FindBlankWindow(window, p_.gap, p_.shortest, p_.longest, 0, p_.otherBlankId) == 0) {
            // From row 0, or without any lead, there is no second attempt.
            if (r == 0 || p_.lead == 0) break;
            searchOn = true;
        } else if (rules.asksRowRange &&
                   AcceptRowRange(p_.both ? store.AllPlanes() : watched, window.first, window.last) == 0) {
            searchOn = true;
        } else if (rules.clearance == SmartPassRules::Clearance::WhileFitting && p_.clearance != 0 &&
                   ClearanceDrops(store, window)) {
            searchOn = true;
        } else {
            fit = true;
        }
        if (!searchOn) break;
        // The search from any row up to r finds r again with the same
        // answer: go on from the row behind it at once.
        x = std::max(x + 1, r + 1);
        r = store.FindBlankAfter(searchPlane, 0, p_.gap, x, found, searchLimit);
        // Leaving here keeps fit false, so the element skips.
        if (found == 0 || r < f) break;
        window = LineRange{static_cast<std::uint8_t>(watched), r, -1, s};
    }
    if (!fit) return Skip(status, next);
    // The window was fitted for the watched side; a joint pass also needs the store to report both
    // sides covered over the same rows.
    if (p_.both) {
        const LineRange o{static_cast<std::uint8_t>(other), window.first, window.last, 1};
        const LineRange w{static_cast<std::uint8_t>(watched), window.first, window.last, 1};
        if (store.IsRangeCovered(o) == 0 || store.IsRangeCovered(w) == 0) return Skip(status, next);
    }
    // Unswept rows ahead of the window would be passed over by this pass, so each side's flag must
    // allow them.
    auto unsweptBefore = [&](int plane) {
        int u = 0;
        const std::int32_t first = store.GetFirstUnsweptPgLoc(plane, u);
        return u != 0 && first < window.first;
    };
    if (!p_.allowBlackBefore && unsweptBefore(0)) return Skip(status, next);
    if (!p_.allowColourBefore && unsweptBefore(store.AllColourPlanes())) return Skip(status, next);
    // Unlike WhileFitting, OnceFitted does not try another blank row when the clearance drops.
    if (rules.clearance == SmartPassRules::Clearance::OnceFitted && p_.clearance != 0 &&
        ClearanceDrops(store, window)) {
        return Skip(status, next);
    }
    // No Skip follows these two writes, so a rejected window leaves no new ranges or limit in the
    // store.
    StoreLineSets(store, window);
    store.SetLookAheadLimit(r - 1);
    return Fire(cutter, store, status, next, true);
}
