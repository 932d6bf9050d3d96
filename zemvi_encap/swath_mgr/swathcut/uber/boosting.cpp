/*
 * Moves the pixels of dead rows into adjacent rows, one dead row at a time in list order. The dead
 * rows close by and the grid's edges first settle a mode and the options that are off; then each
 * column's pixel tries the remaining options in order of preference. A per-column record of the
 * last move can carry over from one dead row to the next, which is why the list must be sorted.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

namespace {

// How a row picks its side: by turns, one fixed side, following each column's recorded move, or no
// move at all.
enum class Mode { Alternate, Below, Above, PerColumn, Skip };

// Options: 1 the row below, 2 the row above, 3 below in the previous column,
// 4 above in the previous column.  Bit (1 << option) marks an option off.
constexpr unsigned Off(int option) { return 1u << option; }

constexpr std::uint16_t kMovedDown = 1, kMovedUp = 2, kUndecided = 4;

}  // namespace

template <class Cell>
bool BoostDeadRows(const BoostGrid<Cell>& grid, std::span<const int> deadRows, std::uint16_t flags,
                   bool neighboursInRange) {
    ZASSERT(std::is_sorted(deadRows.begin(), deadRows.end()), 0, "boosting - dead nozzles not sorted");
    auto state = TryAllocate<std::uint16_t>(static_cast<std::size_t>(grid.columns));
    if (state == nullptr) {
        ZASSERT(false, 0, "doh failed a new ");
        return false;
    }
    std::fill_n(state.get(), grid.columns, kUndecided);
    const int limit = (flags & boostflag::kLevelOneOnly) != 0 ? 1 : 99;
    auto cell = [&](int row, int column) -> Cell& {
        return grid.cells[static_cast<std::size_t>(row) * grid.stride + static_cast<std::size_t>(column)];
    };
    const int count = static_cast<int>(deadRows.size());
    for (int i = 0; i < count; ++i) {
        const int d = deadRows[static_cast<std::size_t>(i)];
        unsigned neighbours = 0;
        // In a sorted list without repeats, rows at most 2 apart are at most 2 entries apart, so
        // this window finds them all.
        for (int j = std::max(i - 2, 0); j <= std::min(i + 2, count - 1); ++j) {
            const int other = deadRows[static_cast<std::size_t>(j)];
            if (j == i || (neighboursInRange && (other < grid.firstRow || other > grid.lastRow))) continue;
            if (other == d - 1) neighbours |= 1;
            if (other == d + 1) neighbours |= 2;
            if (other == d - 2) neighbours |= 4;
            if (other == d + 2) neighbours |= 8;
        }
        Mode mode = Mode::Alternate;
        unsigned off = (flags & boostflag::kNoPreviousColumn) != 0 ? Off(3) | Off(4) : 0;
        if ((neighbours & 3) == 3) {
            mode = Mode::Skip;
        } else if ((neighbours & 1) != 0) {
            mode = Mode::Below;
            off |= Off(2) | Off(4);
        } else if ((neighbours & 2) != 0) {
            mode = Mode::Above;
            off |= Off(1) | Off(3);
        } else if ((neighbours & 4) != 0) {
            // Dead rows 10 and 12 share live row 11. Where row 10's pixel went down into 11, row
            // 12's prefers 13; where it went up to 9, row 12's prefers 11. This spreads the moved
            // pixels.
            mode = Mode::PerColumn;
        }
        if (d < grid.firstRow || d > grid.lastRow) {
            mode = Mode::Skip;
        } else if (d == grid.firstRow && mode != Mode::Skip) {
            // Nothing above the first row may be written. If the row below is dead too, options 1
            // and 3 are already off, so all four are and the pixels stay put.
            mode = Mode::Below;
            off |= Off(2) | Off(4);
        } else if (d == grid.lastRow && mode != Mode::Skip) {
            mode = Mode::Above;
            off |= Off(1) | Off(3);
        }
        if (mode == Mode::Skip) continue;

        int counter = 2;
        // PerColumn needs the moves recorded by an earlier row, so only the other modes start
        // afresh.
        if (mode != Mode::PerColumn) std::fill_n(state.get(), grid.columns, kUndecided);
        for (int c = 0; c < grid.columns; ++c) {
            const int u = cell(d, c);
            if (u < 1 || u > limit) continue;
            bool down = (counter & 1) != 0;
            if (mode == Mode::Below || (mode == Mode::PerColumn && state[c] == kMovedDown)) {
                down = true;
                counter = 1;
            } else if (mode == Mode::Above || (mode == Mode::PerColumn && state[c] == kMovedUp)) {
                down = false;
                counter = 2;
            }
            const bool second = (flags & boostflag::kSecondOrder) != 0;
            const std::array<int, 4> order = down ? (second ? std::array{1, 3, 2, 4} : std::array{1, 2, 3, 4})
                                                  : (second ? std::array{2, 4, 1, 3} : std::array{2, 1, 4, 3});
            // Trials 0 to 3 accept only an empty target; trials 4 to 7 repeat the same options and
            // also accept a value not above u. If all eight fail, the pixel stays in the dead row.
            for (int trial = 0; trial < 8; ++trial) {
                const int option = order[static_cast<std::size_t>(trial % 4)];
                if ((off & Off(option)) != 0) {
                    state[c] = kUndecided;
                    continue;
                }
                const bool toBelow = option == 1 || option == 3;
                const int row = toBelow ? d + 1 : d - 1;
                const int column = option <= 2 ? c : (c == 0 ? grid.columns - 1 : c - 1);
                const bool inside = row >= grid.firstRow && row <= grid.lastRow;
                ZASSERT(inside, 0, "boosting -  mask location out of range");
                if (!inside) continue;
                const int v = cell(row, column);
                if (v != 0 && !(trial >= 4 && v > u)) continue;
                cell(row, column) = static_cast<Cell>(u);
                // The cells swap, so the dead row takes over what the target held.
                cell(d, c) = static_cast<Cell>(v);
                state[c] = toBelow ? kMovedDown : kMovedUp;
                // An even counter prefers up, an odd one down. It advances only when the move went
                // the preferred way: from 2, a move up gives 3 and the next pixel prefers down,
                // while a forced move down leaves 2 and up is preferred again.
                if (toBelow == down) ++counter;
                break;
            }
        }
    }
    return true;
}

// The header declares these two instantiations extern, so their code must be generated here.
template bool BoostDeadRows(const BoostGrid<std::int8_t>&, std::span<const int>, std::uint16_t, bool);
template bool BoostDeadRows(const BoostGrid<std::uint8_t>&, std::span<const int>, std::uint16_t, bool);
