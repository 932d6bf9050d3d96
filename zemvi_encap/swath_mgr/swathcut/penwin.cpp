#include "zemvi_encap/swath_mgr/swathcut/penwin.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

bool CutPenWindow(CRasterInputStore& store, const PenWindowCut& cut, std::int32_t& first, std::int32_t& last,
                  bool& empty) {
    const int plane = cut.plane;
    const std::int32_t u = cut.firstUnswept;
    const std::int32_t step = cut.step;
    const LineRange& own = cut.own;
    // Data the window has passed over can no longer be printed.
    if ((cut.mode != SelectUnderPen && u < first - step + 1) ||
        (cut.mode == SelectUnderPen && u < store.GetNozzlePgLoc(1, plane))) {
        ZASSERT(false, 0, "Passed up unprinted data");
        store.FreeLines(plane, LineRange{static_cast<std::uint8_t>(plane), u, first - 1, step});
    }

    const std::int32_t e = store.GetRunEnd(plane, last) + cut.rowHeight - 1;
    const std::int32_t stride = std::max(step, cut.rowHeight);
    while (first < u) first += step;
    ZASSERT(first >= u, 0, "Should always be >=");
    std::int32_t newLast = first - step;
    while (newLast < last - stride + 1) {
        newLast += stride;
        if (newLast >= e - stride + 1) break;
    }
    last = newLast;
    empty = false;
    if (cut.mode == SelectUnderPen && first > e) {
        empty = true;
    } else {
        ZASSERT(last <= e, 0, "Should always be <=");
    }

    if (cut.mode == SelectBeforeSmartPass) {
        const std::int32_t g = store.GetDataEndBeforeBlank(plane);
        if (g >= first && g > 0 && last >= g) last = g;
        if ((!own.IsEmpty() || cut.otherSet) && g < first) return false;
        if (!own.IsEmpty() && own.first < first) empty = true;
    }
    if (!own.IsEmpty() && own.first <= last) {
        if (cut.mode == SelectSmartPassOnly) {
            ZASSERT(first >= own.first, 0, "Doh!");
            last = std::min(last, own.last);
        } else {
            empty = true;
        }
    }
    return true;
}
