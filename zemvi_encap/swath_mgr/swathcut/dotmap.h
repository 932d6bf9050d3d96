// The print mode's dot maps: up to 17 items the pen masks of the dot-map
// shinglers are built from.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"

class CDotmapDescriptor : public CResourceDescriptor {
public:
    static constexpr int kItems = 17;
    static constexpr int kResourceNameLength = 32;
    // Bits per dot at byte 2 and the data offset at byte 8.
    static constexpr std::size_t kItemHeader = 12;

    CDotmapDescriptor(const char* name, DatFileSet* datFiles);
    ~CDotmapDescriptor() = default;

    // Item i, cut to its own bytes; empty when i is past the items or the
    // print mode has no such item.
    DbView GetItem(std::uint32_t i) const;
    // The item's data: from its data offset to the item's end; empty when
    // the offset lies outside the item.
    static DbView GetItemData(const DbView& item);
    // 2 bits per dot gives 1, 4 gives 2, 8 gives 3; anything else 1.
    static int GetBitsPerDotCode(const DbView& item);
    const char* ResourceName() const { return resource_; }

private:
    char resource_[kResourceNameLength] = {};
    std::array<DbView, kItems> items_{};
};
