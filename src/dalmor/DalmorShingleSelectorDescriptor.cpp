/*
 * Reads shingle selector records directly from their bytes: a header, then the mask records, then
 * blocks of pass entries. No parsed copy is kept; the getters find their record anew on each call.
 * A selector should pass IsUsable before its values are read. A mask record can redirect to
 * another one, and Resolve follows that path to the record that owns the pass entries, both when
 * checking and when reading.
 */
#include "dalmor/DalmorShingleSelectorDescriptor.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

using L = DalmorShinglerLayout;

DalmorShingleSelectorDescriptor::DalmorShingleSelectorDescriptor(const char* name, DatFileSet* datFiles)
    : ShingleSelectorDescriptor(name, datFiles, kSelectors, 1) {}

DbView DalmorShingleSelectorDescriptor::Record(int selector) const {
    const DbView record = GetShingler(selector);
    ZASSERT(!record.Empty(), 0, "Missing shingle resource");
    return record;
}

DbView DalmorShingleSelectorDescriptor::MaskRecord(const DbView& record, int m) const {
    const int count = record.U16(L::kMaskCount);
    ZASSERT(m >= 0 && m < count, 0, "Invalid mask number");
    if (m < 0 || m >= count) return {};
    // Mask records follow the header without gaps: record 2 starts at 32 + 28 * 2 = 88.
    return record.Sub(L::kHeaderSize + L::kMaskRecordSize * static_cast<std::size_t>(m), L::kMaskRecordSize);
}

std::optional<int> DalmorShingleSelectorDescriptor::Resolve(const DbView& record, int m) const {
    const int count = record.U16(L::kMaskCount);
    // A path without a circle visits each mask record at most once, so count + 1 rounds are
    // enough. With three records, 0 to 1 and back to 0 uses up four rounds and ends with nothing.
    for (int hops = 0; hops <= count; ++hops) {
        const DbView mask = MaskRecord(record, m);
        // An index outside the mask records gives an empty view, so a redirect to a wrong number
        // ends here.
        if (mask.Size() != L::kMaskRecordSize) return std::nullopt;
        if (mask.U16(L::kRedirectFlag) == 0) return m;
        m = mask.U16(L::kRedirectIndex);
    }
    return std::nullopt;
}

bool DalmorShingleSelectorDescriptor::PassEntriesFit(const DbView& record, int m) const {
    const std::size_t count = record.U16(L::kMaskCount);
    const std::size_t passes = record.U16(L::kPassCount);
    // The block's place counts all mask records before m, redirected or not. With three masks and
    // four passes, the block of mask 1 starts at 32 + 84 + 32 = 148 and is 32 bytes long.
    const std::size_t block =
        L::kHeaderSize + L::kMaskRecordSize * count + L::kPassEntrySize * passes * static_cast<std::size_t>(m);
    if (!record.Has(block, L::kPassEntrySize * passes)) return false;
    for (std::size_t p = 0; p < passes; ++p) {
        const std::uint32_t offset = record.U32(block + L::kPassEntrySize * p + L::kPassData);
        // Offsets count from the start of the record, and 0 means the pass has no data. Any other
        // offset must leave at least one byte before the record's end.
        if (offset != 0 && offset >= record.Size()) return false;
    }
    return true;
}

bool DalmorShingleSelectorDescriptor::IsUsable(int selector) const {
    const DbView record = GetShingler(selector);
    if (record.Empty()) return true;
    // The header must be whole before its fields are read. Type 6 is then accepted without a look
    // at the counts, since no objects are made from it.
    if (!record.Has(0, L::kHeaderSize)) return false;
    const std::uint32_t type = record.U32(L::kConstructorType);
    if (type == L::kNoObjects) return true;
    if (type != L::kStoredMasks && type != L::kDotmapMasks && type != L::kDotmapMasksToo) {
        ZASSERT(false, 0, "didn't new a shingle selector!");
        return false;
    }
    const int count = record.U16(L::kMaskCount);
    const int passes = record.U16(L::kPassCount);
    ZASSERT(count <= L::kMaxMasks, 0, "Too many masks per plane");
    ZASSERT(passes <= L::kMaxPasses, 0, "Too many shingles");
    // The mask records must lie inside the record before the loop below reads them; three of them
    // need 32 + 84 = 116 bytes.
    if (count > (IsSingleObjectSelector(selector) ? 1 : L::kMaxMasks) || passes < 1 || passes > L::kMaxPasses ||
        record.U16(L::kPlaneIdsPerMask) != 1 || !record.Has(0, L::kHeaderSize + L::kMaskRecordSize * count)) {
        return false;
    }
    for (int m = 0; m < count; ++m) {
        // The owner's entries are checked, not those at m, because GetMaskPassEntries reads the
        // owner's. Kinds other than 1 to 3 are read without pass entries, so there is nothing to
        // fit.
        const std::optional<int> owner = Resolve(record, m);
        if (!owner) return false;
        const std::uint32_t kind = MaskRecord(record, *owner).U32(L::kMaskKind);
        if (kind >= 1 && kind <= 3 && !PassEntriesFit(record, *owner)) return false;
    }
    return true;
}

