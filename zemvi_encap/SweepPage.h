// What a page's set-up hands the sweep hand-out: the page's print-mode
// configuration and media records, where the page starts, how rows of the
// engine map onto the page's bands, and the division-order table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"

class CPrintModeConfig;

struct SweepPage {
    static constexpr int kPlanes = 6;

    const CPrintModeConfig* config = nullptr;
    RasterFormat format;
    std::int32_t verticalOrigin = 300;              // 1/2400 inch
    std::array<std::int32_t, kPlanes> planeBaseRows{};  // page locations
    std::array<std::uint32_t, kPlanes> modelPlaneOffsets{};  // 1/300 inch
    std::uint8_t largestDivision = 1;
    std::span<const std::uint8_t> divisionOrder;  // rows × columns bytes, or empty
    std::uint32_t divisionOrderRows = 0;
    std::uint32_t divisionOrderColumns = 0;
    MediaSpeedRecord mediaSpeed;
    MediaDryTimeRecord mediaDryTime;
    std::span<const std::uint8_t> speedTable;  // from its first entry on
    std::uint16_t speedTableCount = 0;
    std::uint16_t speedTableChoice = 2;
    bool alternatingMedia = false;
    bool oneDirection = false;
    std::uint8_t startDirection = 1;  // the last direction at the page's start
    int alternateDatabaseFlag = 1;
};
