/*
 * Turns stored shingle-selector records into firmware shinglers. The descriptor loads one record
 * per selector, and BuildShinglers gives the chosen one to a short-lived reader. The reader checks
 * the header and every entry first, then builds a mask descriptor per pass, sizes the masks and
 * lets the nozzle replacer change them. Two outcomes are kept apart: no value refuses the record,
 * while an empty list means there is nothing to mask. Descriptors point straight at mask bytes in
 * the record, so those bytes must stay loaded as long as the shinglers are used.
 */
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

using L = ShinglerLayout;

// An entry that passed its checks. Entries are collected before any descriptor is built, because
// the extent of the level records is known only once all owners are counted.
struct Entry {
    DbView bytes;
    std::uint32_t kind;
    int block;  // index of its level-record block
};

// The bytes at a stored offset, or empty for offset 0 or one that leaves the record.
DbView At(const DbView& record, std::uint32_t offset, std::size_t length) {
    // A length of 0 still asks for one byte, so a valid offset never looks like a missing one to
    // callers that test Empty().
    if (offset == 0 || !record.Has(offset, std::max<std::size_t>(length, 1))) return {};
    return record.Sub(offset, std::max<std::size_t>(length, 1));
}

// The mask set at a stored offset: rows, bytes a row, sets and bytes a set,
// then three sets of whole-word rows (two-level data reads all three); empty
// when its header does not describe the mask's rows or it leaves the record.
DbView MaskSetAt(const DbView& record, std::uint32_t offset, std::uint16_t rows) {
    constexpr std::size_t kHeader = 16;
    constexpr std::uint32_t kSets = 3;
    const DbView header = At(record, offset, kHeader);
    if (header.Empty()) return {};
    const std::uint32_t bytesPerRow = header.U32(4);
    // The product is taken in 64 bits because 16-bit rows times a 32-bit width can exceed 32 bits.
    // Comparing it with the record size also bounds it before it is tripled below. For example, 64
    // rows of 8 bytes make 512 bytes a set, and the whole block is 16 + 3 * 512 = 1552 bytes.
    const std::uint64_t bytesPerSet = std::uint64_t{rows} * bytesPerRow;
    if (header.U32(0) != rows || bytesPerRow == 0 || bytesPerRow % 4 != 0 || header.U32(8) != kSets ||
        header.U32(12) != bytesPerSet || bytesPerSet > record.Size()) {
        return {};
    }
    return At(record, offset, kHeader + kSets * static_cast<std::size_t>(bytesPerSet));
}

// Serves one Build call: it holds the inputs by reference, so they must outlive it.
class ShinglerReader {
public:
    ShinglerReader(const DbView& record, const ShinglerBuildInputs& inputs) : record_(record), inputs_(inputs) {}

