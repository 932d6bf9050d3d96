/*
 * Parses a PE32+ file into a PeImage: header fields, imported library names and resource leaves.
 * PeParser runs three steps in a fixed order, because ReadHeaders fills the section list and data
 * directories that ReadImports and ReadResources use to turn image addresses into file bytes. Each
 * step returns false at its first fault, with the reason in the caller's error string, and Run
 * then gives no image at all. PeImage befriends the parser so that it can fill the private fields
 * directly.
 */
#include "tools/zeltui-dump/PeImage.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

namespace {

constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kImportDirectory = 1, kResourceDirectory = 2;
constexpr std::size_t kSectionHeaderSize = 40, kImportDescriptorSize = 20, kMaxImports = 4096;
// Directories may share subdirectories; this bounds the walk of a crafted tree.
constexpr std::size_t kMaxResources = 65536;
// In a resource entry this bit marks the name field as the offset of a text, and the target field
// as the offset of a subdirectory.
constexpr std::uint32_t kHighBit = 0x80000000u;

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

}  // namespace

class PeParser {
public:
    PeParser(std::span<const std::uint8_t> file, std::string& error) : file_(file), error_(error) {}

    std::optional<PeImage> Run() {
        PeImage image;
        if (!ReadHeaders(image) || !ReadImports(image) || !ReadResources(image)) return std::nullopt;
        return image;
    }

private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // The file bytes at an address of the loaded image, when the address and
    // the length lie in one section's raw data.
    DbView AtRva(std::uint32_t rva, std::size_t length) const {
        for (const Section& s : sections_) {
            // The larger size decides which section owns the address, so one past the raw data but
            // inside the virtual size is found and then refused below, as the file holds no bytes
            // for it.
            const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
            const std::size_t inSection = rva - s.virtualAddress;
            // The first test keeps the subtraction from wrapping. With rawSize 0x200, an address
            // 0x1F0 into the section may have length 0x10 but not 0x11.
            if (inSection > s.rawSize || length > s.rawSize - inSection) return {};
            return file_.Sub(s.rawOffset + inSection, length);
        }
        return {};
    }
    // From an address to the end of its section's raw data.
    DbView FromRva(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            // Used for strings whose length is not known beforehand, so only raw data counts, and
            // the caller must find the terminator inside the view.
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize) continue;
            return file_.Sub(s.rawOffset, s.rawSize).From(rva - s.virtualAddress);
        }
        return {};
    }

    bool ReadHeaders(PeImage& image) {
        if (!file_.Has(0, 0x40) || file_.U8(0) != 'M' || file_.U8(1) != 'Z') return Fail("no MZ header");
        const std::uint32_t pe = file_.U32(0x3C);
        // The 24 bytes are the 4-byte signature and the 20-byte file header, which the reads up to
        // pe + 22 rely on.
        if (!file_.Has(pe, 24) || file_.U32(pe) != 0x00004550) return Fail("no PE signature");
        image.machine_ = file_.U16(pe + 4);
        const std::uint16_t sectionCount = file_.U16(pe + 6);
        const std::uint16_t optionalSize = file_.U16(pe + 20);
        image.characteristics_ = file_.U16(pe + 22);

        const std::size_t opt = pe + 24;
        // The data directories start 112 bytes into a PE32+ optional header, so this minimum
        // covers each fixed field read below, including the directory count at 108.
        if (optionalSize < 112 || !file_.Has(opt, optionalSize)) return Fail("optional header cut short");
        if (file_.U16(opt) != kPe32PlusMagic) return Fail("not a PE32+ image");
        image.entryPoint_ = file_.U32(opt + 16);
        image.subsystem_ = file_.U16(opt + 68);
        const std::uint32_t directoryCount = file_.U32(opt + 108);
        // Entries past 16 are ignored. Those the file leaves out stay zero, which ReadImports and
        // ReadResources take as a missing table and not as a fault.
        for (std::uint32_t i = 0; i < directoryCount && i < 16; ++i) {
            if (112 + 8 * (i + 1) > optionalSize) return Fail("data directories cut short");
            directories_[i] = {file_.U32(opt + 112 + 8 * i), file_.U32(opt + 116 + 8 * i)};
        }

        // The section table follows the optional header at its stated size, whatever number of
        // directories that holds.
        const std::size_t table = opt + optionalSize;
        if (!file_.Has(table, sectionCount * kSectionHeaderSize)) return Fail("section table cut short");
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t at = table + i * kSectionHeaderSize;
            // The file stores each size before its address or offset, while Section has them the
            // other way round, hence the crossed order 12, 8, 20, 16.
            const Section s{file_.U32(at + 12), file_.U32(at + 8), file_.U32(at + 20), file_.U32(at + 16)};
            // AtRva and FromRva compare only with rawSize, so the raw range must be known to lie
            // in the file before a section is kept.
            if (!file_.Has(s.rawOffset, s.rawSize)) return Fail("section data outside the file");
            sections_.push_back(s);
        }
        return true;
    }

    bool ReadImports(PeImage& image) {
        const auto [rva, size] = directories_[kImportDirectory];
        if (rva == 0 && size == 0) return true;
        for (std::size_t i = 0;; ++i) {
            // The directory's size does not bound this loop; only a descriptor of 20 zero bytes
            // ends it normally, so the cap stops a table that never has one.
            if (i == kMaxImports) return Fail("import table without an end");
            const DbView descriptor = AtRva(static_cast<std::uint32_t>(rva + i * kImportDescriptorSize), kImportDescriptorSize);
            if (descriptor.Empty()) return Fail("import table outside the image");
            bool last = true;
            for (std::size_t b = 0; b < kImportDescriptorSize; ++b) last = last && descriptor.U8(b) == 0;
            if (last) return true;
            const DbView name = FromRva(descriptor.U32(12));
            std::string text;
            std::size_t at = 0;
            for (; at < name.Size() && name.U8(at) != 0; ++at) text.push_back(static_cast<char>(name.U8(at)));
            // Reaching the end of the view means no zero byte was found. A name address outside
            // the raw data of the sections gives an empty view and fails here too.
            if (at == name.Size()) return Fail("import name without an end");
            image.imports_.push_back(text);
        }
    }

    bool ReadName(DbView root, std::uint32_t field, ResourceName& name) {
        if ((field & kHighBit) == 0) {
            name = {true, field, {}};
            return true;
        }
        // The offset counts from the start of the resource data, not from the directory. It leads
        // to a 16-bit length in characters, then the characters without a terminator: length 5
        // needs 10 more bytes.
        const std::size_t at = field & ~kHighBit;
        const std::uint16_t length = root.U16(at);
        if (!root.Has(at + 2, 2u * length)) return Fail("resource name outside the resource section");
        name.isNumber = false;
        for (std::size_t i = 0; i < length; ++i) name.text.push_back(static_cast<char16_t>(root.U16(at + 2 + 2 * i)));
        return true;
    }

    // The three levels of the tree: type, name, language.
    bool ReadDirectory(DbView root, std::uint32_t offset, int level, PeResource& path, PeImage& image) {
        if (!root.Has(offset, 16)) return Fail("resource directory outside the resource section");
        // This counts visits, not distinct directories, so a subdirectory shared by two parents
        // counts twice.
        if (++directoriesWalked_ > kMaxResources) return Fail("more resource directories than a library holds");
        // Named and numbered entries have separate counts but form one run of 8-byte entries.
        // Adding them as size_t keeps two large 16-bit counts from wrapping.
        const std::size_t count = static_cast<std::size_t>(root.U16(offset + 12)) + root.U16(offset + 14);
        if (!root.Has(offset + 16, 8 * count)) return Fail("resource entries outside the resource section");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 16 + 8 * i;
            const std::uint32_t nameField = root.U32(entry), target = root.U32(entry + 4);
            const bool isDirectory = (target & kHighBit) != 0;
            // Entries at levels 0 and 1 must lead to a directory and those at level 2 to data,
            // which also limits the recursion to three calls deep.
            if (isDirectory != (level < 2)) return Fail("resource tree is not three levels deep");
            if (level == 0 && !ReadName(root, nameField, path.type)) return false;
            if (level == 1 && !ReadName(root, nameField, path.name)) return false;
            if (level < 2) {
                // Subdirectories lie after their parent, so the walk cannot loop.
                const std::uint32_t child = target & ~kHighBit;
                if (child <= offset) return Fail("resource directory points backwards");
                if (!ReadDirectory(root, child, level + 1, path, image)) return false;
                continue;
            }
            if ((nameField & kHighBit) != 0) return Fail("resource language given by name");
            // The limit on directories does not cover leaves, since a single directory can state
            // up to 131070 entries.
            if (image.resources_.size() == kMaxResources) return Fail("more resources than a library holds");
            path.language = nameField;
            if (!root.Has(target, 16)) return Fail("resource data entry outside the resource section");
            const std::uint32_t dataRva = root.U32(target), dataSize = root.U32(target + 4);
            // Unlike the offsets in the tree, which count from root, the data's address is
            // relative to the image and has to go through the sections.
            const DbView data = AtRva(dataRva, dataSize);
            // A resource of size zero also yields an empty view, so emptiness is a fault only when
            // bytes were expected.
            if (data.Empty() && dataSize != 0) return Fail("resource data outside the image");
            path.codePage = root.U32(target + 8);
            path.data = data.Bytes();
            image.resources_.push_back(path);
        }
        return true;
    }

    bool ReadResources(PeImage& image) {
        const auto [rva, size] = directories_[kResourceDirectory];
        if (rva == 0 && size == 0) return true;
        // The view covers exactly the directory's stated size, and the tree's offsets are checked
        // against it. The whole of it must lie in one section's raw data.
        const DbView root = AtRva(rva, size);
        if (root.Empty()) return Fail("resource section outside the image");
        // One record serves the whole walk: the upper levels write type and name into it, and each
        // leaf adds its language, code page and data before a copy is stored.
        PeResource path;
        return ReadDirectory(root, 0, 0, path, image);
    }

    struct Directory {
        std::uint32_t rva = 0, size = 0;
    };
    DbView file_;
    std::string& error_;
    Directory directories_[16] = {};
    std::vector<Section> sections_;
    std::size_t directoriesWalked_ = 0;
};

// The error string is written only on failure, so judge success by the result and not by the
// string.
std::optional<PeImage> PeImage::Parse(std::span<const std::uint8_t> file, std::string& error) {
    return PeParser(file, error).Run();
}

// Searches in tree order and returns the first match. Resources with a text as type or name never
// match, since isNumber is compared too. The pointer leads into resources_, so keep the image
// while using it.
const PeResource* PeImage::Find(std::uint32_t type, std::uint32_t name, std::uint32_t language) const {
    for (const PeResource& r : resources_)
        if (r.type == ResourceName{true, type, {}} && r.name == ResourceName{true, name, {}} && r.language == language)
            return &r;
    return nullptr;
}
