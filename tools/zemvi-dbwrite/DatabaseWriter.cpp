/*
 * Turns a description of sub-tables, records and directory entries into the bytes of one database,
 * or throws an error that names the source line where one is known. BuildDatabase drives it: names
 * are resolved, records encoded, and under strict checks the whole is held against the rules of
 * its module before anything is laid out. Then come an optional header, the directory and the
 * tables region, whose offsets count from the region's start. The encoded lists run parallel to
 * the description's tables and records, so the steps share plain indices. Last, the finished bytes
 * are read back and verified.
 */
#include "tools/zemvi-dbwrite/DatabaseWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "tools/zemvi-dbwrite/DalmorModeRecords.h"
#include "tools/zemvi-dbwrite/ModuleCheck.h"
#include "tools/zemvi-dbwrite/UberModeRecords.h"
#include "zemvi_encap/swath_mgr/swathcut/features.h"

namespace dbwrite {

// ---- The C++ description ------------------------------------------------------------------

Record& Record::Add(FieldType type, std::string name, std::vector<std::int64_t> values,
                    std::optional<std::uint32_t> offset) {
    // Only stores the field; widths and the expected offset are tested when the record is encoded.
    // Returns the record so that calls can be chained.
    fields.push_back(Field{std::move(name), type, std::move(values), offset, {}});
    return *this;
}

Record& Record::Bytes(std::string name, std::span<const std::uint8_t> bytes) {
    return Add(FieldType::U8, std::move(name), std::vector<std::int64_t>(bytes.begin(), bytes.end()));
}

Record& Record::Zero(std::string name, std::size_t count) {
    return Add(FieldType::U8, std::move(name), std::vector<std::int64_t>(count, 0));
}

// The caller fills the record through the returned reference; treat it as good only until the next
// record is added.
Record& SubTable::Add(std::uint32_t key, std::string label) {
    records.push_back(Record{key, std::move(label), {}, {}, {}});
    return records.back();
}

// Holds a key and the key it shares, and no fields. The target need not exist yet, since it is
// looked up at encoding.
Record& SubTable::Alias(std::uint32_t key, std::uint32_t sameAs) {
    records.push_back(Record{key, {}, {}, sameAs, {}});
    return records.back();
}

SubTable& DatabaseSource::AddSubTable(std::string name) {
    subTables.push_back(SubTable{std::move(name), {}, {}, {}});
    return subTables.back();
}

// Finds the common table or creates it, so repeated calls work on the same one.
SubTable& DatabaseSource::Common() {
    for (SubTable& table : subTables) {
        if (table.name == kCommonTable) return table;
    }
    return AddSubTable(kCommonTable);
}

DirectoryEntry& DatabaseSource::AddEntry(std::uint32_t nameId, std::array<SlotRef, kSlotCount> slots) {
    entries.push_back(DirectoryEntry{nameId, std::move(slots), {}});
    return entries.back();
}

// Strict checks want this entry first in the directory, so call it before any AddEntry.
DirectoryEntry& DatabaseSource::AddEntryZero() {
    std::array<SlotRef, kSlotCount> slots;
    slots.fill(SlotRef::Common());
    return AddEntry(0, std::move(slots));
}

// The offset counts from the start of the tables region, as directory slots store it; add
// tablesStart to get a position in the bytes. Records, by contrast, carry absolute positions.
std::size_t BuiltDatabase::SubTableOffset(std::string_view name) const {
    for (const PlacedSubTable& table : subTables) {
        if (table.name == name) return table.offset;
    }
    throw std::out_of_range("no sub-table '" + std::string(name) + "'");
}

// A linear search that gives the first match. For an alias it returns the alias's own key with the
// position and size of the record it shares.
const PlacedRecord& BuiltDatabase::RecordOf(std::string_view subTable, std::uint32_t key) const {
    for (const PlacedRecord& record : records) {
        if (record.subTable == subTable && record.key == key) return record;
    }
    throw std::out_of_range("no record " + std::to_string(key) + " in sub-table '" + std::string(subTable) + "'");
}

const char* ModuleName(Module module) {
    switch (module) {
    case Module::Orvel: return "orvel";
    case Module::Kestrin: return "kestrin";
    case Module::Dalmor: return "dalmor";
    }
    return "?";
}

namespace {

// ---- What each module allows ----------------------------------------------------------------

struct KeyRange {
    std::uint32_t first;
    std::uint32_t last;
};

// A record that must have exactly this size when it stands under this key in this slot; `record`
// is only its name for messages.
struct FixedSize {
    int slot;
    std::uint32_t key;
    std::size_t size;
    const char* record;
};

// The keys each slot takes in a module's databases, and the records that the
// module copies whole and so must have their exact size.
struct ModuleRules {
    // Whether the file starts with the mark and the format value. Without them it starts directly
    // with the entry count.
    bool header;
    // Written when the description gives no format value of its own.
    std::uint32_t formatValue;
    std::uint32_t maxNameId;
    std::size_t featuresSize;
    std::array<const char*, kSlotCount> slotNames;
    std::array<std::vector<KeyRange>, kSlotCount> slotKeys;
    std::vector<FixedSize> fixedSizes;
    // Slots a print mode may point at the common sub-table: a load there
    // finds the Features record under key 1.
    std::array<bool, kSlotCount> commonSlots;
    // The module's own checks of a whole description, if it has any.
    void (*checkModes)(const DatabaseSource&) = nullptr;
};

// The tables are function-local statics: built once, on first use, and alive to the end of the
// program, so callers may keep the reference.
const ModuleRules& RulesOf(Module module) {
    static const ModuleRules orvel{
        .header = true,
        .formatValue = 604,
        .maxNameId = 46655,
        .featuresSize = 392,
        .slotNames = {"MediaSpeed", "Quo", "PMSpec", "Shingler", "Transition", "Dotmap"},
        .slotKeys = {{{{1, 5}}, {{1, 1}}, {{1, 3}}, {{0, 7}}, {{1, 58}}, {{1, 7}}}},
        .fixedSizes = {{.slot = 0, .key = 1, .size = 136, .record = "MediaSpeedRecord"},
                       {.slot = 0, .key = 2, .size = 248, .record = "MediaDryTimeRecord"},
                       {.slot = 1, .key = 1, .size = 52, .record = "QuoBlock"},
                       {.slot = 2, .key = 1, .size = 32, .record = "PMSpec record"}},
        .commonSlots = {false, false, true, true, true, false}};
    // Slot 5 has an empty key list, so any record of a table placed there is refused; in practice
    // that slot is `none` or `common`, which commonSlots permits.
    static const ModuleRules kestrin{
        .header = true,
        .formatValue = 533,
        .maxNameId = 46655,
        .featuresSize = 212,
        .slotNames = {"MediaSpeed", "Quo", "PMSpec", "Shingler", "Transition", "Dotmap"},
        .slotKeys = {{{{1, 2}}, {{1, 1}}, {{1, 3}}, {{1, 9}}, {{1, 56}}, {}}},
        .fixedSizes = {{.slot = 0, .key = 1, .size = 100, .record = "MediaSpeedRecord"},
                       {.slot = 0, .key = 2, .size = 12, .record = "MediaDryTimeRecord"},
                       {.slot = 1, .key = 1, .size = 52, .record = "QuoBlock"}},
        .commonSlots = {false, false, false, false, false, true}};
    // PMSpec takes keys 1 and 3 but not 2, hence two ranges. This is the one module without a
    // header and the one with a check of its own in checkModes.
    static const ModuleRules dalmor{
        .header = false,
        .formatValue = 0,
        .maxNameId = 1295,
        .featuresSize = 16,
        .slotNames = {"MediaSpeed", "PenTemp", "PMSpec", "Shingler", "Transition", "Dotmap"},
        .slotKeys = {{{{1, 2}}, {{1, 2}}, {{1, 1}, {3, 3}}, {{1, 8}}, {{1, 48}}, {{0, 16}}}},
        .fixedSizes = {{.slot = 0, .key = 1, .size = 100, .record = "MediaSpeedRecord"},
                       {.slot = 0, .key = 2, .size = 12, .record = "MediaDryTimeRecord"},
                       {.slot = 1, .key = 1, .size = 24, .record = "pen-temperature limits"},
                       {.slot = 1, .key = 2, .size = 176, .record = "pen-temperature table"},
                       {.slot = 2, .key = 1, .size = 36, .record = "PMSpec record"}},
        .commonSlots = {false, false, false, false, false, true},
        .checkModes = CheckDalmorDotmaps};
    switch (module) {
    case Module::Kestrin: return kestrin;
    case Module::Dalmor: return dalmor;
    case Module::Orvel: break;
    }
    return orvel;
}

// The sizes the module's readers take, from the fixed record sizes.
ModuleReading ReadingOf(Module module, const ModuleRules& rules) {
    // slotNames holds plain char pointers, so one side is made a std::string; `==` on two pointers
    // would compare addresses and not text.
    ModuleReading reading{.module = module, .hasQuo = std::string(rules.slotNames[1]) == "Quo"};
    // Takes the sizes from fixedSizes, so the read-back check and the slot check cannot drift
    // apart.
    for (const FixedSize& fixed : rules.fixedSizes) {
        if (fixed.slot == 0 && fixed.key == 1) reading.mediaSpeedSize = fixed.size;
        if (fixed.slot == 0 && fixed.key == 2) reading.mediaDryTimeSize = fixed.size;
    }
    return reading;
}

// Text for messages: {1,1} and {3,3} give "1, 3", and {1,58} gives "1..58".
std::string Describe(const std::vector<KeyRange>& ranges) {
    if (ranges.empty()) return "none";
    std::string text;
    for (const KeyRange& range : ranges) {
        if (!text.empty()) text += ", ";
        text += std::to_string(range.first);
        if (range.last != range.first) text += ".." + std::to_string(range.last);
    }
    return text;
}

// False for an empty list, which is how a slot that takes no keys refuses each one.
bool Allowed(const std::vector<KeyRange>& ranges, std::uint32_t key) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [key](const KeyRange& r) { return key >= r.first && key <= r.last; });
}

