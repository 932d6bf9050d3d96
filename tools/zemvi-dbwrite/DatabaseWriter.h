// Writes print-mode databases: the directory of print modes with its six slots
// per entry and the keyed sub-tables of records behind it, in either container
// layout (with the "TDNG" header for orvel and kestrin, without it for dalmor).
//
// A database is described either in C++ (DatabaseSource, for test fixtures) or
// as source text (ParseDatabaseSource; the format is described in README.md
// next to this file).  BuildDatabase checks the description, lays it out and
// returns the bytes together with where every sub-table and record landed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dbwrite {

// The module decides the layout (header or not), the default format value,
// the range of NameIDs and the keys each slot may hold.
enum class Module { Orvel, Kestrin, Dalmor };

// Where a piece of the description came from; empty for C++ descriptions.
struct SourcePlace {
    std::string file;
    int line = 0;
};

enum class FieldType { U8, I8, U16, I16, U32, I32 };

struct Field {
    std::string name;
    FieldType type = FieldType::U8;
    std::vector<std::int64_t> values;     // one value, or the elements of an array
    std::optional<std::uint32_t> offset;  // byte offset the description expects; checked
    SourcePlace place;
};

struct Record {
    std::uint32_t key = 0;
    std::string label;                    // for messages only
    std::vector<Field> fields;
    // Set: the element shares the record stored under this key of the same
    // sub-table (two keys, one record) and has no fields of its own.
    std::optional<std::uint32_t> sameAs;
    SourcePlace place;

    Record& Add(FieldType type, std::string name, std::vector<std::int64_t> values,
                std::optional<std::uint32_t> offset = std::nullopt);
    Record& U8(std::string name, std::int64_t value) { return Add(FieldType::U8, std::move(name), {value}); }
    Record& I8(std::string name, std::int64_t value) { return Add(FieldType::I8, std::move(name), {value}); }
    Record& U16(std::string name, std::int64_t value) { return Add(FieldType::U16, std::move(name), {value}); }
    Record& I16(std::string name, std::int64_t value) { return Add(FieldType::I16, std::move(name), {value}); }
    Record& U32(std::string name, std::int64_t value) { return Add(FieldType::U32, std::move(name), {value}); }
    Record& I32(std::string name, std::int64_t value) { return Add(FieldType::I32, std::move(name), {value}); }
    Record& Bytes(std::string name, std::span<const std::uint8_t> bytes);
    Record& Zero(std::string name, std::size_t count);
};

struct UberModeDesc;

struct SubTable {
    std::string name;
    std::deque<Record> records;           // stored in this order; Add keeps earlier references valid
    SourcePlace place;
    // Set when the records describe a computed print mode (AddUberMode): the
    // description is checked against the heads when the database is built.
    std::shared_ptr<const UberModeDesc> uberMode;

    Record& Add(std::uint32_t key, std::string label = {});
    Record& Alias(std::uint32_t key, std::uint32_t sameAs);
};

// What one slot of a directory entry points at.
struct SlotRef {
    enum class Kind { None, Common, Table };
    Kind kind = Kind::None;
    std::string table;

    static SlotRef None() { return {}; }
    static SlotRef Common() { return {Kind::Common, {}}; }
    static SlotRef Table(std::string name) { return {Kind::Table, std::move(name)}; }
};

inline constexpr int kSlotCount = 6;
inline constexpr std::size_t kEntrySize = 28;
inline constexpr const char* kCommonTable = "common";

struct DirectoryEntry {
    std::uint32_t nameId = 0;
    std::array<SlotRef, kSlotCount> slots;
    SourcePlace place;
};

enum class Checks {
    Strict,      // everything the modules rely on: entry 0, keys per slot, record sizes, ...
    LayoutOnly,  // only what the layout itself needs; for fixtures of reader edge cases
};

struct DatabaseSource {
    Module module = Module::Orvel;
    std::optional<std::uint32_t> formatValue;  // header layouts only; default 604 orvel, 533 kestrin
    std::optional<int> directorySize;          // fixed entry count; entries not given are unused
    std::deque<SubTable> subTables;            // the one named "common" sits at offset 0
    std::deque<DirectoryEntry> entries;        // in stored order
    Checks checks = Checks::Strict;

    SubTable& AddSubTable(std::string name);
    // The common sub-table, created on first use.
    SubTable& Common();
    DirectoryEntry& AddEntry(std::uint32_t nameId, std::array<SlotRef, kSlotCount> slots);
    // Entry 0: NameID 0, every slot on the common sub-table.
    DirectoryEntry& AddEntryZero();
};

struct PlacedRecord {
    std::string subTable;
    std::uint32_t key = 0;
    std::size_t offset = 0;  // from the start of the container
    std::size_t size = 0;    // an alias has the size of the record it shares
};

struct PlacedSubTable {
    std::string name;
    std::size_t offset = 0;  // from the start of the tables region
};

struct BuiltDatabase {
    std::vector<std::uint8_t> bytes;
    std::size_t tablesStart = 0;  // byte behind the directory
    std::size_t directoryEntries = 0;
    std::vector<PlacedSubTable> subTables;
    std::vector<PlacedRecord> records;

    // Throw std::out_of_range when the description had no such sub-table or record.
    std::size_t SubTableOffset(std::string_view name) const;
    const PlacedRecord& RecordOf(std::string_view subTable, std::uint32_t key) const;
};

// A description that cannot be written.  The message names the source line
// (text sources) or the sub-table, record and field (C++ descriptions).
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

BuiltDatabase BuildDatabase(const DatabaseSource& source);

struct SourceText {
    std::string name;  // file name, for messages
    std::string text;
};

// Several texts are read as one description, in order (for instance the
// heads of a printer in one file and its print modes in another).
DatabaseSource ParseDatabaseSource(const std::vector<SourceText>& texts);
BuiltDatabase BuildDatabaseFromText(std::string_view text, std::string_view name = "<source>");

// A C++ source file that holds the bytes as an array `symbol` (4-byte aligned)
// and its size `symbol##Size`, both in namespace zemvi_databases.
std::string GenerateCppSource(std::span<const std::uint8_t> bytes, std::string_view symbol,
                              std::string_view origin);

const char* ModuleName(Module module);

}  // namespace dbwrite
