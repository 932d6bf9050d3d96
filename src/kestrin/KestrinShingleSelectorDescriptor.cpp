/*
 * Checks shingle records once, at construction, and serves header values, entries and mask
 * descriptors from those that pass. A record holds a header, then its entries, then blocks of
 * level records with one record per pass; masks are reached by offsets from the record's start.
 * Failures are remembered in refused_, and GetCheckedShingler turns them into an empty view, for
 * which the getters answer 0. BuildMaskDescriptors joins an entry with its block, either pointing
 * into the record or holding a mask made by KestrinMasker.
 */
#include "kestrin/KestrinShingleSelectorDescriptor.h"

#include "kestrin/KestrinMasker.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

using L = KestrinShinglerLayout;

// A stored mask set: its header and the three sets of rows it states (two-level
// data reads all three) lie within the record.  Rows and row length are bounded
// by the record first, so their product cannot wrap.
bool MaskSetFits(const DbView& record, std::uint32_t offset) {
    constexpr std::size_t kHeader = 16;
    constexpr std::uint64_t kSets = 3;
    if (!record.Has(offset, kHeader)) return false;
    const std::uint64_t rows = record.U32(offset);
    const std::uint64_t bytesPerRow = record.U32(offset + 4);
    // Cannot go below zero, because the header was just shown to fit.
    const std::uint64_t room = record.Size() - offset - kHeader;
    if (rows == 0 || bytesPerRow < 4 || bytesPerRow % 4 != 0 || rows > room || bytesPerRow > room) return false;
    // For example, 100 rows of 8 bytes need 2400 bytes after the 16-byte header.
    return kSets * rows * bytesPerRow <= room;
}

}  // namespace

// Place 0 is left out because selectors start at 1. An empty record is not marked refused, so a
// missing record can be told from a bad one through IsRefused.
KestrinShingleSelectorDescriptor::KestrinShingleSelectorDescriptor(const char* name, DatFileSet* datFiles)
    : ShingleSelectorDescriptor(name, datFiles, kPlaces, 1), refused_(kPlaces, false) {
    for (int s = 1; s < kPlaces; ++s) {
        const DbView record = GetShingler(s);
        refused_[static_cast<std::size_t>(s)] = !record.Empty() && !Check(record);
    }
}

// Goes through the record in stored order, proving that each part fits before reading it: header,
// entries, level records, then the mask sets they point to.
bool KestrinShingleSelectorDescriptor::Check(const DbView& record) const {
    if (!record.Has(0, L::kHeaderSize)) return false;
    const std::uint32_t type = record.U32(L::kConstructorType);
    const int entries = record.U16(L::kEntryCount);
    ZASSERT(entries <= L::kMaxEntries, 0, "Too many masks per plane");
    if (type == L::kNone) return true;  // nothing of it is read
    const bool known = type == L::kShinglers || type == L::kMasksOnly || type == L::kMasksOnlyToo;
    ZASSERT(known, 0, "Invalid Constructor Type");
    if (!known || entries > L::kMaxEntries) return false;
    // With no entries there are no level records either, so the pass count does not matter.
    if (entries == 0) return true;
    const int passes = record.U16(L::kPassCount);
    ZASSERT(passes <= L::kMaxPasses, 0, "Too many shingles");
    if (passes < 1 || passes > L::kMaxPasses) return false;
    // Must come before the loop, which reads fields of every entry without testing its view.
    if (!record.Has(0, L::kHeaderSize + static_cast<std::size_t>(entries) * L::kEntrySize)) return false;
    int owners = 0;
    for (int e = 0; e < entries; ++e) {
        const DbView entry = Entry(record, e);
        const std::uint32_t kind = entry.U32(L::kEntryKind);
        if (kind < 1 || kind > L::kGenerated || entry.U16(L::kSubSweeps) == 0) return false;
        if (entry.U16(L::kHasLevelRecords) != 0) ++owners;
        // An entry without level records takes those of an owner before it.
        if (owners == 0) return false;
    }
    // Only entries that own level records add a block. Three entries with two owners and 4 passes
    // need 8 level records straight after the third entry.
    const std::size_t levels = L::kHeaderSize + static_cast<std::size_t>(entries) * L::kEntrySize;
    const std::size_t records = static_cast<std::size_t>(owners) * static_cast<std::size_t>(passes);
    if (!record.Has(levels, records * L::LevelRecord::kLevelRecordSize)) return false;
    for (std::size_t r = 0; r < records; ++r) {
        const DbView level = record.Sub(levels + r * L::LevelRecord::kLevelRecordSize, L::LevelRecord::kLevelRecordSize);
        const std::uint32_t dataOffset = level.U32(L::LevelRecord::kMaskDataOffset);
        // Offset 0 means the level has no stored mask set. Packed offsets are not tested here;
        // BuildMaskDescriptors does that, where the packing format gives the size.
        if (dataOffset != 0 && !MaskSetFits(record, dataOffset)) return false;
    }
    return true;
}