// ---- Messages -------------------------------------------------------------------------------

[[noreturn]] void Fail(const SourcePlace& place, const std::string& message) {
    // A place with neither file nor line belongs to a fault of the whole database or to a
    // description made in C++; the message then goes out bare.
    if (place.file.empty() && place.line == 0) throw SourceError(message);
    throw SourceError(place.file + ":" + std::to_string(place.line) + ": " + message);
}

// Records of C++ descriptions have no line; their sub-table may.
const SourcePlace& PlaceOf(const SubTable& table, const Record& record) {
    return record.place.line ? record.place : table.place;
}

std::string TableName(const std::string& name) { return "sub-table '" + name + "'"; }

std::string RecordName(const SubTable& table, const Record& record) {
    std::string text = TableName(table.name) + " record " + std::to_string(record.key);
    if (!record.label.empty()) text += " (" + record.label + ")";
    return text;
}

// ---- Records --------------------------------------------------------------------------------

struct Width {
    std::size_t bytes;
    std::int64_t min;
    std::int64_t max;
    const char* name;
};

Width WidthOf(FieldType type) {
    switch (type) {
    case FieldType::U8: return {1, 0, 0xFF, "u8"};
    case FieldType::I8: return {1, -0x80, 0x7F, "i8"};
    case FieldType::U16: return {2, 0, 0xFFFF, "u16"};
    case FieldType::I16: return {2, -0x8000, 0x7FFF, "i16"};
    case FieldType::U32: return {4, 0, 0xFFFFFFFF, "u32"};
    // The LL suffix matters: 0x80000000 alone is an unsigned int, whose negation is again
    // 2147483648, and the lower bound would turn positive.
    case FieldType::I32: return {4, -0x80000000LL, 0x7FFFFFFF, "i32"};
    }
    return {1, 0, 0, "?"};
}

