// Computed (uber) print modes written from readable descriptions: the general
// record (Dotmap key 1) and one record per described plane (keys 2..7 for
// planes 0..5), and the check of a description against everything the
// engine would refuse or could not print with, on the heads of the database.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

struct FeaturesRecord;

namespace dbwrite {

struct UberPlaneDesc {
    std::optional<std::uint32_t> penMask;  // default: slot 0 for the black planes, slots 1..27 for the colour ones
    std::uint32_t direction = 3;           // carriage direction mode of the side (1..3)
    std::uint16_t nozzleRes = 0;
    std::uint16_t maxSwath = 0;
    std::uint16_t maskWidth = 0;
    std::uint16_t overlap = 0;
    std::uint16_t stagger = 0;
    std::uint16_t sine = 0;
    std::uint16_t maskerFlags = 0;
    std::uint16_t margin = 0;
    std::uint16_t subSweepAdvance = 0;
    std::uint8_t planeFlags = 0;           // bit 0 full taper, bit 1 linear taper ramps
    std::uint8_t overload = 100;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> speeds;
    std::uint8_t passes = 0;
    std::uint8_t subSweeps = 1;
    std::uint8_t slowSpeed = 0;
};

struct UberModeDesc {
    std::uint16_t blackResX = 0, blackResY = 0, colorResX = 0, colorResY = 0;
    std::uint8_t blackBits = 0, colorBits = 0;
    std::uint8_t machine = 0;
    std::uint8_t percent = 100;
    std::array<std::uint8_t, 4> planeSets{};  // 6-bit plane masks
    std::uint8_t flags = 0;                   // 1 replacement, 2 memory option, 4 overload side, 8 depletion
    std::uint16_t units = 1200;
    std::uint16_t minAdvance = 0;
    std::array<std::optional<UberPlaneDesc>, 6> planes;
};

inline constexpr std::uint8_t kUberReplacement = 1;
inline constexpr std::uint8_t kUberMemoryOption = 2;
inline constexpr std::uint8_t kUberOverloadSide = 4;
inline constexpr std::uint8_t kUberDepletion = 8;

// Appends key 1 and the plane keys to the sub-table and keeps the
// description with it, so that BuildDatabase checks it against the heads.
void AddUberMode(SubTable& table, const UberModeDesc& mode);

// Empty when the mode is sound on these heads, else why not (the first fault).
std::string CheckUberMode(const UberModeDesc& mode, const FeaturesRecord& heads);

}  // namespace dbwrite
