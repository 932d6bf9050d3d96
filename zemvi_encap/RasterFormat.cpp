/*
 * Merges each page's plane table into the planes kept from earlier pages and answers the layout
 * queries from the result; planes added through ListAlso show up in ListsPlane alone.
 */
#include "zemvi_encap/RasterFormat.h"

#include <algorithm>

RasterFormat::RasterFormat(int slots, bool countPlanesBySpan)
    : smallestPlaneId_(slots), slots_(slots), countPlanesBySpan_(countPlanesBySpan) {}

void RasterFormat::Set(int count, const PlaneTable& table, int code) {
    if (count < 0 || count > slots_) return;
    planeCount_ = static_cast<std::uint8_t>(count);
    code_ = code;
    // The minima start afresh and cover just the planes present in this table, while the smallest
    // and largest ids carry over from earlier calls.
    minXResolution_ = 2400;
    minYResolution_ = 2400;
    for (int id = 0; id < slots_; ++id) {
        if (!table[id].Present()) continue;
        planes_[id] = table[id];
        minXResolution_ = std::min(minXResolution_, table[id].horizontalResolution);
        minYResolution_ = std::min(minYResolution_, table[id].verticalResolution);
        smallestPlaneId_ = std::min(smallestPlaneId_, id);
        largestPlaneId_ = std::max(largestPlaneId_, id);
    }
}

int RasterFormat::CountPlanes() const {
    // Ids 1 and 4 alone give 4 by span but 2 by count; with no plane set the span is negative and
    // becomes 0.
    if (countPlanesBySpan_) return std::max(0, largestPlaneId_ - smallestPlaneId_ + 1);
    return static_cast<int>(std::count_if(planes_.begin(), planes_.begin() + slots_,
                                          [](const RasterFormatPlane& p) { return p.Present(); }));
}

void RasterFormat::ListAlso(int id) {
    if (id >= 0 && id < slots_) alsoListed_ |= std::uint32_t{1} << id;
}

bool RasterFormat::ListsPlane(int id) const {
    return HasPlane(id) || (id >= 0 && id < slots_ && (alsoListed_ >> id & 1u) != 0);
}