// Writes by shifting, so the result does not depend on the byte order of the machine that runs the
// tool: 0x1234 in two bytes becomes 34 12.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites bytes that must already be there; it does not grow the vector.
void PutAt(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Puts the fields back to back and inserts no padding: a u16 after a single u8 lands at byte 1.
// Where a layout needs a gap, the description must spell it out as a field.
std::vector<std::uint8_t> EncodeRecord(const SubTable& table, const Record& record) {
    std::vector<std::uint8_t> out;
    for (const Field& field : record.fields) {
        // The field's own line if it has one, otherwise the record's.
        const SourcePlace& place = field.place.line ? field.place : record.place;
        const std::string where = RecordName(table, record) + " field '" + field.name + "'";
        // A given offset is a claim to be tested against the bytes written so far; it does not
        // move the field.
        if (field.offset && *field.offset != out.size()) {
            Fail(place, where + " lands at byte " + std::to_string(out.size()) + ", not at byte " +
                            std::to_string(*field.offset));
        }
        if (field.values.empty()) Fail(place, where + " has no value");
        const Width width = WidthOf(field.type);
        for (std::int64_t value : field.values) {
            if (value < width.min || value > width.max) {
                Fail(place, where + ": " + std::to_string(value) + " does not fit " + width.name);
            }
            // With the range tested above, keeping the low bytes gives two's complement: -2 as i16
            // becomes FE FF.
            PutLittleEndian(out, static_cast<std::uint64_t>(value), width.bytes);
        }
    }
    return out;
}

struct EncodedRecord {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;                 // an alias: the size of the record it shares
    std::optional<std::size_t> sameAs;    // index of that record in the sub-table
};

// Gives one result per record in the same order. Both sameAs and the layout loop rely on these
// indices matching table.records.
std::vector<EncodedRecord> EncodeTable(const SubTable& table, bool strict) {
    std::vector<EncodedRecord> encoded;
    for (const Record& record : table.records) {
        const SourcePlace& place = PlaceOf(table, record);
        EncodedRecord out;
        if (record.sameAs) {
            if (!record.fields.empty()) Fail(place, RecordName(table, record) + " shares a record and has no fields of its own");
            const auto target = std::find_if(table.records.begin(), table.records.end(), [&](const Record& other) {
                // Only a record with fields of its own can be a target. An alias of itself or of
                // another alias therefore fails, and sameAs leads to real bytes in a single step.
                return other.key == *record.sameAs && !other.sameAs;
            });
            if (target == table.records.end()) {
                Fail(place, TableName(table.name) + " key " + std::to_string(record.key) + " shares record " +
                                std::to_string(*record.sameAs) + ", which the sub-table does not hold");
            }
            out.sameAs = static_cast<std::size_t>(target - table.records.begin());
        } else {
            out.bytes = EncodeRecord(table, record);
            out.size = out.bytes.size();
            // Outside strict checks a record may be empty and takes up no bytes.
            if (strict && out.bytes.empty()) Fail(place, RecordName(table, record) + " is empty");
        }
        encoded.push_back(std::move(out));
    }
    // Sizes of aliases once every record is encoded (an alias may come first).
    for (EncodedRecord& out : encoded) {
        if (out.sameAs) out.size = encoded[*out.sameAs].size;
    }
    return encoded;
}

// ---- Checks ---------------------------------------------------------------------------------

struct Resolved {
    std::map<std::string, std::size_t> tableIndex;
    std::optional<std::size_t> common;
};

bool IsCommonName(const std::string& name) { return name == kCommonTable; }

// Runs whatever the level of checks, because the layout later looks up names and the common table
// without testing for them again.
Resolved ResolveTables(const DatabaseSource& source) {
    Resolved resolved;
    for (std::size_t i = 0; i < source.subTables.size(); ++i) {
        const SubTable& table = source.subTables[i];
        if (table.name.empty()) Fail(table.place, "a sub-table needs a name");
        // The text form reads `none` as an empty slot, so a table of that name could not be
        // referred to.
        if (table.name == "none") Fail(table.place, "'none' names an empty slot, not a sub-table");
        // emplace does not replace an existing name, and its flag reveals the duplicate.
        if (!resolved.tableIndex.emplace(table.name, i).second) {
            Fail(table.place, TableName(table.name) + " is defined twice");
        }
        if (IsCommonName(table.name)) resolved.common = i;
    }
    for (const DirectoryEntry& entry : source.entries) {
        for (const SlotRef& slot : entry.slots) {
            if (slot.kind == SlotRef::Kind::Common && !resolved.common) {
                Fail(entry.place, "the directory uses the common sub-table, but there is none");
            }
            if (slot.kind == SlotRef::Kind::Table && !resolved.tableIndex.count(slot.table)) {
                Fail(entry.place, "no " + TableName(slot.table));
            }
        }
    }
    return resolved;
}

// The common table can be named by kind or as an ordinary table with the reserved name; both count
// as the same from here on.
bool IsCommon(const SlotRef& slot) {
    return slot.kind == SlotRef::Kind::Common || (slot.kind == SlotRef::Kind::Table && IsCommonName(slot.table));
}

// Aliases count too: an alias may not reuse the key of another record in its table.
void CheckKeysUnique(const DatabaseSource& source) {
    for (const SubTable& table : source.subTables) {
        std::set<std::uint32_t> seen;
        for (const Record& record : table.records) {
            if (!seen.insert(record.key).second) {
                Fail(PlaceOf(table, record),
                     TableName(table.name) + " holds key " + std::to_string(record.key) + " twice");
            }
            if (record.key > 0xFFFF) {
                Fail(PlaceOf(table, record),
                     TableName(table.name) + " key " + std::to_string(record.key) +
                         " can never be found: keys are searched as 16 bits");
            }
        }
    }
}

using RecordSizes = std::vector<std::vector<std::size_t>>;  // per sub-table, per record

void CheckCommon(const DatabaseSource& source, const ModuleRules& rules, const Resolved& resolved,
                 const RecordSizes& sizes) {
    if (!resolved.common) Fail({}, "the database needs the common sub-table (the Features record)");
    const SubTable& common = source.subTables[*resolved.common];
    if (common.records.size() != 1 || common.records[0].key != 1) {
        Fail(common.place, "the common sub-table holds exactly one record, key 1 (the FeaturesRecord)");
    }
    // Index 0 exists because the table was just found to hold exactly one record.
    const std::size_t size = sizes[*resolved.common][0];
    if (size != rules.featuresSize) {
        Fail(PlaceOf(common, common.records[0]),
             std::string("the FeaturesRecord of ") + ModuleName(source.module) + " is " +
                 std::to_string(rules.featuresSize) + " bytes, this one " + std::to_string(size));
    }
}

// Entry 0 has a fixed form and must come first; the others need distinct NameIDs from 1 to the
// module's maximum.
void CheckDirectory(const DatabaseSource& source, const ModuleRules& rules) {
    if (source.entries.empty()) Fail({}, "the directory needs entry 0");
    const DirectoryEntry& zero = source.entries.front();
    const bool zeroOk = zero.nameId == 0 && std::all_of(zero.slots.begin(), zero.slots.end(), IsCommon);
    if (!zeroOk) Fail(zero.place, "the first directory entry must be entry 0: NameID 0, every slot 'common'");
    std::set<std::uint32_t> seen;
    // Starts at 1 because NameID 0 is legal for the first entry alone; a second 0 fails the range
    // test below.
    for (std::size_t i = 1; i < source.entries.size(); ++i) {
        const DirectoryEntry& entry = source.entries[i];
        if (entry.nameId < 1 || entry.nameId > rules.maxNameId) {
            Fail(entry.place, "NameID " + std::to_string(entry.nameId) + " is outside 1.." +
                                  std::to_string(rules.maxNameId) + " of " + ModuleName(source.module));
        }
        if (!seen.insert(entry.nameId).second) {
            Fail(entry.place, "NameID " + std::to_string(entry.nameId) + " has two directory entries");
        }
    }
    // A larger size is allowed and is filled up with unused entries later; a smaller one would cut
    // off entries that were given.
    if (source.directorySize && static_cast<std::size_t>(*source.directorySize) < source.entries.size()) {
        Fail(source.entries.back().place, "the directory holds " + std::to_string(*source.directorySize) +
                                              " entries, the source gives " + std::to_string(source.entries.size()));
    }
}

// Every sub-table is checked against each slot that uses it: its keys and the
// records whose size the modules fix.
void CheckSlots(const DatabaseSource& source, const ModuleRules& rules, const Resolved& resolved,
                const RecordSizes& sizes) {
    // Records which tables some entry refers to, for the test at the end. The common table counts
    // as used from the start, since CheckCommon deals with it.
    std::vector<bool> used(source.subTables.size(), false);
    if (resolved.common) used[*resolved.common] = true;
    for (std::size_t e = 0; e < source.entries.size(); ++e) {
        const DirectoryEntry& entry = source.entries[e];
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotRef& ref = entry.slots[static_cast<std::size_t>(slot)];
            // Entry 0 is exempt because CheckDirectory requires `common` in each of its slots. For
            // the others the module's commonSlots decides.
            if (e > 0 && IsCommon(ref) && !rules.commonSlots[static_cast<std::size_t>(slot)]) {
                Fail(entry.place, "NameID " + std::to_string(entry.nameId) + ": slot " + std::to_string(slot) + " (" +
                                      rules.slotNames[static_cast<std::size_t>(slot)] + ") cannot be 'common' in " +
                                      ModuleName(source.module) + ": it would read the Features record there");
            }
            // Empty slots have nothing to check, and the common table has its own rules.
            if (ref.kind != SlotRef::Kind::Table || IsCommonName(ref.table)) continue;
            const std::size_t index = resolved.tableIndex.at(ref.table);
            used[index] = true;
            const SubTable& table = source.subTables[index];
            const auto& keys = rules.slotKeys[static_cast<std::size_t>(slot)];
            // A table used in two slots has to satisfy the rules of both, so it is walked once for
            // each use.
            for (std::size_t r = 0; r < table.records.size(); ++r) {
                const Record& record = table.records[r];
                const SourcePlace& place = PlaceOf(table, record);
                if (!Allowed(keys, record.key)) {
                    Fail(place, TableName(table.name) + " in slot " + std::to_string(slot) + " (" +
                                    rules.slotNames[static_cast<std::size_t>(slot)] + "): key " +
                                    std::to_string(record.key) + " is not allowed there in " +
                                    ModuleName(source.module) + " (keys " + Describe(keys) + ")");
                }
                for (const FixedSize& fixed : rules.fixedSizes) {
                    // Works on sizes and so covers aliases as well. It tests only records that are
                    // present; a key that is absent from the table is not reported here.
                    if (fixed.slot == slot && fixed.key == record.key && sizes[index][r] != fixed.size) {
                        Fail(place, RecordName(table, record) + ": a " + fixed.record + " of " +
                                        ModuleName(source.module) + " is " + std::to_string(fixed.size) +
                                        " bytes, this one " + std::to_string(sizes[index][r]));
                    }
                }
            }
        }
    }
    // Needs the complete list, so it runs after all entries have been walked.
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i]) Fail(source.subTables[i].place, TableName(source.subTables[i].name) + " is used by no directory entry");
    }
}

