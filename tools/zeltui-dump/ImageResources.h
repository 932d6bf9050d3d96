#pragma once

// The headers of the image resources: a bitmap's BITMAPINFOHEADER and its
// palette, and an icon group's directory of images.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct DibInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative for top-down rows; an icon image states colour + mask rows
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::size_t bitsOffset = 0;  // where the pixels start in the resource

    // The palette index (up to 8 bits a pixel) or 0xRRGGBB (24/32 bits) at a
    // pixel counted from the top-left corner; null outside the bits.
    std::optional<std::uint32_t> Pixel(std::span<const std::uint8_t> resource, int x, int y) const;
    // 0xRRGGBB of a palette entry; null outside the palette.
    std::optional<std::uint32_t> PaletteColour(std::span<const std::uint8_t> resource, std::uint32_t index) const;
};

// An RT_BITMAP or RT_ICON resource: a BITMAPINFOHEADER, its palette, the bits.
std::optional<DibInfo> ParseDib(std::span<const std::uint8_t> resource, std::string& error);

struct IconGroupEntry {
    std::uint8_t width = 0, height = 0, colourCount = 0;
    std::uint16_t planes = 0, bitCount = 0;
    std::uint32_t bytes = 0;
    std::uint16_t iconId = 0;  // the RT_ICON that holds the image
};

// An RT_GROUP_ICON resource (GRPICONDIR).
std::optional<std::vector<IconGroupEntry>> ParseIconGroup(std::span<const std::uint8_t> resource, std::string& error);
