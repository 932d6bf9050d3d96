#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/features.h"

namespace {

constexpr std::size_t kHeadedDirectory = 12;
constexpr std::size_t kBareDirectory = 4;
constexpr std::size_t kQuoBlockSize = 52;

bool Aligned4(std::size_t offset) { return offset % 4 == 0; }

// Checks each slot's sub-table once (entries share them) and answers the image
// offsets of its records with keys 1 and 2 (0 when absent); `ok` turns false
// on anything out of bounds.
struct SubTableCheck {
    struct Found {
        std::size_t key1 = 0;
        std::size_t key2 = 0;
    };

    explicit SubTableCheck(const DatTable& checkedTable) : table(checkedTable) {}

    const DatTable& table;
    bool ok = true;
    std::unordered_map<std::int32_t, Found> checked;

    Found Check(std::int32_t slotOffset) {
        if (slotOffset == -1) return {};
        if (const auto done = checked.find(slotOffset); done != checked.end()) return done->second;
        const DbView tables = table.Tables();
        if (slotOffset < 0 || !tables.Has(static_cast<std::size_t>(slotOffset), 4)) {
            ok = false;
            return {};
        }
        const auto start = static_cast<std::size_t>(slotOffset);
        const std::uint32_t count = tables.U32(start);
        if (count > (tables.Size() - start - 4) / 8) {
            ok = false;
            return {};
        }
        Found found;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t pair = start + 4 + static_cast<std::size_t>(i) * 8;
            const std::uint32_t key = tables.U32(pair);
            const std::uint32_t offset = tables.U32(pair + 4);
            const std::size_t record = start + offset;
            const std::size_t at = table.TablesOffset() + record;  // in the image
            if (offset >= tables.Size() || !tables.Has(record, 1) || !Aligned4(at)) {
                ok = false;
                return {};
            }
            if (key == 1 && found.key1 == 0) found.key1 = at;
            if (key == 2 && found.key2 == 0) found.key2 = at;
        }
        checked.emplace(slotOffset, found);
        return found;
    }
};

bool RecordFits(const DatTable& table, std::size_t imageOffset, std::size_t size) {
    return imageOffset == 0 || table.image.Has(imageOffset, size);
}

}  // namespace

std::optional<DatTable> OpenDatTable(std::span<const std::uint8_t> bytes, DatLayout layout) {
    const DbView image(bytes);
    DatTable table;
    table.image = image;
    std::int32_t entrySize = 0;
    if (layout == DatLayout::Headed) {
        if (!image.Has(0, kHeadedDirectory) || std::memcmp(image.Data(), "TDNG", 4) != 0) return std::nullopt;
        table.entryCount = image.I16(8);
        entrySize = image.I16(10);
        table.directoryOffset = kHeadedDirectory;
    } else {
        if (!image.Has(0, kBareDirectory)) return std::nullopt;
        table.entryCount = image.U16(0);
        entrySize = image.U16(2);
        table.directoryOffset = kBareDirectory;
    }
    // Entries shorter than the six slots, or sizes that would put records off
    // their 4-byte boundaries, are not this format.
    if (table.entryCount <= 0 || entrySize < static_cast<std::int32_t>(kDirectoryEntrySize) || entrySize % 4 != 0) {
        return std::nullopt;
    }
    table.strideWords = entrySize / 2;
    if (!image.Has(table.directoryOffset, static_cast<std::size_t>(table.entryCount) * table.EntrySize())) {
        return std::nullopt;
    }
    return table;
}

