/*
 * Holds the databases for one printer model and answers two kinds of lookup in them: which
 * directory entry fits a print-mode key, and which record of that entry a resource name stands
 * for. ForModel opens and checks the compiled-in tables, then tries the override file.
 * FindDatFileEntry picks one table and fills a CursorRecord, whose entry and tables views are then
 * passed together to FindByName or FindRecordByName. Both views must come from the same database,
 * because slot offsets count from that database's own tables region.
 */
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

#include <utility>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"

// An absent table stays default-constructed, so Present() is false and a search that lands on it
// finds nothing.
DatFileSet::DatFileSet(const EngineProfile& profile, std::optional<DatTable> primary, std::optional<DatTable> alternate)
    : profile_(&profile) {
    if (primary) primary_ = *primary;
    if (alternate) alternate_ = *alternate;
}

DatFileSet DatFileSet::ForModel(const EngineProfile& profile, int modelIndex) {
    DatFileSet set;
    set.profile_ = &profile;
    const DatabaseProfile* db = profile.database;
    if (db == nullptr) return set;
    const bool modelKnown = modelIndex >= 0 && static_cast<std::size_t>(modelIndex) < db->modelTable.size();
    ZASSERT(modelKnown, 0, "doh! unknown printer model");
    if (!modelKnown) return set;

    const ModelRecord& model = db->modelTable[static_cast<std::size_t>(modelIndex)];
    // Number 0, a missing database function and a refused database all give the same absent table,
    // so one bad database does not keep the other from being used.
    auto open = [&](int number) {
        DatTable table;
        if (number == 0 || db->compiledDatabase == nullptr) return table;
        const auto opened = OpenDatTable(db->compiledDatabase(number), db->layout);
        // The header test comes first because CheckDatabase needs an opened table to work on.
        const bool valid = opened && CheckDatabase(*opened, *db, false).ok;
        ZASSERT(valid, 0, "invalid print-mode database");
        if (valid) table = *opened;
        return table;
    };
    set.primary_ = open(model.primaryDatabase);
    set.alternate_ = open(model.alternateDatabase);
    // The result can be ignored: a null or refused image leaves no override, and searches go on in
    // the compiled-in tables.
    if (db->loadOverride != nullptr) set.SetOverride(db->loadOverride());
    return set;
}

bool DatFileSet::SetOverride(std::shared_ptr<const std::vector<std::uint8_t>> image) {
    // The old override goes before the new image is judged, so a refused image leaves the set
    // without one rather than with the earlier file.
    ClearOverride();
    const DatabaseProfile* db = Database();
    if (image == nullptr || db == nullptr) return false;
    const auto table = OpenDatTable(*image, db->layout);
    if (!table || !CheckDatabase(*table, *db, true).ok) return false;
    // The table's views point into the vector's bytes. Moving the shared pointer leaves the vector
    // where it is and keeps it alive as long as override_ refers to it.
    overrideImage_ = std::move(image);
    override_ = *table;
    overridePresent_ = true;
    return true;
}

void DatFileSet::ClearOverride() {
    // A print mode chosen from the file goes with it.
    if (overridePresent_) cursor_.reset();
    overridePresent_ = false;
    override_ = DatTable{};
    overrideImage_.reset();
}

void DatFileSet::SetAlternateDatabaseOption(std::int32_t engineOption) {
    const DatabaseProfile* db = Database();
    // An alternateOption of 0 means the module has no such option, so an engine option of 0 still
    // gives flag 1.
    alternateFlag_ = db != nullptr && db->alternateOption != 0 && engineOption == db->alternateOption ? 2 : 1;
}

// Creates an empty cursor on first use, so Found() is false until a search fills it. The reference
// ends with FreeResourceCursor, or with ClearOverride while an override is present.
CursorRecord& DatFileSet::ResourceCursor() {
    if (!cursor_) cursor_.emplace();
    return *cursor_;
}

bool FindDatFileEntry(const DatFileSet& datFiles, std::uint16_t key, CursorRecord& cursor) {
    const bool useOverride = datFiles.OverridePresent();
    // An override wins over the flag. Without one, flag 2 has the tested bit set and picks the
    // alternate table, but only if that is present; flag 1 (1 & 2 = 0) picks the primary.
    const DatTable& table = useOverride ? datFiles.OverrideTable()
                            : ((datFiles.AlternateDatabaseFlag() & 2) != 0 && datFiles.AlternateTable().Present())
                                ? datFiles.AlternateTable()
                                : datFiles.PrimaryTable();
    // Cleared before searching, so a miss cannot leave the previous print mode behind. Callers
    // must ask cursor.Found(), since the return value is true either way.
    cursor = CursorRecord{};
    if (!table.Present()) return true;
    for (std::int32_t i = 0; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::uint16_t word = EntryKey(entry);
        // An override file holds one print mode: key 0 finds its first entry
        // and any other key its first non-zero entry.
        const bool match = word == key || (useOverride && (key == 0 || word != 0));
        // With override keys 0, 37, 512, a search for 512 stops at 37, the first non-zero key. In
        // the other tables only an equal key matches, and the first of several equal ones wins.
        if (match) {
            cursor = CursorRecord{table.Tables(), entry};
            return true;
        }
    }
    return true;
}

bool IsFeaturesResourceName(std::string_view name) { return name == "sorvalen_Features" || name == "belmaz_Features"; }

ResourceType DatFileSet::TypeOfName(std::string_view name) const {
    struct Kind {
        std::string_view word;
        ResourceType type;
    };
    const DatabaseProfile* db = Database();
    const bool slotOneIsQuo = db == nullptr || db->hasQuo;
    // Slot 1 answers to just one of the two words: where hasQuo is false, "_PenTemp" maps to it
    // and "_Quo" counts as an unknown name.
    const Kind kinds[] = {{"MediaSpeed", ResourceType::MediaSpeed}, {slotOneIsQuo ? "Quo" : "PenTemp", ResourceType::Quo},
                          {"PMSpec", ResourceType::PMSpec},         {"Shingler", ResourceType::Shingler},
                          {"Transition", ResourceType::Transition}, {"Dotmap", ResourceType::Dotmap}};
    // A name the modules do not know searches the sub-table at the very start
    // of the tables region, as a type without a slot does.
    ResourceType type = IsFeaturesResourceName(name) ? ResourceType::Features : ResourceType::DirectoryEntry;
    for (const Kind& kind : kinds) {
        for (std::string_view prefix : {"sorvalen_", "belmaz_", "_"}) {
            // The length test makes prefix and word cover the whole name: "belmaz_Dotmap" is 7 + 6
            // = 13 characters and matches, while a name with anything extra between or around them
            // does not.
            if (name.size() == prefix.size() + kind.word.size() && name.starts_with(prefix) && name.ends_with(kind.word)) {
                type = kind.type;
            }
        }
    }
    return type;
}

DbView DatFileSet::FindByName(const DbView& entry, std::string_view name, std::uint32_t key, const DbView& tables) const {
    if (entry.Empty()) return {};
    return ResourceSlotOfType(entry, TypeOfName(name), key, tables);
}

DbView DatFileSet::FindRecordByName(const DbView& entry, std::string_view name, std::uint32_t key,
                                    const DbView& tables) const {
    // An unknown name maps to offset 0 whatever the entry holds, so without this test an entry
    // that was not found would still yield records of the common sub-table.
    if (entry.Empty()) return {};
    return FindRecordInResourceSubTable(tables, SlotOffsetOfType(entry, TypeOfName(name)), key);
}

int AcceptRowRange(int /*plane*/, std::int32_t /*firstRow*/, std::int32_t /*lastRow*/) { return 1; }
