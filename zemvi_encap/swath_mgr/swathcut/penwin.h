// What every module's pen printer does alike: chooses the partitions of the
// pen it prints, and once it has its nozzle window, frees the data the window
// has passed over, cuts the window to the data run under it and keeps it off
// a pending smart-pass line set; then makes the sweep pens of the group.
#pragma once

#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/linerng.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CRasterInputStore;

struct PenWindowCut {
    int plane = 0;
    int mode = 0;               // LineSelectMode
    std::int32_t rowHeight = 0;  // page locations per nozzle row
    std::int32_t step = 0;       // between the rows the window prints
    std::int32_t firstUnswept = 0;
    LineRange own{};             // the plane's smart-pass line set
    bool otherSet = false;       // another plane has one
};

// The window [first, last] after the cuts; false when the group must not
// print in this pass at all.  `empty` tells that the window prints nothing.
bool CutPenWindow(CRasterInputStore& store, const PenWindowCut& cut, std::int32_t& first, std::int32_t& last,
                  bool& empty);

// The partitions a group prints: its own selection, or every row of the pen
// (1 for a one-partition pen, 3 for a two-partition one); checked against
// the pen's partitions.
std::int32_t SelectedPartitions(std::int32_t requested, std::int32_t configured);

// The first row and step of a window over the selected partitions of a
// two-partition pen: the first partition's rows (1), the second's (2), or
// every row (3).
void PartitionRows(std::int32_t configured, std::int32_t selected, std::int32_t rowHeight, std::int32_t& first,
                   std::int32_t& step);

// One sweep pen per pen id, printing the window on `plane`.
SweepPens GroupPens(std::span<const std::uint32_t> penIds, const PenGroupSpec& spec, std::uint8_t plane,
                    const LineRange& window, std::uint16_t firstNozzle, std::uint16_t lastNozzle,
                    std::int32_t partitions, std::uint32_t maskValue);
