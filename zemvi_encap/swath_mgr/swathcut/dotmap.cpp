#include "zemvi_encap/swath_mgr/swathcut/dotmap.h"


#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/resname.h"

CDotmapDescriptor::CDotmapDescriptor(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    // Cut to the field: a long base name must not run past it.
    MakeResourceName(resource_, BaseName(), "_Dotmap");
    if (datFiles == nullptr) return;
    // Dot maps live only in a print mode's own sub-table.  The common one
    // (slot offset 0) holds the Features record under key 1, which read as a
    // dot map would give the masks arbitrary bytes.
    const DbView& entry = datFiles->ResourceCursor().entry;
    if (entry.Empty() || SlotOffsetOfType(entry, ResourceType::Dotmap) <= 0) return;
    for (std::uint32_t k = 0; k < kItems; ++k) {
        const DbView named = Load(resource_, k);
        const DbView item = LoadRecord(ResourceType::Dotmap, k);
        // A name that does not resolve to the Dotmap slot finds no item.
        if (named.Data() == item.Data() && item.Has(0, kItemHeader)) items_[k] = item;
    }
}

DbView CDotmapDescriptor::GetItem(std::uint32_t i) const { return i < kItems ? items_[i] : DbView{}; }

DbView CDotmapDescriptor::GetItemData(const DbView& item) {
    if (!item.Has(0, kItemHeader)) return {};
    const std::uint32_t offset = item.U32(8);
    return offset >= kItemHeader ? item.From(offset) : DbView{};
}

int CDotmapDescriptor::GetBitsPerDotCode(const DbView& item) {
    switch (item.U16(2)) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: break;
    }
    ZASSERT(false, 0, "doh! invalid value!");
    return 1;
}
