// One page row of every plane of the page's format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/CRasterLine.h"
#include "zemvi_encap/RasterFormat.h"

// Which of a band's three group flags a plane id sets.
enum class PlaneGroup { Black, Colour, Second };
inline PlaneGroup GroupOfPlane(int plane) {
    if (plane == 0) return PlaneGroup::Black;
    if ((plane >= 4 && plane <= 9) || plane == 16 || plane == 17) return PlaneGroup::Second;
    return PlaneGroup::Colour;
}

class CRasterBand {
public:
    // Lays out every present plane's lines in one zero-filled buffer; throws
    // std::bad_alloc when it cannot be made.
    CRasterBand(const RasterFormat& format, std::uint32_t rowBytes);
    // A row without ink: one empty line in line 0, sub-row 0 of plane 1 for
    // format code 3 and of plane 0 for the others, or of the format's first
    // plane when it lacks that one, so the band's data start is the row's end.
    // Its lines have no bytes of their own: nothing but empty lines can be
    // stored into it.
    static std::unique_ptr<CRasterBand> MakeEmpty(const RasterFormat& format, std::uint32_t rowBytes);
    virtual ~CRasterBand() = default;
    CRasterBand(const CRasterBand&) = delete;
    CRasterBand& operator=(const CRasterBand&) = delete;

    // Bytes one line of a plane holds: the row bytes in whole words plus one
    // word, times the plane's horizontal resolution over the smallest.
    static std::size_t LineCapacity(std::uint32_t rowBytes, int planeXResolution, int minXResolution);

    // Null when the plane is absent from the band's format or the line or
    // sub-row lies outside it.
    CRasterLine* GetLine(int plane, int line, int subRow);
    const CRasterLine* GetLine(int plane, int line, int subRow) const;

    // False (nothing stored) when there is no such line.
    bool StoreLine(int plane, int line, int subRow, const std::uint8_t* bytes, std::uint32_t length,
                   CRasterLine::Mode mode);

    bool IsEmpty() const { return !blackFlag_ && !colourFlag_ && !secondGroupFlag_; }
    bool BlackFlag() const { return blackFlag_; }
    bool ColourFlag() const { return colourFlag_; }
    bool SecondGroupFlag() const { return secondGroupFlag_; }
    bool PlaneHasData(int plane) const;
    std::uint16_t GetDataStart() const { return dataStart_; }
    std::int32_t GetDataEnd() const { return dataEnd_; }
    int GetPlaneLinesPerRow(int plane) const { return format_.GetPlane(plane).linesPerRow; }
    // Line groups the plane has per band row: its vertical resolution over
    // the format's smallest (0 for an absent plane).
    int GetPlaneRowScale(int plane) const {
        return plane >= 0 && plane < format_.Slots() && firstLine_[static_cast<std::size_t>(plane)] >= 0
                   ? subRows_[static_cast<std::size_t>(plane)]
                   : 0;
    }
    std::uint16_t GetPlaneXResolution(int plane) const { return format_.GetPlaneXResolution(plane); }
    std::uint16_t GetPlaneYResolution(int plane) const { return format_.GetPlaneYResolution(plane); }
    const RasterFormat& Format() const { return format_; }
    std::size_t LineCount() const { return lines_.size(); }
    // Whether every line the sweeps masked had all its ink fired.
    bool FiredWhole() const;

private:
    struct EmptyLines {};
    struct Layout {
        int lineCount = 0;
        std::size_t totalBytes = 0;
        std::size_t widestLine = 0;
    };

    CRasterBand(const RasterFormat& format, std::uint32_t rowBytes, EmptyLines);
    // Places every present plane's lines; fills the per-plane tables.
    Layout LayOut(std::uint32_t rowBytes);
    // Lines carved in order from `bytes`, or all reading `bytes` when they
    // do not own their lines.
    void MakeLines(std::uint32_t rowBytes, int lineCount, std::uint8_t* bytes, bool ownLines);
    int LineIndex(int plane, int line, int subRow) const;

    bool blackFlag_ = false;
    bool colourFlag_ = false;
    bool secondGroupFlag_ = false;
    std::array<bool, kMaxPlaneSlots> planeFlags_{};
    std::int32_t dataEnd_ = -1;
    std::uint16_t dataStart_ = 0xFFFF;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::shared_ptr<std::uint8_t[]> zeros_;  // the lines of an empty band read these
    RasterFormat format_;
    std::array<int, kMaxPlaneSlots> firstLine_{};  // per plane, -1 when absent
    std::array<int, kMaxPlaneSlots> subRows_{};
    std::vector<CRasterLine> lines_;
};
