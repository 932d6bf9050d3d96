// The print-mode databases a render module searches: the compiled-in
// databases of its printer model, an optional override file, the directory
// search over them, and the per-job lookup state (alternate-database flag and
// resource cursor).  The lookup state lives here, in the set the swath manager
// owns, so that two module objects in one process never see each other's
// print mode.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/features.h"

// NameID = 1 + sum(factor[i] * input[i]) over variant, media, quality,
// job kind and pen set, cut to 16 bits.
struct NameIdRule {
    std::array<std::uint32_t, 5> factor;
    std::array<int, 5> maxInput;  // largest meaningful value of each input; -1: not an input
    std::uint32_t maxKey;
    bool fallbackChain;  // false: one try, no pen set, no fallback
};

// One printer model: its compiled-in databases (numbers handed to the module's
// database function; 0 = none) and its print-zone geometry.
struct ModelRecord {
    int primaryDatabase;
    int alternateDatabase;
    std::int32_t zoneOffset;        // 1/7200 inch
    std::uint32_t carriageLength;   // 1/7200 inch
    std::array<std::uint32_t, 6> planeOffsets;  // 1/300 inch
};

struct PmSpecFields;  // pmspecd.h

struct DatabaseProfile {
    DatLayout layout;
    bool resourcesByName;       // "<prefix>_Selected" / "<prefix>_Features" loads
    NameIdRule nameId;
    FeaturesLayout features;
    std::size_t mediaSpeedSize;     // bytes of MediaSpeed key 1 that are copied out
    std::size_t mediaDryTimeSize;   // bytes of MediaSpeed key 2 that are copied out
    bool hasQuo;                    // slot 1 holds the Quo block (dalmor: pen temperatures)
    std::int32_t alternateOption;   // the engine option that selects the alternate database
    std::span<const ModelRecord> modelTable;
    std::span<const std::uint8_t> (*compiledDatabase)(int number);
    // Reads and validates the module's override file; empty when there is none
    // or it is not valid.  Null: the module has no override file.
    std::shared_ptr<const std::vector<std::uint8_t>> (*loadOverride)();
    const PmSpecFields* pmSpec = nullptr;  // PMSpec key 1's form; null: the 32-byte one
};

// Where a directory search left off: the tables region of the database the
// entry came from, and the entry.  Both empty when nothing was found.
struct CursorRecord {
    DbView tables;
    DbView entry;
    bool Found() const { return !entry.Empty(); }
};

class DatFileSet {
public:
    DatFileSet() = default;
    DatFileSet(const EngineProfile& profile, std::optional<DatTable> primary, std::optional<DatTable> alternate = {});

    // The databases of the profile's printer model, and its override file when
    // the module has one and the file is valid.
    static DatFileSet ForModel(const EngineProfile& profile, int modelIndex);

    // Adopts an override image after validating it whole; false (and no
    // override) when it is not valid.
    bool SetOverride(std::shared_ptr<const std::vector<std::uint8_t>> image);
    void ClearOverride();

    const EngineProfile* Profile() const { return profile_; }
    const DatabaseProfile* Database() const { return profile_ != nullptr ? profile_->database : nullptr; }
    bool OverridePresent() const { return overridePresent_; }
    const DatTable& OverrideTable() const { return override_; }
    const DatTable& PrimaryTable() const { return primary_; }
    const DatTable& AlternateTable() const { return alternate_; }

    // The record with `key` in the slot a resource name stands for ("_PMSpec",
    // "sorvalen_MediaSpeed", ...), searched in `entry`'s sub-tables.
    DbView FindByName(const DbView& entry, std::string_view name, std::uint32_t key, const DbView& tables) const;
    // As FindByName, with the record cut to its own bytes.
    DbView FindRecordByName(const DbView& entry, std::string_view name, std::uint32_t key, const DbView& tables) const;
    // The resource type a name stands for; DirectoryEntry (no slot: the
    // common sub-table) for a name the modules do not know.
    ResourceType TypeOfName(std::string_view name) const;

    // Per job, at every page set-up: 2 (search the alternate database) or 1.
    void SetAlternateDatabaseFlag(int flag) { alternateFlag_ = flag; }
    // The flag for the job's engine option: 2 when it is the module's
    // alternate-database option, else 1.
    void SetAlternateDatabaseOption(std::int32_t engineOption);
    int AlternateDatabaseFlag() const { return alternateFlag_; }

    // The resource cursor: created by the first load, set by every print-mode
    // choice, freed with the page's swath cutter.
    CursorRecord& ResourceCursor();
    bool HasResourceCursor() const { return cursor_.has_value(); }
    const std::optional<CursorRecord>& CurrentCursor() const { return cursor_; }
    void FreeResourceCursor() { cursor_.reset(); }

private:
    const EngineProfile* profile_ = nullptr;
    bool overridePresent_ = false;
    DatTable override_;
    DatTable primary_;
    DatTable alternate_;
    std::shared_ptr<const std::vector<std::uint8_t>> overrideImage_;
    int alternateFlag_ = 1;
    std::optional<CursorRecord> cursor_;
};

// Finds the directory entry whose key (the low 16 bits of its NameID) is
// `key` in the table the set chooses, and writes it into `cursor` ({empty,
// empty} when no entry matches).  Reports success in every case.
bool FindDatFileEntry(const DatFileSet& datFiles, std::uint16_t key, CursorRecord& cursor);

// "sorvalen_Features" or "belmaz_Features": the common entry's Features record.
bool IsFeaturesResourceName(std::string_view name);

// The smart-pass condition's row filter: every range is accepted.
int AcceptRowRange(int plane, std::int32_t firstRow, std::int32_t lastRow);