    std::optional<ShinglerList> Build() {
        if (!record_.Has(0, L::kHeaderSize)) return std::nullopt;
        const std::uint32_t kind = record_.U32(L::kKind);
        // An empty record is a success with no shinglers; an unknown kind is refused.
        if (kind == L::kEmpty) return ShinglerList{};
        if (kind != L::kNormal) return std::nullopt;
        const int entries = record_.U16(L::kEntryCount);
        passes_ = record_.U16(L::kPassCount);
        if (entries > 0 && passes_ == 0) return std::nullopt;
        // Level records start right after the entry table, in blocks of one record per pass.
        levelRecords_ = L::kHeaderSize + static_cast<std::size_t>(entries) * L::kEntrySize;
        if (!record_.Has(0, levelRecords_)) return std::nullopt;
        std::vector<Entry> list;
        int owners = 0;
        for (int e = 0; e < entries; ++e) {
            const DbView bytes = record_.Sub(L::kHeaderSize + static_cast<std::size_t>(e) * L::kEntrySize, L::kEntrySize);
            // A shared entry takes the block of the last owner before it;
            // the first entry has none to share.
            const bool shared = bytes.U16(L::kSharedMasks) != 0;
            if (shared && owners == 0) return std::nullopt;
            const std::uint32_t entryKind = bytes.U32(L::kEntryKind);
            if (entryKind < 1 || entryKind > L::kGenerated) return std::nullopt;
            // Descriptors copies this many level bytes through a raw pointer, so the count must be
            // limited before that happens. Zero is allowed.
            if (bytes.U8(L::kLevelCount) > L::kMaxLevels) return std::nullopt;
            if (bytes.U8(L::kSubSweeps) < 1 || bytes.U8(L::kSubSweeps) > L::kMaxSubSweeps) return std::nullopt;
            if (bytes.U8(L::kPenId) > L::kMaxPenId) return std::nullopt;
            // Only owners advance the block number. Owner, shared, owner, shared gives blocks 0,
            // 0, 1, 1, and with 4 passes the record must hold 2 * 4 = 8 level records.
            if (!shared) ++owners;
            list.push_back(Entry{bytes, entryKind, owners - 1});
        }
        if (!record_.Has(levelRecords_, static_cast<std::size_t>(owners) * passes_ * L::kLevelRecordSize)) {
            return std::nullopt;
        }
        ShinglerList shinglers;
        for (const Entry& entry : list) {
            auto passes = Descriptors(entry);
            // One entry that fails discards the shinglers already built, so a record is used whole
            // or not at all.
            if (!passes) return std::nullopt;
            ShinglerValues values = Values(entry, kind);
            // The size is taken before Replace, which may change the descriptors, and both must
            // run before the passes are moved into the shingler.
            values.packedMaskSize = PackedSize(*passes, entry);
            Replace(*passes, entry);
            shinglers.push_back(std::make_unique<CFirmwareShingler>(std::move(*passes), values));
        }
        return shinglers;
    }

private:
    // Joins header fields, which are the same for every entry of the record, with the entry's own.
    // The packed size is left for Build, since it needs the descriptors.
    ShinglerValues Values(const Entry& entry, std::uint32_t kind) const {
        const DbView& b = entry.bytes;
        ShinglerValues v;
        v.headerValue10 = record_.I16(L::kHeaderValue10);
        v.penId = b.U8(L::kPenId);
        v.kind = kind;
        v.maskResolution = record_.I16(L::kMaskResolution);
        v.secondMaskResolution = record_.I16(L::kSecondMaskResolution);
        v.subSweeps = b.U8(L::kSubSweeps);
        v.entryValueA = b.I16(L::kValueA);
        v.rowShift = b.I16(L::kRowShift);
        v.levelCount = b.U8(L::kLevelCount);
        v.secondLevelCount = b.U8(L::kSecondLevelCount);
        v.headerValue22 = record_.I16(L::kHeaderValue22);
        v.entryValueD = b.I16(L::kValueD);
        v.replacementEnable = b.I16(L::kReplacementEnable);
        v.replacerFlags = b.I16(L::kReplacerFlags);
        v.entryValueB = b.I16(L::kValueB);
        v.r24 = b.I16(L::kR24);
        return v;
    }

