// What a print mode says about each input plane of the raster store: the
// plane's row resolution and its number of mask divisions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One entry of a print mode's store info (8 bytes in the database: row value,
// horizontal and vertical resolution, divisions, plane).
struct StoreInfoEntry {
    std::uint16_t rowValue = 0;
    std::uint16_t horizontalResolution = 0;
    std::uint16_t verticalResolution = 0;
    std::uint8_t divisions = 0;
    std::uint8_t plane = 0;
};

// The store info of the selected raster format, with the page's printable
// width and horizontal resolution.
class RasterStoreInfo {
public:
    RasterStoreInfo(std::uint16_t nativeResolution, std::span<const StoreInfoEntry> entries,
                    std::int32_t printableWidth, std::int32_t horizontalResolution)
        : entries_(entries.begin(), entries.end()),
          printableWidth_(printableWidth),
          horizontalResolution_(horizontalResolution),
          nativeResolution_(nativeResolution) {}

    std::uint8_t GetCount() const { return static_cast<std::uint8_t>(entries_.size()); }
    const StoreInfoEntry& GetEntry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    std::uint8_t GetPlane(int i) const { return GetEntry(i).plane; }
    std::uint8_t GetDivisions(int i) const { return GetEntry(i).divisions; }
    // Page locations per input row of the entry's plane; 0 when the entry's
    // resolution is 0 or finer than the native resolution.
    std::uint8_t GetPgLocsPerIR(int i) const;

    std::int32_t GetPrintableWidth() const { return printableWidth_; }
    std::int32_t GetHorizontalResolution() const { return horizontalResolution_; }
    std::uint16_t GetNativeResolution() const { return nativeResolution_; }

private:
    std::vector<StoreInfoEntry> entries_;
    std::int32_t printableWidth_;
    std::int32_t horizontalResolution_;
    std::uint16_t nativeResolution_;
};
