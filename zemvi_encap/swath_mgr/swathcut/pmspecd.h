// A print mode's PMSpec records: the plane map, the state-machine number, the
// store info and the division-order table.  The records are checked when they
// are loaded; a print mode whose records do not hold is not there (IsValid).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/recimage.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

// PMSpec key 1, 32 bytes.
struct PmSpecLayout {
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kPlaneMap = 0;
    static constexpr std::size_t kMaxPlaneMap = 20;
    static constexpr std::size_t kStateMachine = 20;
    static constexpr std::size_t kStoreInfoCount = 21;
    static constexpr std::size_t kPlaneMapLength = 22;
    static constexpr std::size_t kDivisionRows = 24;
    static constexpr std::size_t kDivisionColumns = 25;
    static constexpr std::size_t kSpecValue = 28;
};

inline constexpr std::size_t kStoreInfoEntrySize = 8;
inline constexpr int kMaxStoreInfoEntries = 6;
inline constexpr int kStateMachineCount = 5;

// Keys of the PMSpec sub-table.
enum class PmSpecKey : std::uint32_t { Spec = 1, DivisionOrder = 2, StoreInfo = 3 };

class PMSD : public CResourceDescriptor {
public:
    PMSD(const char* name, DatFileSet* datFiles);

    // False when a record is missing or breaks a limit the engine relies on;
    // every getter then answers 0 or nothing.
    bool IsValid() const { return valid_; }

    int GetStateMachineNumber() const { return valid_ ? spec_.U8(PmSpecLayout::kStateMachine) : 0; }
    int GetStoreInfoCount() const { return valid_ ? spec_.U8(PmSpecLayout::kStoreInfoCount) : 0; }
    int GetPlaneMapLength() const { return valid_ ? spec_.U8(PmSpecLayout::kPlaneMapLength) : 0; }
    std::uint32_t GetSpecValue() const { return valid_ ? spec_.U32(PmSpecLayout::kSpecValue) : 0; }

    // Copy out at most out.size() entries or bytes; answer how many.
    int CopyStoreInfo(std::span<StoreInfoEntry> out) const;
    int GetPlaneMap(std::span<std::uint8_t> out) const;

    // Rows and columns are 0, and the table empty, unless both are non-zero.
    void GetDivisionOrderTable(int& rows, int& columns, DbView& table) const;

private:
    bool Check(const EngineProfile& profile);
    // A PMSpec key, by "sorvalen_PMSpec" in the modules that read by name.
    DbView Read(PmSpecKey key);

    char resourceName_[kNameLength] = {};  // empty: read by type

    RecordImage<PmSpecLayout::kSize> spec_;
    DbView storeInfo_;
    DbView divisionOrder_;
    bool valid_ = false;
};