// Computed print modes live in orvel's Dotmap slot and are checked against
// the heads of their own database.
void CheckUberModes(const DatabaseSource& source, const Resolved& resolved,
                    const std::vector<std::vector<EncodedRecord>>& encoded) {
    for (const SubTable& table : source.subTables) {
        if (!table.uberMode) continue;
        // Prefers the line of the table's first record to that of the table, and copes with a
        // table that has none.
        const SourcePlace& place = table.records.empty() ? table.place : PlaceOf(table, table.records.front());
        const std::string where = TableName(table.name) + ": ";
        if (source.module != Module::Orvel) Fail(place, where + "computed print modes exist only in orvel databases");
        for (const DirectoryEntry& entry : source.entries) {
            // Runs over slots 0 to 4 and leaves out the last, the one place where such a table may
            // stand.
            for (int slot = 0; slot + 1 < kSlotCount; ++slot) {
                const SlotRef& ref = entry.slots[static_cast<std::size_t>(slot)];
                if (ref.kind == SlotRef::Kind::Table && ref.table == table.name) {
                    Fail(entry.place, where + "a computed print mode belongs in slot 5 (Dotmap) only");
                }
            }
        }
        // Decoded from the encoded bytes of the common record and not from its fields, so the mode
        // is checked against what the database will really contain. The tests for a common table
        // and for a record in it come first because the decode dereferences both.
        FeaturesRecord heads;
        const bool hasHeads = resolved.common && !encoded[*resolved.common].empty() &&
                              DecodeFeaturesRecord(DbView(encoded[*resolved.common].front().bytes),
                                                   FeaturesLayout::SixPlanes, heads);
        if (!hasHeads) Fail(place, where + "the database has no usable Features record to check the computed mode against");
        const std::string fault = CheckUberMode(*table.uberMode, heads);
        if (!fault.empty()) Fail(place, where + fault);
    }
}

