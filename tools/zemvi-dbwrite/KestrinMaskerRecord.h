// The kestrin firmware masker's parameter record written from a readable
// description: the words after `masker` on a kestrin Shingler entry line
// name the values, and the writer lays them out as the record stores them
// (little-endian, in field order, the screen, expansion mask, drops and dead
// nozzles inline).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dbwrite {

struct KestrinMaskerDesc {
    std::uint16_t passes = 1;            // pass bands; also the source passes and the level count
    std::uint16_t screenRows = 1;        // A
    std::uint16_t screenColumns = 1;     // B
    std::vector<std::uint8_t> screen;    // pass band per level, row, column; empty: diagonal
    std::uint16_t mexp = 1, nexp = 1;
    std::uint16_t expansionRows = 1, expansionColumns = 1;
    std::vector<std::uint32_t> expansionMask{0};
    std::uint16_t height = 0;            // mask rows x Mexp
    std::uint16_t width = 0;             // mask columns x Nexp
    std::uint16_t shiftedRange = 0, amplitude = 0, sineDivisor = 0;
    std::uint16_t overlapRows = 0, plainDither = 0, shiftedOverlap = 0;
    std::uint16_t splittingPeriod = 1;
    std::uint16_t bits = 1;              // bits per level
    std::vector<std::uint16_t> drops{1};
    std::uint16_t clamp = 0, fortification = 0;
    std::uint16_t penHeight = 0;         // 0: the height
    std::uint16_t firstNozzle = 1;
    std::uint16_t replacement = 0, tableIndex = 0, firingDivisions = 1;
    std::vector<std::uint16_t> deadNozzles;
    std::uint16_t subSweeps = 1, subSweepNumber = 1, subSweepStep = 0, splitPeriod = 1;

    std::vector<std::uint8_t> Write() const;
};

// The words after `masker`:
//   passes P  screen A B [BAND...]  height H  width W  pen N  first F
//   drops D...  bits B  expansion M N [ROWS COLUMNS ENTRY...]
//   boundary RANGE AMPLITUDE DIVISOR  overlap ROWS DITHER  shiftedoverlap
//   splitting P  fortify AMOUNT CLAMP  replace TABLE FIRING [DEAD...]
//   subsweeps N NUMBER STEP PERIOD
// A screen without bands is diagonal: level k of cell (i, j) takes band
// (k + i + j) mod P, one band a level in every cell.  Throws SourceError.
KestrinMaskerDesc ParseKestrinMasker(std::span<const std::string> words,
                                     const std::function<std::int64_t(const std::string&)>& number);

}  // namespace dbwrite