// The way to a record for the getters. A selector outside 1 to kPlaces - 1 asserts, while a
// refused record gives an empty view without asserting here.
DbView KestrinShingleSelectorDescriptor::GetCheckedShingler(int selector) const {
    if (selector <= 0 || selector >= kPlaces) {
        ZASSERT(false, 0, "Unexpected shingle selector type");
        return {};
    }
    if (refused_[static_cast<std::size_t>(selector)]) return {};
    return GetShingler(selector);
}

// The range test comes first, so a selector outside the table answers false and never indexes it.
bool KestrinShingleSelectorDescriptor::IsRefused(int selector) const {
    return selector > 0 && selector < kPlaces && refused_[static_cast<std::size_t>(selector)];
}

std::uint32_t KestrinShingleSelectorDescriptor::GetConstructorType(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    ZASSERT(!record.Empty(), 0, "Missing shingle resource");
    return record.Empty() ? 0 : record.U32(L::kConstructorType);
}

// A 0 can mean a missing record, a refused one or one without entries.
int KestrinShingleSelectorDescriptor::GetEntryCount(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? 0 : record.U16(L::kEntryCount);
}

std::int16_t KestrinShingleSelectorDescriptor::GetHeaderValue10(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? std::int16_t{0} : record.I16(L::kHeaderValue10);
}

std::uint16_t KestrinShingleSelectorDescriptor::GetPassCount(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? std::uint16_t{0} : record.U16(L::kPassCount);
}

std::int16_t KestrinShingleSelectorDescriptor::GetMaskResolution(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? std::int16_t{0} : record.I16(L::kMaskResolution);
}

std::int16_t KestrinShingleSelectorDescriptor::GetSecondMaskResolution(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? std::int16_t{0} : record.I16(L::kSecondMaskResolution);
}

std::int16_t KestrinShingleSelectorDescriptor::GetHeaderValue22(int selector) const {
    const DbView record = GetCheckedShingler(selector);
    return record.Empty() ? std::int16_t{0} : record.I16(L::kHeaderValue22);
}

// Entries are counted from 0 in stored order. A position outside the stored count gives an empty
// view.
DbView KestrinShingleSelectorDescriptor::Entry(const DbView& record, int position) const {
    if (position < 0 || position >= record.U16(L::kEntryCount)) return {};
    const std::size_t at = L::kHeaderSize + static_cast<std::size_t>(position) * L::kEntrySize;
    return record.Has(at, L::kEntrySize) ? record.Sub(at, L::kEntrySize) : DbView{};
}

// Picks the entry by pen id, not by position. A lone entry serves every pen, its id unread; with
// several, an unknown pen asserts and then gets the last entry, so callers receive that entry's
// values and not 0.
DbView KestrinShingleSelectorDescriptor::FindEntryOfPen(int selector, int penId) const {
    const DbView record = GetCheckedShingler(selector);
    if (record.Empty() || record.U32(L::kConstructorType) == L::kNone) return {};
    const int entries = record.U16(L::kEntryCount);
    if (entries <= 1) return Entry(record, 0);
    for (int e = 0; e < entries; ++e) {
        const DbView entry = Entry(record, e);
        if (entry.U8(L::kPenId) == penId) return entry;
    }
    ZASSERT(false, 0, "Couldn't find plane ID");
    return Entry(record, entries - 1);
}

std::uint8_t KestrinShingleSelectorDescriptor::GetEntryByte4(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::uint8_t{0} : entry.U8(L::kByte4);
}

std::uint8_t KestrinShingleSelectorDescriptor::GetMaskType(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::uint8_t{0} : entry.U8(L::kMaskType);
}

std::uint16_t KestrinShingleSelectorDescriptor::GetSubSweepCount(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::uint16_t{0} : entry.U16(L::kSubSweeps);
}

std::int16_t KestrinShingleSelectorDescriptor::GetValueA(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::int16_t{0} : entry.I16(L::kValueA);
}

std::int16_t KestrinShingleSelectorDescriptor::GetEntryValue10(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::int16_t{0} : entry.I16(L::kEntryValue10);
}

std::uint16_t KestrinShingleSelectorDescriptor::GetAlignmentUnit(int selector, int penId) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    return entry.Empty() ? std::uint16_t{0} : entry.U16(L::kAlignment);
}

// Takes a position, unlike the getters above that take a pen id, so the entries can be walked to
// learn their pens.
std::uint8_t KestrinShingleSelectorDescriptor::GetEntryPenId(int selector, int position) const {
    const DbView entry = Entry(GetCheckedShingler(selector), position);
    return entry.Empty() ? std::uint8_t{0} : entry.U8(L::kPenId);
}

PackFormat KestrinShingleSelectorDescriptor::FormatOf(const DbView& entry) const {
    return PackFormat{entry.U8(L::kMaskType), entry.U16(L::kSubSweeps), entry.U16(L::kAlignment)};
}

