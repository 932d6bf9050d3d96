// The uber file: the compact description of a computed print mode, decoded
// from the general record (Dotmap key 1) and up to six plane records (keys 2
// to 7, planes 0 to 5).  It is what the uber engine loads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

namespace uberrec {
inline constexpr std::size_t kGeneralSize = 24;
inline constexpr std::size_t kPlaneSize = 48;
inline constexpr std::uint32_t kGeneralKey = 1;
inline constexpr std::uint32_t kFirstPlaneKey = 2;
inline constexpr int kPlanes = 6;
inline constexpr std::uint8_t kNoPlane = 6;
inline constexpr std::uint32_t kSlotMask = 0x0FFFFFFF;  // pen slots 0..27
}  // namespace uberrec

struct UberFilePlane {
    std::uint16_t nozzleRes = 0;          // nozzles per inch of the side
    std::uint8_t passes = 0;
    std::uint8_t subSweeps = 0;
    std::uint16_t subSweepAdvance = 0;    // file units
    std::uint8_t speedCount = 1;
    std::array<std::uint8_t, 4> speedList{};
    std::uint8_t slowSpeed = 0;
    std::uint8_t overloadPercent = 0;
    std::uint8_t dropLevelCount = 0;
    std::array<std::uint8_t, 10> levels{};
    std::uint32_t addressMode = 0;        // carriage direction mode of the side
    std::uint16_t maxSwath = 0;           // file units
    std::uint16_t margin = 0;             // file units
    std::uint16_t maskWidth = 0;
    std::uint16_t overlap = 0;            // file units
    std::uint16_t linearTaper = 0;        // 0 or 2
    std::uint16_t fullTaper = 0;          // 0 or 1
    std::uint16_t staggerLength = 0;      // file units
    std::uint16_t sineAmplitude = 0;      // file units
    std::uint16_t maskerFlags = 0;
    std::vector<int> declaredPens;        // pen slots of penMask, ascending
};

struct UberFile {
    std::uint16_t blackDataResX = 0;
    std::uint16_t blackDataResY = 0;
    std::uint16_t colorDataResX = 0;
    std::uint16_t colorDataResY = 0;
    std::uint8_t blackBitDepth = 0;
    std::uint8_t colorBitDepth = 0;
    std::uint8_t stateMachineKind = 0;
    std::uint16_t minAdvance = 0;         // file units
    std::uint8_t generalPercent = 0;
    std::uint16_t units = 0;              // file units per inch
    std::uint16_t nozzleReplacement = 0;  // 0 or 1
    std::uint16_t overloadSide = 0;       // 0 or 4
    std::uint16_t memoryOption = 0;       // 0 or 2
    std::uint16_t depletion = 0;          // 0 or 8
    std::array<std::array<std::uint8_t, 6>, 4> planeSets{};  // plane numbers, then 6
    std::array<std::unique_ptr<UberFilePlane>, uberrec::kPlanes> planes;
};

// Writes the numbers of the set bits 0..5 of `mask` in ascending order from
// `out` on and answers the position after the last one written.
std::uint8_t* ExpandPlaneMask(std::uint32_t mask, std::uint8_t* out);

// Decodes the records (the caller checked their sizes); a null plane view
// is a plane without a record.
std::unique_ptr<UberFile> DecodeUberFile(const DbView& general, const std::array<DbView, uberrec::kPlanes>& planes);
