/*
 * Fits a pen's nozzle window to the data under it and builds the sweep pens that print it. A
 * caller settles the partitions with SelectedPartitions, gets first row and step from
 * PartitionRows, passes both to CutPenWindow, and gives the resulting window to GroupPens. Windows
 * are inclusive page locations, and the step keeps them on the rows of the selected partition.
 */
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
    // Data the window has passed over can no longer be printed: the page
    // fails rather than report it printed.
    if ((cut.mode != SelectUnderPen && u < first - step + 1) ||
        (cut.mode == SelectUnderPen && u < store.GetNozzlePgLoc(1, plane))) {
        ZASSERT(false, 0, "Passed up unprinted data");
        store.DropPassedOver(plane, LineRange{static_cast<std::uint8_t>(plane), u, first - 1, step});
    }

    // The run ends where its last row ends: a row of data coarser than the
    // nozzles spans several of them.
    const std::int32_t e =
        store.GetRunEnd(plane, last) + std::max(cut.rowHeight, store.GetPgLocsPerIR(plane)) - 1;
    const std::int32_t stride = std::max(step, cut.rowHeight);
    while (first < u) first += step;
    ZASSERT(first >= u, 0, "Should always be >=");
    // Walks down in whole strides and stops before a row would stick out of the window or the run.
    // With first 100, stride 2 and last 107, it ends at 106; if the run ends at 103, it ends at
    // 102. A window too short for one row leaves last below first, which the caller must treat as
    // empty.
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

    // Ahead of a smart pass the window may reach only to the data end before the blank: 100 to 140
    // with g = 120 becomes 100 to 120. If that end lies above the window while a line set is
    // pending, the group must not print.
    if (cut.mode == SelectBeforeSmartPass) {
        const std::int32_t g = store.GetDataEndBeforeBlank(plane);
        if (g >= first && g > 0 && last >= g) last = g;
        if ((!own.IsEmpty() || cut.otherSet) && g < first) return false;
        if (!own.IsEmpty() && own.first < first) empty = true;
    }
    // A window that reaches the plane's line set is trimmed to the set's end in smart-pass mode;
    // in the other modes it prints nothing, which leaves those rows to the smart pass.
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

std::int32_t SelectedPartitions(std::int32_t requested, std::int32_t configured) {
    const std::int32_t selected = requested != 0 ? requested : configured == 2 ? 3 : 1;
    if (configured == 1) {
        ZASSERT(selected == 1, 0, "Invalid number of pen partitions selected");
    } else if (configured == 2) {
        ZASSERT(selected >= 1 && selected <= 3, 0, "Invalid number of pen partitions selected");
    } else {
        ZASSERT(false, 0, "Invalid nubmer of pen partitions in cfg");
    }
    return selected;
}

void PartitionRows(std::int32_t configured, std::int32_t selected, std::int32_t rowHeight, std::int32_t& first,
                   std::int32_t& step) {
    // With row height 2 and first 100, partition 1 prints 100, 104, 108, partition 2 prints 102,
    // 106, 110, and 3 prints every second location from 100.
    step = rowHeight;
    if (configured != 2) return;
    if (selected == 1) {
        step = 2 * rowHeight;
    } else if (selected == 2) {
        first += rowHeight;
        step = 2 * rowHeight;
    } else {
        ZASSERT(selected == 3, 0, "invalid which part");
    }
}

SweepPens GroupPens(std::span<const std::uint32_t> penIds, const PenGroupSpec& spec, std::uint8_t plane,
                    const LineRange& window, std::uint16_t firstNozzle, std::uint16_t lastNozzle,
                    std::int32_t partitions, std::uint32_t maskValue) {
    SweepPens pens;
    for (std::uint32_t id : penIds) {
        auto pen = std::make_unique<SweepPen>();
        pen->penId = id;
        pen->firingResolution = static_cast<std::int16_t>(spec.firingResolution);
        pen->firstNozzle = firstNozzle;
        pen->lastNozzle = lastNozzle;
        pen->range = window;
        pen->range.plane = plane;
        pen->shingleSelector = static_cast<std::uint32_t>(spec.shingleType);
        pen->partitions = static_cast<std::uint32_t>(partitions);
        pen->maskValue = maskValue;
        pens.push_back(std::move(pen));
    }
    return pens;
}