std::uint32_t KestrinShingleSelectorDescriptor::GetPackedMaskSize(int selector, int penId,
                                                                 const MaskDescriptor& mask) const {
    const DbView entry = FindEntryOfPen(selector, penId);
    if (entry.Empty()) return 0;
    // The global function needs its qualifier, because the member of the same name hides it here.
    return static_cast<std::uint32_t>(::GetPackedMaskSize(MaskShape{mask.rows, mask.columns}, FormatOf(entry)));
}

// Finds the block of level records an entry uses: its own, or that of the nearest owner before it.
// With owners at positions 0 and 2, positions 0 and 1 use the first block and position 2 the
// second, which starts one pass count of level records later.
std::optional<std::size_t> KestrinShingleSelectorDescriptor::LevelRecordsOf(const DbView& record, int position) const {
    int owners = 0;
    // The entry itself is counted too, so an owner finds its own block.
    for (int e = 0; e <= position; ++e) {
        if (Entry(record, e).U16(L::kHasLevelRecords) != 0) ++owners;
    }
    if (owners == 0) return std::nullopt;
    const std::size_t entries = record.U16(L::kEntryCount);
    const std::size_t passes = record.U16(L::kPassCount);
    return L::kHeaderSize + entries * L::kEntrySize + static_cast<std::size_t>(owners - 1) * passes * L::LevelRecord::kLevelRecordSize;
}

// Makes one descriptor per pass, or nothing at all if one pass fails, so callers never see a
// partial set. Pointers to stored masks lead into the record's bytes, which must therefore outlive
// the descriptors.
std::optional<std::vector<MaskDescriptor>> KestrinShingleSelectorDescriptor::BuildMaskDescriptors(
    int selector, int position, NeddTables deadNozzleTables, bool replacementOff) const {
    const DbView record = GetCheckedShingler(selector);
    const DbView entry = Entry(record, position);
    const std::optional<std::size_t> levels = LevelRecordsOf(record, position);
    if (entry.Empty() || !levels) return std::nullopt;
    const PackFormat format = FormatOf(entry);
    const bool generated = entry.U32(L::kEntryKind) == L::kGenerated;
    std::vector<MaskDescriptor> passes(record.U16(L::kPassCount));
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const DbView level = record.Sub(*levels + p * L::LevelRecord::kLevelRecordSize, L::LevelRecord::kLevelRecordSize);
        MaskDescriptor& d = passes[p];
        d.rows = level.U16(L::LevelRecord::kLevelRows);
        d.columns = level.U16(L::LevelRecord::kLevelColumns);
        const std::uint32_t dataOffset = level.U32(L::LevelRecord::kMaskDataOffset);
        const std::uint32_t packedOffset = level.U32(L::LevelRecord::kPackedOffset);
        if (dataOffset != 0) {
            if (!MaskSetFits(record, dataOffset)) return std::nullopt;
            d.maskData = record.Data() + dataOffset;
        }
        if (generated) {
            // For a generated entry this offset leads to the masker's input, not to a packed mask,
            // so it must be present and inside the record.
            if (packedOffset == 0 || !record.Has(packedOffset, 1)) return std::nullopt;
            std::optional<KestrinPackedMask> mask =
                KestrinMasker::Generate(record.From(packedOffset), replacementOff ? NeddTables{} : deadNozzleTables, format);
            // The descriptor keeps 16-bit sizes; 65536 rows would otherwise be stored as 0.
            if (!mask || mask->rows > 0xFFFF || mask->columns > 0xFFFF) return std::nullopt;
            d.rows = static_cast<std::uint16_t>(mask->rows);
            d.columns = static_cast<std::uint16_t>(mask->columns);
            d.topLevel = mask->dropLevels;
            // The bytes are copied into the descriptor because the masker's result ends with this
            // pass of the loop. The pointer is taken after the copy, once the buffer has its final
            // place.
            d.ownedMask.assign(mask->packed.get(), mask->packed.get() + mask->packedSize);
            d.packedMask = d.ownedMask.empty() ? nullptr : d.ownedMask.data();
            d.ownedData = std::move(mask->maskSet);
            // Replaces a pointer into the record that a nonzero data offset may have set above.
            d.maskData = d.ownedData.data();
        } else if (packedOffset != 0) {
            // A stored mask carries no length of its own here: the size follows from the level's
            // rows and columns and the entry's format, and the whole of it must fit.
            const std::size_t size = ::GetPackedMaskSize(MaskShape{d.rows, d.columns}, format);
            if (size == 0 || !record.Has(packedOffset, size)) return std::nullopt;
            d.packedMask = record.Data() + packedOffset;
        }
        const std::int32_t a = level.I32(L::LevelRecord::kLevelValueA);
        const std::int32_t b = level.I32(L::LevelRecord::kLevelValueB);
        // Only -1 in both means no values. With 5 and -1 both are stored, the second as
        // 4294967295, and valuesPresent becomes 1.
        if (a != -1 || b != -1) {
            d.valueA = static_cast<std::uint32_t>(a);
            d.valueB = static_cast<std::uint32_t>(b);
            d.valuesPresent = 1;
        }
    }
    return passes;
}
