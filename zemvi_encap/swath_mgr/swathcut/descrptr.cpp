/*
 * Keeps an object's name and base name, and finds records in a print-mode database through the
 * resource cursor reached from its DatFileSet. A directory-entry load fills that cursor; later
 * loads by type or by name read the cursor's entry and tables, so the selection has to come first.
 * Features loads use a cursor of their own. Without a set, every load answers an empty view. The
 * name and default-filling helpers touch none of the cursor state.
 */
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

// Bounded copy that always terminates.
template <std::size_t N>
void CopyTerminated(char (&dest)[N], std::string_view src) {
    // One byte is kept for the terminator: with N = 64, a 70-character source is cut to 63
    // characters and the zero goes to index 63.
    const std::size_t length = src.size() < N - 1 ? src.size() : N - 1;
    std::copy_n(src.begin(), length, dest);
    dest[length] = '\0';
}

bool IsSelectedName(std::string_view name) { return name == "sorvalen_Selected" || name == "belmaz_Selected"; }

}  // namespace

CResourceDescriptor::CResourceDescriptor(const char* name, DatFileSet* datFiles) : datFiles_(datFiles) {
    const std::string_view full = name != nullptr ? name : "";
    ZASSERT(full.size() <= kNameLength, 0, "doh!");
    ZASSERT(full.size() < kNameLength, 0, "Full file name too long");
    CopyTerminated(name_, full);
    // An empty name leaves baseName_ empty, since MakeBaseName asserts on an empty result. The
    // base name comes from the already cut name_, not from the full text.
    if (!full.empty()) MakeBaseName(baseName_, name_);
}

void CResourceDescriptor::MakeBaseName(char (&dest)[kBaseNameLength], const char* src) {
    std::string_view work = src != nullptr ? src : "";
    if (work.size() > 255) work = work.substr(0, 255);
    // Stripping at both separators in turn leaves what follows the last of either kind:
    // dir\sub/page.v2.dat becomes page.v2.dat, and the token below becomes page.
    if (const auto slash = work.rfind('\\'); slash != std::string_view::npos) work.remove_prefix(slash + 1);
    if (const auto slash = work.rfind('/'); slash != std::string_view::npos) work.remove_prefix(slash + 1);
    // Leading dots are skipped, so ..page.dat gives page. With no later dot, find answers npos and
    // substr clamps the oversized count to the rest.
    const auto first = work.find_first_not_of('.');
    const std::string_view token =
        first == std::string_view::npos ? std::string_view{} : work.substr(first, work.find('.', first) - first);
    ZASSERT(!token.empty(), 0, "doh!");
    ZASSERT(token.size() < kBaseNameLength, 0, "file base name too long");
    CopyTerminated(dest, token);
}

void CResourceDescriptor::FillDefaults(std::span<const FieldDescription> fields, std::span<std::uint8_t> record) {
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    for (const FieldDescription& field : fields) {
        const std::size_t size = field.elementSize;
        const bool known = size == 1 || size == 2 || size == 4;
        ZASSERT(known, 0, "Invalid table entry");
        if (!known) continue;
        const auto value = static_cast<std::uint32_t>(field.defaultValue);
        for (std::uint32_t j = 0; j < field.count; ++j) {
            const std::size_t at = field.offset + static_cast<std::size_t>(j) * size;
            // Testing by subtraction keeps a large offset from wrapping the check. Later elements
            // lie further on, so the first misfit ends the field.
            if (at > record.size() || size > record.size() - at) break;
            // Low byte first, the order DbView reads: a default of 258 in two bytes is stored as
            // 2, 1, and -1 in one byte as 255.
            for (std::size_t b = 0; b < size; ++b) record[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
}

void CResourceDescriptor::SetBaseName(const char* baseName) { CopyTerminated(baseName_, baseName); }

DbView CResourceDescriptor::Load(ResourceType type, std::uint32_t key) {
    if (datFiles_ == nullptr) return {};
    CursorRecord& cursor = datFiles_->ResourceCursor();
    DbView result;
    if (type == ResourceType::DirectoryEntry) {
        // Only the low 16 bits of the key count, so 65537 selects the same entry as 1.
        FindDatFileEntry(*datFiles_, static_cast<std::uint16_t>(key), cursor);
        return cursor.entry;
    }
    if (type == ResourceType::Features) {
        // Filling the shared cursor here would replace the chosen print mode for later loads.
        CursorRecord common;
        FindDatFileEntry(*datFiles_, 0, common);
        result = ResourceSlotOfType(common.entry, type, key, common.tables);
    } else {
        // Without a chosen print mode there is nothing to read.
        result = ResourceSlotOfType(cursor.entry, type, key, cursor.tables);
    }
    ZASSERT(result.Empty() || result.Aligned4(), 0, "misalignment");
    return result;
}

DbView CResourceDescriptor::LoadRecord(ResourceType type, std::uint32_t key) {
    if (datFiles_ == nullptr || type == ResourceType::DirectoryEntry || type == ResourceType::Features) {
        return Load(type, key);
    }
    const CursorRecord& cursor = datFiles_->ResourceCursor();
    if (cursor.entry.Empty()) return {};
    return FindRecordInResourceSubTable(cursor.tables, SlotOffsetOfType(cursor.entry, type), key);
}

DbView CResourceDescriptor::Load(const char* name, std::uint32_t key) {
    ZASSERT(name != nullptr, 0, "doh!");
    if (name == nullptr || datFiles_ == nullptr) return {};
    const std::string_view text = name;
    // The special names are tested first because they must work before a print mode is chosen,
    // when the cursor's entry is still empty.
    if (IsSelectedName(text)) return Load(ResourceType::DirectoryEntry, key);
    if (IsFeaturesResourceName(text)) return Load(ResourceType::Features, key);
    const CursorRecord& cursor = datFiles_->ResourceCursor();
    return datFiles_->FindByName(cursor.entry, text, key, cursor.tables);
}

DbView CResourceDescriptor::LoadRecord(const char* name, std::uint32_t key) {
    ZASSERT(name != nullptr, 0, "doh!");
    if (name == nullptr || datFiles_ == nullptr) return {};
    const std::string_view text = name;
    if (IsSelectedName(text) || IsFeaturesResourceName(text)) return Load(name, key);
    const CursorRecord& cursor = datFiles_->ResourceCursor();
    return datFiles_->FindRecordByName(cursor.entry, text, key, cursor.tables);
}

bool CResourceDescriptor::ResourceNameFits(int length) {
    // 63 is the longest length that fits, leaving room for the terminator; a negative length,
    // meaning a format error, fails too.
    const bool fits = length >= 0 && length < kNameLength;
    ZASSERT(fits, 0, "Res type string too long");
    return fits;
}

int FormatResourceName(char (&buffer)[CResourceDescriptor::kNameLength], const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // After a format error the buffer's content cannot be relied on, so it is made an empty
    // string.
    if (length < 0) buffer[0] = '\0';
    return length;
}
