/*
 * Turns the raw bytes of a database into bounded views, from the header down to single records.
 * OpenDatTable fixes where the directory and the tables region lie; a slot offset then leads to a
 * SubTableView, and a key to a record. Failures come back as an empty view or no value, so callers
 * can chain the steps and test only the last result.
 */
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"

#include <cstring>

namespace {

// Bytes in front of the first entry: the headed form ends with 16-bit fields at 8 and 10, the bare
// form has just two, at 0 and 2.
constexpr std::size_t kHeadedDirectory = 12;
constexpr std::size_t kBareDirectory = 4;

}  // namespace

std::optional<DatTable> OpenDatTable(std::span<const std::uint8_t> bytes, DatLayout layout) {
    const DbView image(bytes);
    DatTable table;
    table.image = image;
    std::int32_t entrySize = 0;
    if (layout == DatLayout::Headed) {
        // The length is tested first, so the comparison and the field reads below stay inside a
        // short image.
        if (!image.Has(0, kHeadedDirectory) || std::memcmp(image.Data(), "TDNG", 4) != 0) return std::nullopt;
        // Read as signed here, so a stored 0x8000 or more turns negative and is refused below; the
        // bare form allows counts up to 65535.
        table.entryCount = image.I16(8);
        entrySize = image.I16(10);
        table.directoryOffset = kHeadedDirectory;
    } else {
        if (!image.Has(0, kBareDirectory)) return std::nullopt;
        table.entryCount = image.U16(0);
        entrySize = image.U16(2);
        table.directoryOffset = kBareDirectory;
    }
    // The entry size is fixed: any other value is not this format.
    if (table.entryCount <= 0 || entrySize != static_cast<std::int32_t>(kDirectoryEntrySize)) return std::nullopt;
    table.strideWords = entrySize / 2;
    // Three entries behind a 12-byte header need 12 + 3 * 28 = 96 bytes. The count is known to be
    // positive by now, so the cast cannot turn it into a huge size.
    if (!image.Has(table.directoryOffset, static_cast<std::size_t>(table.entryCount) * table.EntrySize())) {
        return std::nullopt;
    }
    return table;
}

std::int32_t SlotOffset(const DbView& entry, int slot) {
    if (entry.Empty() || slot < 0 || slot >= kDirectorySlots) return kNoSubTable;
    return entry.I32(4 + 4 * static_cast<std::size_t>(slot));
}

int SlotOfType(ResourceType type) {
    switch (type) {
        case ResourceType::Features:
        case ResourceType::MediaSpeed: return kMediaSpeedSlot;
        case ResourceType::Quo: return kQuoSlot;
        case ResourceType::PMSpec: return 2;
        case ResourceType::Shingler: return 3;
        case ResourceType::Transition: return 4;
        case ResourceType::Dotmap: return 5;
        default: return -1;
    }
}

std::optional<SubTableView> SubTableView::Open(const DbView& tables, std::int32_t slotOffset) {
    if (slotOffset < 0 || !tables.Has(static_cast<std::size_t>(slotOffset), 4)) return std::nullopt;
    const auto start = static_cast<std::size_t>(slotOffset);
    const std::uint32_t count = tables.U32(start);
    // Dividing the space left avoids a product that could overflow for a huge count. In a 100-byte
    // region a sub-table at 60 has room for (100 - 60 - 4) / 8 = 4 pairs. The test above
    // guarantees that the subtraction does not wrap.
    if (count > (tables.Size() - start - 4) / 8) return std::nullopt;
    return SubTableView(tables, start, count);
}

// The index is not checked here and must be below Count(); pair 2 of a sub-table at 60 is read at
// 60 + 4 + 16 = 80.
SubTableView::Pair SubTableView::At(std::uint32_t index) const {
    const std::size_t pair = start_ + 4 + static_cast<std::size_t>(index) * 8;
    return {tables_.U32(pair), tables_.U32(pair + 4)};
}

std::optional<std::size_t> SubTableView::RecordOffset(const Pair& pair) const {
    // The offset counts from the sub-table's start, which lies inside.
    if (pair.recordOffset >= tables_.Size() - start_) return std::nullopt;
    return start_ + pair.recordOffset;
}

DbView SubTableView::Record(const Pair& pair) const {
    const auto offset = RecordOffset(pair);
    return offset ? tables_.From(*offset) : DbView{};
}

// Only the wanted key is cut to 16 bits: 0x10001 finds a stored 1, but a stored 0x10001 is never
// found. The first matching pair settles the search, even if its record lies outside and the
// answer is empty.
DbView SubTableView::Find(std::uint32_t key) const {
    const std::uint32_t wanted = key & 0xFFFFu;
    for (std::uint32_t i = 0; i < count_; ++i) {
        const Pair pair = At(i);
        if (pair.key == wanted) return Record(pair);
    }
    return {};
}

DbView FindInResourceSubTable(const DbView& tables, std::int32_t slotOffset, std::uint32_t key) {
    const auto table = SubTableView::Open(tables, slotOffset);
    return table ? table->Find(key) : DbView{};
}

DbView FindRecordInResourceSubTable(const DbView& tables, std::int32_t slotOffset, std::uint32_t key) {
    const DbView record = FindInResourceSubTable(tables, slotOffset, key);
    const auto sub = SubTableView::Open(tables, slotOffset);
    if (record.Empty() || !sub) return {};
    // The record's view begins inside the same memory as the tables, so the pointer difference is
    // its offset in the region.
    const auto at = static_cast<std::size_t>(record.Data() - tables.Data());
    std::size_t end = tables.Size();
    for (std::uint32_t i = 0; i < sub->Count(); ++i) {
        const auto offset = sub->RecordOffset(sub->At(i));
        // Pairs need not be in storage order, so all are scanned for the nearest later start: with
        // records at 100, 140 and 120, the one at 100 gets 20 bytes. Pairs that share its start
        // are passed over, or the length would be 0.
        if (offset && *offset > at && *offset < end) end = *offset;
    }
    return record.Sub(0, end - at);
}

std::int32_t SlotOffsetOfType(const DbView& entry, ResourceType type) {
    const int slot = SlotOfType(type);
    // A type without a slot gives 0, while a slot that holds -1 stays -1 and finds nothing.
    return slot < 0 ? 0 : SlotOffset(entry, slot);
}

DbView ResourceSlotOfType(const DbView& entry, ResourceType type, std::uint32_t key, const DbView& tables) {
    // Needed for types without a slot, which would otherwise search the common sub-table even for
    // an empty entry.
    if (entry.Empty()) return {};
    return FindInResourceSubTable(tables, SlotOffsetOfType(entry, type), key);
}
