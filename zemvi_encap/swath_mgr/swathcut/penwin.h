// What every module's pen printer does alike once it has its nozzle window:
// frees the data the window has passed over, cuts the window to the data run
// under it, and keeps it off a pending smart-pass line set.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/linerng.h"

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
