// Boosting: the printed pixels of dead nozzle rows move to a neighbouring
// live row, preferring an empty target and alternating the direction so the
// moved drops do not pile up on one side.  Shared by the firmware masker (over
// the whole mask) and the nozzle replacer (over the used rows of a stored
// mask).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

template <class Cell>
struct BoostGrid {
    Cell* cells;
    std::size_t stride;  // elements per row
    int columns;
    int firstRow;  // rows that may be read and written
    int lastRow;
};

// Flag bits, the same in the masker's and the replacer's flags words.
namespace boostflag {
inline constexpr std::uint16_t kNoPreviousColumn = 0x40;
inline constexpr std::uint16_t kSecondOrder = 0x80;
inline constexpr std::uint16_t kLevelOneOnly = 0x100;
}  // namespace boostflag

// `deadRows` holds each dead nozzle's row in list order (rows outside the
// grid are passed over).  With `neighboursInRange`, only dead neighbours
// inside the grid's rows shape the move.  False when the working buffer
// cannot be had.
template <class Cell>
bool BoostDeadRows(const BoostGrid<Cell>& grid, std::span<const int> deadRows, std::uint16_t flags,
                   bool neighboursInRange);

extern template bool BoostDeadRows(const BoostGrid<std::int8_t>&, std::span<const int>, std::uint16_t, bool);
extern template bool BoostDeadRows(const BoostGrid<std::uint8_t>&, std::span<const int>, std::uint16_t, bool);