// ---- Layout ---------------------------------------------------------------------------------

std::size_t AlignUp(std::size_t value) { return (value + 3) & ~std::size_t{3}; }

// Walks the finished bytes the way a reader would and confirms that every slot,
// sub-table and record lies inside the container.  A failure is a fault of the
// writer itself, never of the description.
void VerifyWritten(const BuiltDatabase& built, bool header) {
    const auto& bytes = built.bytes;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    auto require = [](bool ok, const char* what) {
        if (!ok) throw std::logic_error(std::string("database writer produced a broken container: ") + what);
    };
    // Sizes by absolute position. The index inside a table stores no size, so the extent of a
    // record can only be checked against what the writer noted. Aliases fall on the entry of the
    // record they share.
    std::map<std::size_t, std::size_t> sizeAt;
    for (const PlacedRecord& record : built.records) sizeAt[record.offset] = record.size;
    // Skips the four-byte mark and the four-byte format value where there is a header.
    const std::size_t countAt = header ? 8 : 0;
    require(bytes.size() >= countAt + 4, "short header");
    const std::size_t entries = u16(countAt);
    require(u16(countAt + 2) == kEntrySize, "entry size");
    const std::size_t tables = countAt + 4 + entries * kEntrySize;
    require(tables == built.tablesStart && tables <= bytes.size(), "directory");
    for (std::size_t e = 0; e < entries; ++e) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const std::uint32_t offset = u32(countAt + 4 + e * kEntrySize + 4 + 4 * static_cast<std::size_t>(slot));
            // The value of an empty slot; there is no table to follow.
            if (offset == 0xFFFFFFFF) continue;
            const std::size_t start = tables + offset;
            require(start % 4 == 0 && start + 4 <= bytes.size(), "slot offset");
            const std::size_t count = u32(start);
            // Dividing what is left avoids multiplying an unchecked count. The subtraction cannot
            // wrap, because the line above made sure that the count field itself fits.
            require(count <= (bytes.size() - start - 4) / 8, "sub-table element count");
            for (std::size_t k = 0; k < count; ++k) {
                // Record offsets count from the start of their own table, unlike slot offsets. The
                // sum skips the four-byte count, k pairs of eight bytes and the key of this pair.
                const std::size_t record = start + u32(start + 4 + 8 * k + 4);
                // A record must lie behind the whole index; a smaller offset would point into the
                // count or the pairs.
                require(record % 4 == 0 && record >= start + 4 + 8 * count, "record offset");
                const auto placed = sizeAt.find(record);
                require(placed != sizeAt.end() && record + placed->second <= bytes.size(), "record extent");
            }
        }
    }
}

}  // namespace