    std::optional<std::vector<MaskDescriptor>> Descriptors(const Entry& entry) const {
        const DbView& b = entry.bytes;
        const int levelCount = b.U8(L::kLevelCount);
        std::vector<MaskDescriptor> passes(passes_);
        for (std::size_t p = 0; p < passes_; ++p) {
            // Blocks lie one after another: block 1 with 4 passes puts pass 2 at level record 1 *
            // 4 + 2 = 6.
            const std::size_t at =
                levelRecords_ + (static_cast<std::size_t>(entry.block) * passes_ + p) * L::kLevelRecordSize;
            const DbView level = record_.Sub(at, L::kLevelRecordSize);
            MaskDescriptor& d = passes[p];
            d.rows = level.U16(L::kLevelRows);
            d.columns = level.U16(L::kLevelColumns);
            // The guard keeps an entry without levels at 0 instead of wrapping to 65535; 4 levels
            // give 3.
            d.topLevel = static_cast<std::uint16_t>(levelCount > 0 ? levelCount - 1 : 0);
            d.levels.assign(b.Data() + L::kLevels, b.Data() + L::kLevels + levelCount);
            // This also skips the offset checks, the masker and the two level values, so only
            // geometry and levels are filled in.
            if (inputs_.replacementOff != 0) continue;  // the descriptors keep no masks
            const std::uint32_t dataOffset = level.U32(L::kMaskDataOffset);
            const std::uint32_t packedOffset = level.U32(L::kPackedOffset);
            const DbView data = MaskSetAt(record_, dataOffset, d.rows);
            // Offset 0 is a legal absence and leaves a null pointer; any other offset must lead to
            // a well-formed mask set.
            if (dataOffset != 0 && data.Empty()) return std::nullopt;
            d.maskData = data.Empty() ? nullptr : data.Data();
            // For a generated entry the packed offset locates the masker's parameters instead of a
            // mask, so it may not be 0. Other entries may leave it 0 and have no packed mask.
            if (entry.kind == L::kGenerated) {
                if (!Generate(d, entry, At(record_, packedOffset, 1))) return std::nullopt;
            } else if (packedOffset != 0) {
                // The sizer receives a descriptor whose rows, columns, levels and mask data are
                // already set. Without a sizer, only the first packed byte is checked against the
                // record.
                const std::size_t size = inputs_.services != nullptr && inputs_.services->packedSize
                                             ? inputs_.services->packedSize(d, b.U8(L::kSecondLevelCount),
                                                                            b.U8(L::kSubSweeps), b.I16(L::kValueD))
                                             : 1;
                const DbView packed = At(record_, packedOffset, size);
                if (packed.Empty()) return std::nullopt;
                d.packedMask = packed.Data();
            }
            const std::int32_t a = level.I32(L::kLevelValueA);
            const std::int32_t bValue = level.I32(L::kLevelValueB);
            // Only a pair of -1 means absent. With -1 and 5 both values are kept, the first as
            // 4294967295.
            if (a != -1 || bValue != -1) {
                d.valueA = static_cast<std::uint32_t>(a);
                d.valueB = static_cast<std::uint32_t>(bValue);
                d.valuesPresent = 1;
            }
        }
        return passes;
    }

    bool Generate(MaskDescriptor& d, const Entry& entry, const DbView& parameters) const {
        if (parameters.Empty() || inputs_.services == nullptr || !inputs_.services->generate) return false;
        GeneratedMaskRequest request;
        // The one-byte view only proved that the offset lies in the record; the pointer difference
        // recovers that offset, and the request gets everything from there on.
        request.parameterRecord = record_.From(static_cast<std::size_t>(parameters.Data() - record_.Data()));
        request.deadNozzleTables = inputs_.deadNozzleTables;
        request.rowShift = entry.bytes.I16(L::kRowShift);
        request.maskerMemory = inputs_.maskerMemory;
        request.rows = d.rows;
        request.columns = d.columns;
        request.maskType = entry.bytes.U8(L::kSecondLevelCount);
        request.subSweeps = entry.bytes.U8(L::kSubSweeps);
        request.packingUnit = entry.bytes.I16(L::kValueD);
        std::optional<GeneratedMask> mask = inputs_.services->generate(request);
        if (!mask) return false;
        // The descriptor holds only the entry's level count.
        ZASSERT(mask->levels.size() <= d.levels.size(), 0, "doh - too many levels passed back from FW masker");
        // Surplus levels are dropped. If the masker returns fewer, the remaining places keep the
        // entry's stored bytes: with 4 places and 3 returned, the fourth is unchanged.
        for (std::size_t i = 0; i < d.levels.size() && i < mask->levels.size(); ++i) {
            d.levels[i] = static_cast<std::uint8_t>(mask->levels[i]);
        }
        d.ownedMask = std::move(mask->packed);
        // Taken after the move so that it points at the bytes the descriptor now owns; an empty
        // mask gives null.
        d.packedMask = d.ownedMask.empty() ? nullptr : d.ownedMask.data();
        return true;
    }

