#pragma once

// A reader of 64-bit Windows DLLs that shares nothing with the tools that
// build them: the headers, the section table, the import table and the
// resource tree.  Every offset in the file is checked against its end, so a
// damaged file gives an error, never a read outside it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A resource type or name: a number, or a text (names are stored in capitals).
struct ResourceName {
    bool isNumber = true;
    std::uint32_t number = 0;
    std::u16string text;
    friend bool operator==(const ResourceName&, const ResourceName&) = default;
};

struct PeResource {
    ResourceName type;
    ResourceName name;
    std::uint32_t language = 0;
    std::uint32_t codePage = 0;
    std::span<const std::uint8_t> data;  // inside the file bytes given to Parse
};

class PeImage {
public:
    // Null with a reason when the bytes are not a well-formed PE32+ image.
    // The resources view the bytes: keep them alive while the image is used.
    static std::optional<PeImage> Parse(std::span<const std::uint8_t> file, std::string& error);

    std::uint16_t Machine() const { return machine_; }
    std::uint16_t Characteristics() const { return characteristics_; }
    std::uint16_t Subsystem() const { return subsystem_; }
    std::uint32_t EntryPoint() const { return entryPoint_; }
    bool IsDll() const { return (characteristics_ & 0x2000) != 0; }

    // Names of the libraries the import table asks for, in table order.
    const std::vector<std::string>& Imports() const { return imports_; }
    // Every resource leaf, in the tree's order (type, name, language).
    const std::vector<PeResource>& Resources() const { return resources_; }
    // The leaf of a numbered type and name in one language, or null.
    const PeResource* Find(std::uint32_t type, std::uint32_t name, std::uint32_t language) const;

private:
    std::uint16_t machine_ = 0, characteristics_ = 0, subsystem_ = 0;
    std::uint32_t entryPoint_ = 0;
    std::vector<std::string> imports_;
    std::vector<PeResource> resources_;

    friend class PeParser;
};

inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// Resource types by number.
inline constexpr std::uint32_t kRtIcon = 3, kRtBitmap = 2, kRtDialog = 5, kRtGroupIcon = 14, kRtVersion = 16,
                               kRtManifest = 24;
inline constexpr std::uint32_t kLanguageEnglishUs = 1033;