bool ValidateDatabase(const DatTable& table, const DatabaseProfile& profile, bool asOverride) {
    if (!table.Present()) return false;
    SubTableCheck check(table);
    bool featuresFound = false;
    for (std::int32_t i = 0; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const bool common = asOverride ? i == 0 : entry.U16(0) == 0;
        const SubTableCheck::Found slot0 = check.Check(entry.I32(4));
        const std::size_t mediaSpeed = slot0.key1;
        const std::size_t dryTime = slot0.key2;
        const std::size_t quo = check.Check(entry.I32(8)).key1;
        for (int slot = 2; slot < kDirectorySlots; ++slot) check.Check(entry.I32(4 + 4 * slot));
        if (!check.ok) return false;
        if (common && !featuresFound) {
            // The entry key 0 finds carries the Features record in slot 0.
            FeaturesRecord features;
            if (mediaSpeed == 0 || !DecodeFeaturesRecord(table.image.From(mediaSpeed), profile.features, features)) return false;
            featuresFound = true;
            if (entry.U16(0) == 0) continue;
        }
        if (!RecordFits(table, mediaSpeed, profile.mediaSpeedSize) ||
            !RecordFits(table, dryTime, profile.mediaDryTimeSize) ||
            (profile.hasQuo && !RecordFits(table, quo, kQuoBlockSize))) {
            return false;
        }
    }
    return featuresFound;
}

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
    auto open = [&](int number) {
        DatTable table;
        if (number == 0 || db->compiledDatabase == nullptr) return table;
        const auto opened = OpenDatTable(db->compiledDatabase(number), db->layout);
        const bool valid = opened && ValidateDatabase(*opened, *db, false);
        ZASSERT(valid, 0, "invalid print-mode database");
        if (valid) table = *opened;
        return table;
    };
    set.primary_ = open(model.primaryDatabase);
    set.alternate_ = open(model.alternateDatabase);
    if (db->loadOverride != nullptr) set.SetOverride(db->loadOverride());
    return set;
}

bool DatFileSet::SetOverride(std::shared_ptr<const std::vector<std::uint8_t>> image) {
    ClearOverride();
    const DatabaseProfile* db = Database();
    if (image == nullptr || db == nullptr) return false;
    const auto table = OpenDatTable(*image, db->layout);
    if (!table || !ValidateDatabase(*table, *db, true)) return false;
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
    alternateFlag_ = db != nullptr && db->alternateOption != 0 && engineOption == db->alternateOption ? 2 : 1;
}

CursorRecord& DatFileSet::ResourceCursor() {
    if (!cursor_) cursor_.emplace();
    return *cursor_;
}

bool FindDatFileEntry(const DatFileSet& datFiles, std::uint16_t key, CursorRecord& cursor) {
    const bool useOverride = datFiles.OverridePresent();
    const DatTable& table = useOverride ? datFiles.OverrideTable()
                            : ((datFiles.AlternateDatabaseFlag() & 2) != 0 && datFiles.AlternateTable().Present())
                                ? datFiles.AlternateTable()
                                : datFiles.PrimaryTable();
    cursor = CursorRecord{};
    if (!table.Present()) return true;
    for (std::int32_t i = 0; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::uint16_t word = entry.U16(0);
        // An override file holds one print mode: key 0 finds its first entry
        // and any other key its first non-zero entry.
        const bool match = word == key || (useOverride && (key == 0 || word != 0));
        if (match) {
            cursor = CursorRecord{table.Tables(), entry};
            return true;
        }
    }
    return true;
}

bool IsFeaturesResourceName(std::string_view name) { return name == "sorvalen_Features" || name == "belmaz_Features"; }

DbView DatFileSet::FindByName(const DbView& entry, std::string_view name, std::uint32_t key, const DbView& tables) const {
    if (entry.Empty()) return {};
    struct Kind {
        std::string_view word;
        int slot;
    };
    const DatabaseProfile* db = Database();
    const bool slotOneIsQuo = db == nullptr || db->hasQuo;
    const Kind kinds[] = {{"MediaSpeed", 0}, {slotOneIsQuo ? "Quo" : "PenTemp", 1}, {"PMSpec", 2},
                          {"Shingler", 3},   {"Transition", 4},                    {"Dotmap", 5}};
    // A name the modules do not know searches the sub-table at the very start
    // of the tables region.
    int slot = IsFeaturesResourceName(name) ? 0 : -1;
    for (const Kind& kind : kinds) {
        for (std::string_view prefix : {"sorvalen_", "belmaz_", "_"}) {
            if (name.size() == prefix.size() + kind.word.size() && name.starts_with(prefix) && name.ends_with(kind.word)) {
                slot = kind.slot;
            }
        }
    }
    const std::int32_t offset = slot < 0 ? 0 : entry.I32(4 + 4 * static_cast<std::size_t>(slot));
    return FindInResourceSubTable(tables, offset, key);
}

int AcceptRowRange(int /*plane*/, std::int32_t /*firstRow*/, std::int32_t /*lastRow*/) { return 1; }