    // Sizes the entry by its first pass alone.
    std::uint32_t PackedSize(const std::vector<MaskDescriptor>& passes, const Entry& entry) const {
        if (inputs_.services == nullptr || !inputs_.services->packedSize || passes.empty()) return 0;
        return inputs_.services->packedSize(passes.front(), entry.bytes.U8(L::kSecondLevelCount),
                                            entry.bytes.U8(L::kSubSweeps), entry.bytes.I16(L::kValueD));
    }

    void Replace(std::vector<MaskDescriptor>& passes, const Entry& entry) const {
        const DbView& b = entry.bytes;
        const std::size_t pen = b.U8(L::kPenId);
        // Generated masks are left out here; their request already carried the dead-nozzle tables
        // to the masker. The pen id is checked against the table count before it is used as an
        // index.
        if (inputs_.deadNozzleTables.empty() || b.U16(L::kReplacementEnable) == 0 || entry.kind == L::kGenerated ||
            inputs_.replacementOff != 0 || pen >= inputs_.deadNozzleTables.size() ||
            inputs_.deadNozzleTables[pen] == nullptr || inputs_.services == nullptr ||
            !inputs_.services->replaceNozzles) {
            return;
        }
        NozzleReplacementRequest request;
        // A span over the caller's vector, so the replacer's changes end up in the descriptors
        // Build hands to the shingler.
        request.passes = passes;
        request.valueB = b.I16(L::kValueB);
        request.r24 = b.I16(L::kR24);
        request.r26 = b.I16(L::kR26);
        request.maskType = b.U8(L::kSecondLevelCount);
        request.subSweeps = b.U8(L::kSubSweeps);
        request.packingUnit = b.I16(L::kValueD);
        request.penTable = inputs_.deadNozzleTables[pen];
        request.entryFlags = b.U16(L::kReplacerFlags);
        request.rowShift = b.I16(L::kRowShift);
        request.maskerMemory = inputs_.maskerMemory;
        inputs_.services->replaceNozzles(request);
    }

    DbView record_;
    const ShinglerBuildInputs& inputs_;
    // This and the next field are set by Build before Descriptors uses them.
    std::size_t passes_ = 0;
    std::size_t levelRecords_ = 0;
};

}  // namespace

// Negative counts and first selectors are taken as 0. Slots below the first selector stay empty,
// and so do all slots when the resource name does not fit.
ShingleSelectorDescriptor::ShingleSelectorDescriptor(const char* name, DatFileSet* datFiles, int selectorCount,
                                                     int firstSelector)
    : CResourceDescriptor(name, datFiles), records_(static_cast<std::size_t>(std::max(selectorCount, 0))) {
    const DatabaseProfile* db = Database();
    char resourceName[kNameLength] = {};
    if (db != nullptr && db->resourcesByName &&
        !ResourceNameFits(FormatResourceName(resourceName, "%s_Shingler", BaseName()))) {
        return;
    }
    for (std::size_t s = static_cast<std::size_t>(std::max(firstSelector, 0)); s < records_.size(); ++s) {
        const auto key = static_cast<std::uint32_t>(s);
        // The name is filled in only for databases that look resources up by name, so its first
        // character also chooses the kind of lookup.
        records_[s] = resourceName[0] != '\0' ? LoadRecord(resourceName, key) : LoadRecord(ResourceType::Shingler, key);
    }
}

DbView ShingleSelectorDescriptor::GetShingler(int selector) const {
    ZASSERT(selector >= 0 && selector < static_cast<int>(records_.size()), 0, "Unexpected shingle selector type");
    if (selector < 0 || selector >= static_cast<int>(records_.size())) return {};
    return records_[static_cast<std::size_t>(selector)];
}

std::optional<ShinglerList> ShingleSelectorDescriptor::BuildShinglers(int selector,
                                                                      const ShinglerBuildInputs& inputs) const {
    // An out-of-range selector also comes back as an empty view, so after the assertion it yields
    // an empty list and not a refusal.
    const DbView record = GetShingler(selector);
    // A selector without a record has no shinglers: its pens get no mask.
    if (record.Empty()) return ShinglerList{};
    return ShinglerReader(record, inputs).Build();
}
