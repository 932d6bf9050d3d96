// The host's raster source: up to two plane groups per page, each offering one
// band object per band with row access.
#pragma once

#include <cstdint>

// One plane group's part of the current band.
class CRasterGroupBand {
public:
    virtual ~CRasterGroupBand() = default;
    virtual std::int32_t RowCount() = 0;  // in the group's own rows
    virtual std::int32_t HorizontalResolution() = 0;
    virtual std::int32_t VerticalResolution() = 0;
    virtual std::int32_t PlaneCount() = 0;
    virtual std::int32_t Levels(std::int32_t reserved) = 0;
    virtual std::int32_t LinesPerRow(std::int32_t reserved) = 0;
    virtual std::int32_t BytesPerRow(std::int32_t reserved) = 0;
    // The bytes of one line; BytesPerRow of them are readable.
    virtual const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) = 0;
};

class CRasterSource {
public:
    virtual ~CRasterSource() = default;
    virtual std::int32_t IsGroupPresent(std::int32_t group) = 0;
    virtual std::int32_t GroupHasData(std::int32_t group) = 0;
    virtual CRasterGroupBand* GetGroupBand(std::int32_t group) = 0;
};
