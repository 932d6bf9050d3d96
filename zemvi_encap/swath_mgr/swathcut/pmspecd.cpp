/*
 * Loads the three PMSpec records of a print mode and checks them against the engine profile before
 * any getter answers from them. The constructor settles the field layout first, because the copy
 * and all later offsets depend on it. The spec itself is copied into the object, while store info
 * and division order stay views of the loaded records.
 */
#include "zemvi_encap/swath_mgr/swathcut/pmspecd.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

// valid_ is set last, so each early return leaves the print mode invalid. A missing division order
// does not stop the load; Check decides whether it was needed.
PMSD::PMSD(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    const DatabaseProfile* db = Database();
    if (db != nullptr && db->resourcesByName &&
        !ResourceNameFits(FormatResourceName(resourceName_, "%s_PMSpec", "sorvalen"))) {
        return;
    }
    if (db != nullptr && db->pmSpec != nullptr) fields_ = *db->pmSpec;
    // spec_ holds kMaxSize bytes, so a profile with a larger form is refused before the copy.
    if (fields_.size > kMaxSize) return;
    const DbView spec = Read(PmSpecKey::Spec);
    ZASSERT(!spec.Empty(), 0, "Couldn't load PMSpec Resource");
    if (!spec_.CopyFrom(spec, fields_.size)) return;
    divisionOrder_ = Read(PmSpecKey::DivisionOrder);
    storeInfo_ = Read(PmSpecKey::StoreInfo);
    ZASSERT(!storeInfo_.Empty(), 0, "Couldn't load StoreInfo Resource");
    valid_ = Profile() != nullptr && Check(*Profile());
}

DbView PMSD::Read(PmSpecKey key) {
    const auto k = static_cast<std::uint32_t>(key);
    return resourceName_[0] != '\0' ? LoadRecord(resourceName_, k) : LoadRecord(ResourceType::PMSpec, k);
}

// Limits come before the reads that rely on them: the entry count bounds the store info loop, and
// the map length must be at least 1 before its last byte is looked up.
bool PMSD::Check(const EngineProfile& profile) {
    const int machine = spec_.U8(fields_.stateMachine);
    const int count = spec_.U8(fields_.storeInfoCount);
    const int length = spec_.U8(fields_.planeMapLength);
    if (machine < 1 || machine > fields_.lastStateMachine) return false;
    if (count < 1 || count > kMaxStoreInfoEntries) return false;
    if (!storeInfo_.Has(0, static_cast<std::size_t>(count) * kStoreInfoEntrySize)) return false;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kStoreInfoEntrySize;
        // Each entry takes 8 bytes, with the input plane in byte 7 and a 16-bit value at 4 that
        // must not be 0. For the second entry these are bytes 15 and 12.
        if (storeInfo_.U8(at + 7) >= profile.inputPlanes || storeInfo_.U16(at + 4) == 0) return false;
    }
    // The map is walked up to each end marker: it must end in one and hold
    // only input planes otherwise.
    if (length < 1 || static_cast<std::size_t>(length) > fields_.maxPlaneMap) return false;
    if (spec_.U8(fields_.planeMap + static_cast<std::size_t>(length) - 1) != profile.planeAll) return false;
    for (int i = 0; i < length; ++i) {
        const int plane = spec_.U8(fields_.planeMap + static_cast<std::size_t>(i));
        if (plane >= profile.inputPlanes && plane != profile.planeAll) return false;
    }
    if (!fields_.divisionOrder) return true;
    const std::size_t rows = spec_.U8(fields_.divisionRows);
    const std::size_t columns = spec_.U8(fields_.divisionColumns);
    // One byte per cell: 4 rows by 8 columns need 32 bytes. If either is 0 there is no table, and
    // the record may be missing.
    return rows == 0 || columns == 0 || divisionOrder_.Has(0, rows * columns);
}

// A shorter `out` gets the first entries only, so callers must use the returned count.
int PMSD::CopyStoreInfo(std::span<StoreInfoEntry> out) const {
    ZASSERT(!storeInfo_.Empty(), 0, "doh!");
    const int count = std::min<int>(GetStoreInfoCount(), static_cast<int>(out.size()));
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kStoreInfoEntrySize;
        out[static_cast<std::size_t>(i)] = StoreInfoEntry{storeInfo_.U16(at), storeInfo_.U16(at + 2),
                                                          storeInfo_.U16(at + 4), storeInfo_.U8(at + 6),
                                                          storeInfo_.U8(at + 7)};
    }
    return count;
}

int PMSD::GetPlaneMap(std::span<std::uint8_t> out) const {
    const int count = std::min<int>(GetPlaneMapLength(), static_cast<int>(out.size()));
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = spec_.U8(fields_.planeMap + static_cast<std::size_t>(i));
    return count;
}

// The view covers exactly rows * columns bytes, even when the record is longer.
void PMSD::GetDivisionOrderTable(int& rows, int& columns, DbView& table) const {
    rows = valid_ && fields_.divisionOrder ? spec_.U8(fields_.divisionRows) : 0;
    columns = valid_ && fields_.divisionOrder ? spec_.U8(fields_.divisionColumns) : 0;
    if (rows == 0 || columns == 0) {
        rows = columns = 0;
        table = {};
        return;
    }
    table = divisionOrder_.Sub(0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
}
