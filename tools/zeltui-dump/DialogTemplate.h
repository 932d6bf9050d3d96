#pragma once

// The extended dialog template (DLGTEMPLATEEX) and its items, read from the
// bytes of an RT_DIALOG resource with every field checked against the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A field that holds either a number (an ordinal) or a text.
struct TextOrOrdinal {
    bool isOrdinal = false;
    std::uint16_t ordinal = 0;
    std::u16string text;
    friend bool operator==(const TextOrOrdinal&, const TextOrOrdinal&) = default;
};

struct DialogControl {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::int32_t id = 0;  // -1 for the usual "static" identifier
    TextOrOrdinal windowClass;
    TextOrOrdinal title;
    std::vector<std::uint8_t> creationData;

    // The class as Windows names it: the predefined ordinals by their names.
    std::u16string ClassName() const;
};

struct DialogTemplate {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    TextOrOrdinal menu;
    TextOrOrdinal windowClass;
    std::u16string caption;
    bool hasFont = false;  // DS_SETFONT: the five font fields are present
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charset = 0;
    std::u16string typeface;
    std::vector<DialogControl> controls;
};

// Null with a reason when the bytes are not a whole extended template.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const std::uint8_t> bytes, std::string& error);

// Style bits the checks and the listing name.
inline constexpr std::uint32_t kWsPopup = 0x80000000u, kWsChild = 0x40000000u, kWsVisible = 0x10000000u,
                               kWsCaption = 0x00C00000u, kWsSysMenu = 0x00080000u, kDsSetFont = 0x40u,
                               kDsModalFrame = 0x80u;
inline constexpr std::uint32_t kWsExContextHelp = 0x400u, kWsExRtlReading = 0x2000u, kWsExLayoutRtl = 0x400000u;
