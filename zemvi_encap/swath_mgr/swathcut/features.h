// The Features record: native resolutions, print-head planes and their pens,
// and the pen-set table, in each module's layout.
#pragma once

#include <array>
#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

enum class FeaturesLayout { SixPlanes, FourPlanes, PenGroups };

// Features of one print-head plane, decoded from the database record.
struct FeaturesPlane {
    std::uint16_t nozzleCount = 0;
    std::uint16_t npi = 0;
    std::uint16_t penPartitions = 0;
    std::uint16_t nozzleOffset = 0;
    std::uint16_t penCount = 0;
    std::uint16_t resolution = 0;
    std::uint8_t planeId = 6;
    std::uint8_t columns = 0;
    std::uint8_t addressModes = 0;
    std::uint8_t linkedAddressModes = 0;
    std::uint8_t linkedPlane = 6;
    std::uint16_t auxValue = 0;
    std::array<std::uint32_t, 6> penIds{};
};

// The Features record of every module layout.  The configuration keeps its
// own copy: it is checked once when loaded, and dumb double addressing
// changes it per configuration without touching the database.
struct FeaturesRecord {
    static constexpr int kMaxPlanes = 6;
    static constexpr int kMaxPensPerPlane = 6;
    static constexpr std::uint32_t kMaxPenIds = 28;  // pen ids index the job's dead-nozzle tables

    std::uint16_t nativeHorizontalResolution = 0;
    std::uint16_t nativeVerticalResolution = 0;
    std::uint16_t flags = 0;
    int planeCount = 0;  // 6, 4; 3 in the pen-group layout (one plane a group)
    std::array<FeaturesPlane, kMaxPlanes> planes{};
    std::array<std::array<std::uint32_t, kMaxPlanes>, 4> penSets{};  // rows 0..3, one value per plane
    // Pen-group layout (black, colour, photo).
    std::array<std::uint16_t, 3> groupNpi{};
    std::array<std::uint16_t, 3> groupPenPartitions{};
};

// Reads a Features record of the given layout; false when the bytes do not
// hold one or a value later used as a divisor or an index is out of range.
bool DecodeFeaturesRecord(const DbView& record, FeaturesLayout layout, FeaturesRecord& out);
