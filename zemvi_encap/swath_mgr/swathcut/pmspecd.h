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

// Where PMSpec key 1 keeps its fields.  The default is the 32-byte record;
// a module with another form names its own in its database profile.
struct PmSpecFields {
    std::size_t size = 32;
    std::size_t planeMap = 0;
    std::size_t maxPlaneMap = 20;
    std::size_t stateMachine = 20;
    std::size_t storeInfoCount = 21;
    std::size_t planeMapLength = 22;
    bool divisionOrder = true;  // whether a division-order table may follow
    std::size_t divisionRows = 24;
    std::size_t divisionColumns = 25;
    std::size_t specValue = 28;
    int lastStateMachine = 5;
};

inline constexpr std::size_t kStoreInfoEntrySize = 8;
inline constexpr int kMaxStoreInfoEntries = 6;

// Keys of the PMSpec sub-table.
enum class PmSpecKey : std::uint32_t { Spec = 1, DivisionOrder = 2, StoreInfo = 3 };

class PMSD : public CResourceDescriptor {
public:
    PMSD(const char* name, DatFileSet* datFiles);

    // False when a record is missing or breaks a limit the engine relies on;
    // every getter then answers 0 or nothing.
    bool IsValid() const { return valid_; }

    int GetStateMachineNumber() const { return valid_ ? spec_.U8(fields_.stateMachine) : 0; }
    int GetStoreInfoCount() const { return valid_ ? spec_.U8(fields_.storeInfoCount) : 0; }
    int GetPlaneMapLength() const { return valid_ ? spec_.U8(fields_.planeMapLength) : 0; }
    std::uint32_t GetSpecValue() const { return valid_ ? spec_.U32(fields_.specValue) : 0; }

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

    // Large enough for every module's form.
    static constexpr std::size_t kMaxSize = 64;
    PmSpecFields fields_{};
    RecordImage<kMaxSize> spec_;
    DbView storeInfo_;
    DbView divisionOrder_;
    bool valid_ = false;
};
