// The host side of the render interface on this platform: a property bag,
// an output file, and a raster source over halftoned page planes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CRasterSource.h"

// A raster's dots per inch across and down the page.
struct Resolution {
    int horizontal = 0;
    int vertical = 0;
};

class HostProperties : public CHostProperties {
public:
    virtual ~HostProperties() = default;
    std::map<std::uint32_t, bool> bools;
    std::map<std::uint32_t, std::int32_t> ints;
    std::map<std::uint32_t, float> floats;
    std::map<std::uint32_t, std::int32_t> enums;

    std::uint8_t GetBoolProperty(std::uint32_t id, std::uint8_t* value, std::uint32_t, std::uint32_t) override;
    std::uint8_t GetIntProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) override;
    std::uint8_t GetFloatProperty(std::uint32_t id, float* value, std::uint32_t, std::uint32_t) override;
    std::uint8_t GetEnumProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) override;
};

// Writes to a file; a failed write throws, as the render modules expect, and
// is remembered so that the host can tell what went wrong.
class FileOutputStream final : public COutputStream {
public:
    explicit FileOutputStream(std::FILE* file) : file_(file) {}
    std::uint32_t Write(std::uint32_t length, const std::uint8_t* bytes) override;
    // Empty while every write succeeded.
    const std::string& Error() const { return error_; }

private:
    std::FILE* file_;
    std::string error_;
};

// One page: group 0 holds the colour planes (cyan, magenta, yellow, and for a
// module with a photo pen its light cyan, magenta and yellow after them),
// group 1 the black plane.  The band buffer holds black first, then the
// colour planes.  The host fills one band at a time into the source's band
// buffer and offers it to the module; the page itself is never held whole.
class PageRasterSource final : public CRasterSource {
public:
    // blackPlanes: 0 or 1; colourPlanes: 0, 3 or 6; rowBytes per plane row;
    // colourRowStep: 1, or 2 for colour pens that take every other row (at
    // half the vertical resolution).
    PageRasterSource(int blackPlanes, int colourPlanes, int rowBytes, int height, Resolution dpi, int bandRows,
                     int colourRowStep = 1);
    PageRasterSource(const PageRasterSource&) = delete;
    PageRasterSource& operator=(const PageRasterSource&) = delete;

    int Height() const { return height_; }
    int BandCapacity() const { return bandCapacity_; }
    int Planes() const { return planes_; }
    // Row `row` (0 to the band capacity) of a plane of the band buffer.
    std::uint8_t* BandRow(int plane, int row);
    // The band that the next render call offers: the buffer's first `rows` rows.
    void SelectBand(int rows);

    std::int32_t IsGroupPresent(std::int32_t group) override;
    std::int32_t GroupHasData(std::int32_t group) override;
    CRasterGroupBand* GetGroupBand(std::int32_t group) override;

private:
    class GroupBand final : public CRasterGroupBand {
    public:
        GroupBand(PageRasterSource& page, int first, int planes, int rowStep)
            : page_(page), first_(first), planes_(planes), rowStep_(rowStep) {}
        std::int32_t RowCount() override { return (page_.bandRows_ + rowStep_ - 1) / rowStep_; }
        std::int32_t HorizontalResolution() override { return page_.dpi_.horizontal; }
        std::int32_t VerticalResolution() override { return page_.dpi_.vertical / rowStep_; }
        std::int32_t PlaneCount() override { return planes_; }
        std::int32_t Levels(std::int32_t) override { return 2; }
        std::int32_t LinesPerRow(std::int32_t) override { return 1; }
        std::int32_t BytesPerRow(std::int32_t) override { return page_.rowBytes_; }
        const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) override;
        bool HasData() const;

        int Count() const { return planes_; }

    private:
        PageRasterSource& page_;
        int first_;  // its first plane in the band buffer
        int planes_;
        int rowStep_;  // band rows per row of the group
    };

    int planes_;
    int rowBytes_;
    int height_;
    Resolution dpi_;
    int bandCapacity_;
    std::vector<std::uint8_t> band_;  // per plane, bandCapacity_ rows of rowBytes_
    int bandRows_ = 0;
    GroupBand colour_;
    GroupBand black_;
};
