// This module's swath cutter: the shared cutter over the three-pen store,
// made from six page-geometry values and the black and photo pen offsets
// (page locations relative to the colour pen), with the pen values of the
// selected raster format and the print mode's pen temperatures.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/pentemp.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

// The six geometry values: horizontal extent, resolutions (vertical in the
// high 16 bits, horizontal in the low), vertical extent, left edge, right
// edge, and the vertical edges (top high, bottom low).
using DalmorPageGeometry = std::array<std::int32_t, 6>;

class CDalmorSwathCutter : public CSwathCutter {
public:
    static constexpr int kBlackPen = 0;
    static constexpr int kColourPen = 1;
    static constexpr int kPhotoPen = 2;

    CDalmorSwathCutter(int variant, int media, int quality, const DalmorPageGeometry& geometry, int jobKind,
                       std::int32_t blackOffset, std::int32_t photoOffset, CPrintModeConfig* config,
                       const ShinglerServices* services = nullptr);

    static DalmorPageGeometry PackGeometry(std::int32_t horizontalResolution, std::int32_t verticalResolution,
                                           std::int32_t length, std::int32_t width, std::int32_t leftEdge,
                                           std::int32_t rightEdge, std::int32_t topEdge, std::int32_t bottomEdge);

    // As the shared cutter; the pen offsets are then rounded to whole rows of
    // their pens, and the pen values are the key's present bytes.
    const SwathRasterFormat* SelectRasterFormat(const RasterFormatKey& key, const RasterStoreInfo*& info);

    // -1 until a format is selected.
    int GetBlackPenValue() const { return PenValue(kBlackPen); }
    int GetColorPenValue() const { return PenValue(kColourPen); }
    int GetPhotoPenValue() const { return PenValue(kPhotoPen); }
    std::int32_t GetBlackOffset() const { return GetPlaneOffset(kBlackPen); }
    std::int32_t GetPhotoOffset() const { return GetPlaneOffset(kPhotoPen); }

    // The print mode's records over `out`; false, `out` unchanged, without.
    bool GetPenTempTable(PenTempTable& out) const;
    bool GetPenTempLimits(PenTempLimits& out) const;

private:
    int PenValue(int pen) const;

    std::array<int, 3> penValues_ = {-1, -1, -1};
};