// Throws before returning anything, so a caller does not get a half-built database. Strict adds
// the rules of the module; name resolution, field ranges, size limits and the final verification
// apply either way.
BuiltDatabase BuildDatabase(const DatabaseSource& source) {
    const ModuleRules& rules = RulesOf(source.module);
    const bool strict = source.checks == Checks::Strict;
    const Resolved resolved = ResolveTables(source);

    std::vector<std::vector<EncodedRecord>> encoded(source.subTables.size());
    for (std::size_t t = 0; t < source.subTables.size(); ++t) {
        encoded[t] = EncodeTable(source.subTables[t], strict);
    }
    if (strict) {
        // Filled after all tables are encoded, when the sizes of aliases are known too.
        RecordSizes sizes(source.subTables.size());
        for (std::size_t t = 0; t < encoded.size(); ++t) {
            for (const EncodedRecord& record : encoded[t]) sizes[t].push_back(record.size);
        }
        CheckDirectory(source, rules);
        CheckKeysUnique(source);
        CheckCommon(source, rules, resolved, sizes);
        CheckSlots(source, rules, resolved, sizes);
        CheckUberModes(source, resolved, encoded);
        // Null for modules without checks of their own.
        if (rules.checkModes != nullptr) rules.checkModes(source);
    }

    // The larger of the entries given and the size asked for: 3 entries with a size of 10 give 10,
    // the last 7 unused. The inner max turns a negative size into 0 before the cast, which would
    // otherwise make it enormous.
    const std::size_t entryCount =
        std::max(source.entries.size(), static_cast<std::size_t>(std::max(source.directorySize.value_or(0), 0)));
    // The count is written in two bytes; databases with a header are held to half of that range.
    const std::size_t maxEntries = rules.header ? 0x7FFF : 0xFFFF;
    if (entryCount > maxEntries) {
        Fail({}, "the directory holds " + std::to_string(entryCount) + " entries, at most " +
                     std::to_string(maxEntries) + " fit its count field");
    }

    BuiltDatabase built;
    // Twelve bytes are the mark, the format value, the entry count and the entry size (4 + 4 + 2 +
    // 2); without a header only the last two remain. Both are multiples of 4, as VerifyWritten
    // needs for aligned tables.
    const std::size_t headerSize = rules.header ? 12 : 4;
    built.directoryEntries = entryCount;
    built.tablesStart = headerSize + entryCount * kEntrySize;

    // The common sub-table goes first: offset 0 is how slots name it.
    std::vector<std::size_t> order;
    // Moves only the layout order; indices into source.subTables stay as they were.
    if (resolved.common) order.push_back(*resolved.common);
    for (std::size_t t = 0; t < source.subTables.size(); ++t) {
        if (!resolved.common || t != *resolved.common) order.push_back(t);
    }

    std::vector<std::uint8_t> tables;
    // Indexed by the table's position in the description, not by the order in which tables are
    // laid out.
    std::vector<std::size_t> tableOffset(source.subTables.size());
    // Each table is a four-byte count, one pair of key and offset per record, and then the records
    // themselves, each padded to a multiple of 4.
    for (std::size_t t : order) {
        const SubTable& table = source.subTables[t];
        const std::size_t start = tables.size();
        tableOffset[t] = start;
        built.subTables.push_back({table.name, start});
        PutLittleEndian(tables, table.records.size(), 4);
        // Reserves the index and leaves it zero. It is filled in a second pass, because an alias
        // may stand before the record it shares, whose position is not known yet.
        tables.resize(tables.size() + 8 * table.records.size());
        std::vector<std::size_t> recordAt(table.records.size());
        for (std::size_t r = 0; r < table.records.size(); ++r) {
            // An alias adds no bytes. Its recordAt stays 0 and is not read, since the second pass
            // goes through sameAs.
            if (encoded[t][r].sameAs) continue;
            // Counted from the table's start. With two records of 5 and 8 bytes the index ends at
            // 4 + 16 = 20: the first record lies at 20, is padded from 25 to 28, and the second
            // lies at 28.
            recordAt[r] = tables.size() - start;
            tables.insert(tables.end(), encoded[t][r].bytes.begin(), encoded[t][r].bytes.end());
            // The padding is not part of the record's noted size. It also leaves the next table on
            // a multiple of 4.
            tables.resize(AlignUp(tables.size()));
        }
        for (std::size_t r = 0; r < table.records.size(); ++r) {
            // An alias takes the position of the record it shares, so two keys in the index lead
            // to the same bytes.
            const std::size_t at = recordAt[encoded[t][r].sameAs.value_or(r)];
            PutAt(tables, start + 4 + 8 * r, table.records[r].key, 4);
            PutAt(tables, start + 4 + 8 * r + 4, at, 4);
            // Stored as an absolute position for RecordOf and VerifyWritten, while the index above
            // holds the one relative to the table.
            built.records.push_back({table.name, table.records[r].key, built.tablesStart + start + at, encoded[t][r].size});
        }
        // Offsets are later narrowed to 32 bits. Testing after each table lets the message name
        // the one that crossed the limit.
        if (tables.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            Fail(table.place, "the tables region passes 2 GiB at " + TableName(table.name));
        }
    }

    std::vector<std::uint8_t>& out = built.bytes;
    out.reserve(built.tablesStart + tables.size());
    if (rules.header) {
        out.insert(out.end(), {'T', 'D', 'N', 'G'});
        PutLittleEndian(out, source.formatValue.value_or(rules.formatValue), 4);
    } else if (source.formatValue) {
        Fail({}, "a dalmor database has no header and so no format value");
    }
    // The order here, count and then entry size, and below, NameID and then the slots, is what
    // VerifyWritten reads back; change both together.
    PutLittleEndian(out, entryCount, 2);
    PutLittleEndian(out, kEntrySize, 2);
    for (std::size_t e = 0; e < entryCount; ++e) {
        if (e >= source.entries.size()) {  // unused: NameID 0, no sub-tables
            PutLittleEndian(out, 0, 4);
            for (int slot = 0; slot < kSlotCount; ++slot) PutLittleEndian(out, 0xFFFFFFFF, 4);
            continue;
        }
        const DirectoryEntry& entry = source.entries[e];
        PutLittleEndian(out, entry.nameId, 4);
        for (const SlotRef& slot : entry.slots) {
            std::uint32_t offset = 0xFFFFFFFF;
            // ResolveTables has made sure that a common table exists if any slot names it. Its
            // offset is 0, which stays distinct from 0xFFFFFFFF for an empty slot.
            if (IsCommon(slot)) offset = static_cast<std::uint32_t>(tableOffset[*resolved.common]);
            else if (slot.kind == SlotRef::Kind::Table) offset = static_cast<std::uint32_t>(tableOffset[resolved.tableIndex.at(slot.table)]);
            PutLittleEndian(out, offset, 4);
        }
    }
    // Must follow the complete directory, since slot offsets count from this point; VerifyWritten
    // compares it with tablesStart.
    out.insert(out.end(), tables.begin(), tables.end());
    // Bounds are confirmed before the read-back in the module's manner, which runs under strict
    // checks only, as loose descriptions need not have the sizes it takes from the rules.
    VerifyWritten(built, rules.header);
    if (strict) CheckAsModuleReads(built, ReadingOf(source.module, rules));
    return built;
}

}  // namespace dbwrite