std::uint32_t DalmorShingleSelectorDescriptor::GetConstructorType(int selector) const {
    return Record(selector).U32(L::kConstructorType);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetPlaneIdsPerMask(int selector) const {
    return Record(selector).U16(L::kPlaneIdsPerMask);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetSelectorValue(int selector) const {
    return Record(selector).U16(L::kSelectorValue);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetPassCount(int selector) const {
    return Record(selector).U16(L::kPassCount);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetMaskResolution(int selector) const {
    return Record(selector).U16(L::kMaskResolution);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetSecondMaskResolution(int selector) const {
    return Record(selector).U16(L::kSecondMaskResolution);
}
std::uint16_t DalmorShingleSelectorDescriptor::GetMaskCount(int selector) const {
    return Record(selector).U16(L::kMaskCount);
}

std::uint32_t DalmorShingleSelectorDescriptor::GetMaskValue(int selector, int m) const {
    // The redirect is not followed here: a redirected mask keeps its own mask value and shares
    // only the plane value and the pass entries.
    return MaskRecord(Record(selector), m).U32(L::kMaskValue);
}

bool DalmorShingleSelectorDescriptor::GetMaskPlaneIds(int selector, int m, std::span<std::uint8_t> out) const {
    const DbView record = Record(selector);
    const DbView mask = MaskRecord(record, m);
    const std::size_t count = record.U16(L::kPlaneIdsPerMask);
    // Too small a buffer is refused, not filled in part, and `out` is unchanged on failure.
    if (mask.Empty() || count > out.size() || count > L::kPlaneIdsSize) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = mask.U8(L::kPlaneIds + i);
    return true;
}

std::uint16_t DalmorShingleSelectorDescriptor::GetPlaneValue(int selector, std::uint8_t planeId) const {
    const DbView record = Record(selector);
    const int count = record.U16(L::kMaskCount);
    // A lone mask record serves whatever plane is asked for, so its plane id is not compared.
    if (count < 2) return MaskRecord(record, 0).U16(L::kPlaneValue);
    for (int m = 0; m < count; ++m) {
        // The plane id is matched on the mask's own record, and only the value comes from the
        // record it redirects to.
        if (MaskRecord(record, m).U8(L::kPlaneIds) != planeId) continue;
        const std::optional<int> owner = Resolve(record, m);
        return owner ? MaskRecord(record, *owner).U16(L::kPlaneValue) : 0;
    }
    ZASSERT(false, 0, "Couldn't find plane ID");
    return 0;
}

std::optional<std::vector<DalmorPassEntry>> DalmorShingleSelectorDescriptor::GetMaskPassEntries(int selector,
                                                                                                  int m) const {
    const DbView record = Record(selector);
    const std::optional<int> owner = Resolve(record, m);
    if (!owner) return std::nullopt;
    const std::uint32_t kind = MaskRecord(record, *owner).U32(L::kMaskKind);
    if (kind < 1 || kind > 3 || !PassEntriesFit(record, *owner)) return std::nullopt;
    const std::size_t passes = record.U16(L::kPassCount);
    // Since the owner's number is used, a mask 2 redirected to 0 yields the same entries as mask
    // 0.
    const std::size_t block = L::kHeaderSize + L::kMaskRecordSize * record.U16(L::kMaskCount) +
                              L::kPassEntrySize * passes * static_cast<std::size_t>(*owner);
    std::vector<DalmorPassEntry> entries;
    for (std::size_t p = 0; p < passes; ++p) {
        const std::size_t at = block + L::kPassEntrySize * p;
        DalmorPassEntry e;
        e.width = record.U16(at + L::kPassWidth);
        e.height = record.U16(at + L::kPassHeight);
        const std::uint32_t offset = record.U32(at + L::kPassData);
        if (offset != 0) {
            // No length is stored, so the data is taken to run to the record's end. The entry only
            // points into the record, whose bytes must outlive it.
            const DbView data = record.From(offset);
            e.data = data.Data();
            e.dataSize = data.Size();
        }
        // A pass without data is added too, so that an entry's index stays its pass number.
        entries.push_back(e);
    }
    return entries;
}
