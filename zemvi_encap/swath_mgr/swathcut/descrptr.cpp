#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"

#include <cstring>
#include <string_view>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

// Bounded copy that always terminates.
template <std::size_t N>
void CopyTerminated(char (&dest)[N], std::string_view src) {
    const std::size_t length = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dest, src.data(), length);
    dest[length] = '\0';
}

bool IsSelectedName(std::string_view name) { return name == "sorvalen_Selected" || name == "belmaz_Selected"; }
bool IsFeaturesName(std::string_view name) { return name == "sorvalen_Features" || name == "belmaz_Features"; }

// The slot a resource name is kept in; -1 for a name the modules do not know,
// which then searches the sub-table at the very start of the tables region.
int SlotOfName(std::string_view name, bool slotOneIsQuo) {
    struct Kind {
        std::string_view word;
        int slot;
    };
    const Kind kinds[] = {{"MediaSpeed", 0}, {slotOneIsQuo ? "Quo" : "PenTemp", 1}, {"PMSpec", 2},
                          {"Shingler", 3},   {"Transition", 4},                    {"Dotmap", 5}};
    if (IsFeaturesName(name)) return 0;
    for (const Kind& kind : kinds) {
        for (std::string_view prefix : {"sorvalen_", "belmaz_", "_"}) {
            if (name.size() == prefix.size() + kind.word.size() && name.starts_with(prefix) && name.ends_with(kind.word)) {
                return kind.slot;
            }
        }
    }
    return -1;
}

}  // namespace

DbView FindInResourceSubTable(const DbView& tables, std::int32_t slotOffset, std::uint32_t key) {
    if (slotOffset < 0 || !tables.Has(static_cast<std::size_t>(slotOffset), 4)) return {};
    const auto start = static_cast<std::size_t>(slotOffset);
    const std::uint32_t count = tables.U32(start);
    const std::uint32_t wanted = key & 0xFFFFu;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t pair = start + 4 + static_cast<std::size_t>(i) * 8;
        if (!tables.Has(pair, 8)) return {};
        if (tables.U32(pair) != wanted) continue;
        const std::uint32_t offset = tables.U32(pair + 4);
        return offset < tables.Size() ? tables.From(start + offset) : DbView{};
    }
    return {};
}

std::int32_t SlotOffsetOfType(const DbView& entry, ResourceType type) {
    int slot = -1;
    switch (type) {
        case ResourceType::Features:
        case ResourceType::MediaSpeed: slot = 0; break;
        case ResourceType::Quo: slot = 1; break;
        case ResourceType::PMSpec: slot = 2; break;
        case ResourceType::Shingler: slot = 3; break;
        case ResourceType::Transition: slot = 4; break;
        case ResourceType::Dotmap: slot = 5; break;
        default: break;
    }
    return slot < 0 ? 0 : entry.I32(4 + 4 * static_cast<std::size_t>(slot));
}

DbView ResourceSlotOfType(const DbView& entry, ResourceType type, std::uint32_t key, const DbView& tables) {
    if (entry.Empty()) return {};
    return FindInResourceSubTable(tables, SlotOffsetOfType(entry, type), key);
}

CResourceDescriptor::CResourceDescriptor(const char* name, DatFileSet* datFiles) : datFiles_(datFiles) {
    const std::string_view full = name != nullptr ? name : "";
    ZASSERT(full.size() <= kNameLength, 0, "doh!");
    ZASSERT(full.size() < kNameLength, 0, "Full file name too long");
    CopyTerminated(name_, full);
    if (!full.empty()) MakeBaseName(baseName_, name_);
}

void CResourceDescriptor::MakeBaseName(char (&dest)[kBaseNameLength], const char* src) {
    std::string_view work = src != nullptr ? src : "";
    if (work.size() > 255) work = work.substr(0, 255);
    if (const auto slash = work.rfind('\\'); slash != std::string_view::npos) work.remove_prefix(slash + 1);
    if (const auto slash = work.rfind('/'); slash != std::string_view::npos) work.remove_prefix(slash + 1);
    const auto first = work.find_first_not_of('.');
    const std::string_view token =
        first == std::string_view::npos ? std::string_view{} : work.substr(first, work.find('.', first) - first);
    ZASSERT(!token.empty(), 0, "doh!");
    ZASSERT(token.size() < kBaseNameLength, 0, "file base name too long");
    CopyTerminated(dest, token);
}

void CResourceDescriptor::SetBaseName(const char* baseName) { CopyTerminated(baseName_, baseName); }

DbView CResourceDescriptor::Load(ResourceType type, std::uint32_t key) {
    if (datFiles_ == nullptr) return {};
    CursorRecord& cursor = datFiles_->ResourceCursor();
    const std::uint32_t format = datFiles_->Database() != nullptr ? datFiles_->Database()->formatValue : 0;
    DbView result;
    if (type == ResourceType::DirectoryEntry) {
        FindDatFileEntry(*datFiles_, static_cast<std::uint16_t>(key), cursor, format);
        return cursor.entry;
    }
    if (type == ResourceType::Features) {
        CursorRecord common;
        FindDatFileEntry(*datFiles_, 0, common, format);
        result = ResourceSlotOfType(common.entry, type, key, common.tables);
    } else {
        // Without a chosen print mode there is nothing to read.
        result = ResourceSlotOfType(cursor.entry, type, key, cursor.tables);
    }
    ZASSERT(result.Empty() || result.Aligned4(), 0, "misalignment");
    return result;
}

DbView CResourceDescriptor::Load(const char* name, std::uint32_t key) {
    ZASSERT(name != nullptr, 0, "doh!");
    if (name == nullptr || datFiles_ == nullptr) return {};
    const std::string_view text = name;
    if (IsSelectedName(text)) return Load(ResourceType::DirectoryEntry, key);
    if (IsFeaturesName(text)) return Load(ResourceType::Features, key);
    const CursorRecord& cursor = datFiles_->ResourceCursor();
    if (!cursor.Found()) return {};
    const DatabaseProfile* db = datFiles_->Database();
    const int slot = SlotOfName(text, db == nullptr || db->hasQuo);
    const std::int32_t offset = slot < 0 ? 0 : cursor.entry.I32(4 + 4 * static_cast<std::size_t>(slot));
    return FindInResourceSubTable(cursor.tables, offset, key);
}
