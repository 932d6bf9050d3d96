// The layout of a page's planes, indexed by plane id.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kMaxPlaneSlots = 18;

struct RasterFormatPlane {
    std::uint16_t linesPerRow = 0;
    std::uint16_t horizontalResolution = 0;
    std::uint16_t verticalResolution = 0;
    std::uint16_t unset = 0;
    std::int32_t planeId = -1;  // -1: plane absent

    bool Present() const { return planeId != -1; }
};

using PlaneTable = std::array<RasterFormatPlane, kMaxPlaneSlots>;

class RasterFormat {
public:
    // slots: 18, or 7 in the modules with seven planes, which also count their
    // planes as the span from the smallest to the largest id.
    explicit RasterFormat(int slots = kMaxPlaneSlots, bool countPlanesBySpan = false);
    virtual ~RasterFormat() = default;
    RasterFormat(const RasterFormat&) = default;
    RasterFormat& operator=(const RasterFormat&) = default;

    // Takes every present entry of the table; entries absent there keep what
    // an earlier page put in.  A count above the slots changes nothing.
    void Set(int count, const PlaneTable& table, int code);
    void CopyFrom(const RasterFormat& other) { *this = other; }
    // Lists plane `id` in the load page as well, where the format does not
    // have it: an earlier page of the same settings had it.  It takes no part
    // in the page's layout.
    void ListAlso(int id);
    // Present, or listed as well: the planes the load page names.
    bool ListsPlane(int id) const;

    int CountPlanes() const;
    int Slots() const { return slots_; }
    bool HasPlane(int id) const { return id >= 0 && id < slots_ && planes_[id].Present(); }
    const RasterFormatPlane& GetPlane(int id) const { return planes_[id]; }
    std::uint16_t GetMinXResolution() const { return minXResolution_; }
    std::uint16_t GetMinYResolution() const { return minYResolution_; }
    std::uint16_t GetPlaneXResolution(int id) const { return planes_[id].horizontalResolution; }
    std::uint16_t GetPlaneYResolution(int id) const { return planes_[id].verticalResolution; }
    int PlaneCountField() const { return planeCount_; }
    int SmallestPlaneId() const { return smallestPlaneId_; }
    int LargestPlaneId() const { return largestPlaneId_; }
    int Code() const { return code_; }

private:
    std::uint16_t minYResolution_ = 0;
    std::uint16_t minXResolution_ = 0;
    std::uint8_t planeCount_ = 0;
    std::int32_t smallestPlaneId_;
    std::int32_t largestPlaneId_ = -1;
    std::int32_t code_ = 0;
    int slots_;
    bool countPlanesBySpan_;
    PlaneTable planes_{};
    std::uint32_t alsoListed_ = 0;  // one bit per plane id
};
