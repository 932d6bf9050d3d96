// The one reader of the print-mode database container: its header and
// directory, the slot offsets of a directory entry, and the walk over a
// keyed sub-table.  Every other part of the engine (the database set, the
// descriptors, the whole-database check) reads the container through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

// Container layouts: with the "TDNG" header (orvel, kestrin) or a bare
// directory with 16-bit count and entry size (dalmor).
enum class DatLayout { Headed, Bare };

inline constexpr std::size_t kDirectoryEntrySize = 28;
inline constexpr int kDirectorySlots = 6;
// A slot offset that names no sub-table; offset 0 names the common one.
inline constexpr std::int32_t kNoSubTable = -1;

enum class ResourceType : std::uint32_t {
    DirectoryEntry = 0,
    Features = 1,
    MediaSpeed = 2,
    Quo = 3,
    PMSpec = 4,
    Shingler = 5,
    Transition = 6,
    Dotmap = 8,
};

// Slot 0 holds the MediaSpeed records (the Features record in the common
// entry), slot 1 the Quo block (dalmor: pen temperatures), then PMSpec,
// Shingler, Transition and Dotmap.
inline constexpr int kMediaSpeedSlot = 0;
inline constexpr int kQuoSlot = 1;

// One database's directory as the search sees it.
struct DatTable {
    std::int32_t entryCount = 0;
    std::int32_t strideWords = 0;   // entry size / 2
    DbView image;                   // the whole container
    std::size_t directoryOffset = 0;

    bool Present() const { return entryCount > 0 && strideWords > 0 && !image.Empty(); }
    std::size_t EntrySize() const { return static_cast<std::size_t>(strideWords) * 2; }
    std::size_t TablesOffset() const { return directoryOffset + static_cast<std::size_t>(entryCount) * EntrySize(); }
    DbView Entry(std::int32_t index) const { return image.Sub(directoryOffset + static_cast<std::size_t>(index) * EntrySize(), EntrySize()); }
    DbView Tables() const { return image.From(TablesOffset()); }
};

// Reads the header of a container and checks that its directory of 28-byte
// entries lies inside the image; nothing when it does not.
std::optional<DatTable> OpenDatTable(std::span<const std::uint8_t> image, DatLayout layout);

// The key a directory search compares: the low 16 bits of the NameID.
inline std::uint16_t EntryKey(const DbView& entry) { return entry.U16(0); }

// The offset in `slot` (0..5) of a directory entry, from the start of the
// tables region; kNoSubTable for an empty entry or a slot outside 0..5.
std::int32_t SlotOffset(const DbView& entry, int slot);

// The slot a resource type is kept in; -1 for types that have none (they
// search the common sub-table at offset 0).
int SlotOfType(ResourceType type);

// A keyed sub-table: a u32 count, then that many {u32 key, u32 record offset
// from the sub-table's start}.  Open answers nothing unless the count word
// and every pair lie inside the tables region.
class SubTableView {
public:
    struct Pair {
        std::uint32_t key;
        std::uint32_t recordOffset;
    };

    static std::optional<SubTableView> Open(const DbView& tables, std::int32_t slotOffset);

    std::size_t Start() const { return start_; }
    std::uint32_t Count() const { return count_; }
    // Bytes of the count word and the pairs.
    std::size_t HeaderSize() const { return 4 + 8 * static_cast<std::size_t>(count_); }
    Pair At(std::uint32_t index) const;
    // The record a pair points at, from its first byte to the end of the
    // database; empty when that lies outside.
    DbView Record(const Pair& pair) const;
    // Offset of that record in the tables region; nothing when it lies outside.
    std::optional<std::size_t> RecordOffset(const Pair& pair) const;
    // The record of the first pair whose key equals `key` cut to 16 bits.
    DbView Find(std::uint32_t key) const;

private:
    SubTableView(const DbView& tables, std::size_t start, std::uint32_t count)
        : tables_(tables), start_(start), count_(count) {}

    DbView tables_;
    std::size_t start_;
    std::uint32_t count_;
};

// The record with `key` (cut to 16 bits) in the sub-table at `slotOffset`
// bytes into the tables region; empty for slot -1, a missing key, or a
// sub-table that does not fit.  The view runs from the record to the end of
// the database.
DbView FindInResourceSubTable(const DbView& tables, std::int32_t slotOffset, std::uint32_t key);

// The same record cut to its own bytes: up to the next record of the
// sub-table that is stored behind it, or to the end of the tables region.
// Records whose layout has no length of its own (transition streams,
// shinglers) are read within this view.
DbView FindRecordInResourceSubTable(const DbView& tables, std::int32_t slotOffset, std::uint32_t key);

// The slot offset of `entry` that a type is kept in (offset 0, the common
// sub-table, for types that have no slot).
std::int32_t SlotOffsetOfType(const DbView& entry, ResourceType type);
DbView ResourceSlotOfType(const DbView& entry, ResourceType type, std::uint32_t key, const DbView& tables);
