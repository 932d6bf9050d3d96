// The steps that fit the expanded mask to how it prints: overlap rows,
// sub-sweep split, two-pass overload, and the dead-nozzle steps.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

namespace {

constexpr std::int8_t kNever = -3;

// The levels of the sub-sweep split are independent of each other: a level
// touches only its own cells, which it leaves at that level or moves out of
// the levels, and has its own error rows.  Only their draws share one
// sequence, level after level, so each level starts where the ones before it
// stop.  Four levels run side by side, one per lane, each carrying its own
// error along the row; a cell feeds the lane of its level alone.  A fifth
// level left over runs beside them in a scalar, rather than alone in a pass
// of its own over every cell.
using Lanes = std::int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// A column's error in each lane, and in the level beside them.
struct SplitError {
    Lanes lanes;
    std::int32_t extra;
};
// Each level's next draw, modulo 256 as the draws are read, in a field of its
// own, the lanes' and then the fifth level's: a cell moves its level on with
// one add, so no count waits on a store of the cell before, and one read of a
// field serves the lanes and the fifth level alike.  A field holds the draw
// times the size of a nudge, the place of the draw's nudge; the carry out of
// its top lands below the next field's draw, and is cleared before another
// could carry it further.
using Draws = std::uint64_t;
constexpr int kFieldBits = 12;
constexpr Draws kDrawAt = 0xFF * sizeof(Lanes);

constexpr Draws DrawField(int level, std::uint32_t draw) {
    return (Draws{draw * sizeof(Lanes)} & kDrawAt) << (kFieldBits * level);
}

constexpr Draws kDrawBytes =
    DrawField(0, 0xFF) | DrawField(1, 0xFF) | DrawField(2, 0xFF) | DrawField(3, 0xFF) | DrawField(kLanes, 0xFF);

// What a row of a group of levels looks up by a cell's byte, all in one
// place, so the loop keeps one pointer for them rather than spilling some.
struct SplitByte {
    Lanes hit;          // all ones in the lane of the byte's level
    Lanes keepsAbove;   // the error above which that lane keeps its drop; no other lane ever does
    Draws step;         // one in the field of the byte's level
    std::int32_t mine;  // all ones where the byte is a level of the group
    std::int32_t extra; // all ones where the byte is the level beside the lanes
    std::int32_t extraKeepsAbove;
    std::uint8_t shift; // where the field of the byte's level starts
};

struct SplitGroup {
    std::array<SplitByte, 256> byte;
    // The error a draw adds, in every lane: reading it straight into a vector
    // register costs less than moving it there.
    std::array<Lanes, 256> nudge;
};

// One row of a group of levels of the sub-sweep split.
struct SplitRow {
    std::int8_t* cells;
    const SplitError* now;  // error carried into this row, per column
    SplitError* later;      // error for the next row, written whole
    std::uint8_t* keeps;    // per column, not 0 where the cell keeps its drop
    int columns, levels, first, second;
    int base, count;        // the group's levels
};

Lanes Broadcast(int value) { return Lanes{value, value, value, value}; }

// A bit per lane, set where the lane is all ones, in registers: reading one
// lane back through memory, or or-ing the lanes together, stalls the loop.
int LaneBits(Lanes x) { return _mm_movemask_ps(reinterpret_cast<__m128>(x)); }

// Moves the row's cells of the group's levels to the level of the sub-sweep
// that prints them, as `s.keeps` says, sixteen cells at a time: done in the
// cell loop, it costs each cell more than the loop's own wait on the cell
// before.  Cells of other levels stay as they are.
void SettleRow(const SplitRow& s) {
    // Compared as the signed bytes they are, added as bytes that wrap.
    using Levels = std::int8_t __attribute__((vector_size(16)));
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    constexpr int kWidth = sizeof(Bytes);
    const auto given = static_cast<std::uint8_t>(s.second * s.levels);
    const auto keptOverGiven = static_cast<std::uint8_t>((s.first - s.second) * s.levels);
    // No level above 127 is ever found in a signed byte.
    const auto below = static_cast<std::int8_t>(std::min(s.base - 1, 127));
    const auto top = static_cast<std::int8_t>(std::min(s.base + s.count - 1, 127));
    int c = 0;
    for (; c + kWidth <= s.columns; c += kWidth) {
        Levels cells;
        Bytes keeps;
        std::memcpy(&cells, s.cells + c, sizeof cells);
        std::memcpy(&keeps, s.keeps + c, sizeof keeps);
        const auto mine = reinterpret_cast<Bytes>((cells > below) & (cells <= top));
        const Bytes moved = reinterpret_cast<Bytes>(cells) + (mine & given) +
                            (reinterpret_cast<Bytes>(keeps != 0) & keptOverGiven);
        std::memcpy(s.cells + c, &moved, sizeof moved);
    }
    for (; c < s.columns; ++c) {
        const int v = s.cells[c];
        const bool mine = v > below && v <= top;
        s.cells[c] = static_cast<std::int8_t>(v + (mine ? given : 0) + (s.keeps[c] != 0 ? keptOverGiven : 0));
    }
}

// Splits error `t` of a column, before the drop is taken off it where `over`
// (all ones there), into the half the column below gets and the rest the next
// column gets, returned.  The error halves toward zero; with a share of 0 or
// more no error is ever negative and the halving is a shift, which lets the
// drop come off after it, as 50 off each half: the next cell then waits on
// this one through the shift alone, not the taking off and the shift.
template <bool kNonNegative>
Lanes Carry(Lanes t, Lanes over, Lanes& below) {
    if constexpr (kNonNegative) {
        const Lanes half = t >> 1, halfDrop = over & 50;
        below = half - halfDrop;
        return t - half - halfDrop;
    } else {
        t -= over & 100;
        below = (t - (t >> 31)) >> 1;
        return t - below;
    }
}

// The same for the level beside the lanes, as a choice the compiler makes
// without a branch.
template <bool kNonNegative>
std::int32_t Carry(std::int32_t t, bool over, std::int32_t& below) {
    if constexpr (kNonNegative) {
        const std::int32_t half = t >> 1;
        below = over ? half - 50 : half;
        return below + (t & 1);
    } else {
        t -= over ? 100 : 0;
        below = t / 2;
        return t - below;
    }
}

// No branch on the random decisions, nor on which level a cell holds: both
// are mispredicted too often.  Kept out of line, so the loop has the
// registers to itself.
template <bool kNonNegative, bool kZeroing, bool kExtra>
[[gnu::noinline]] void SplitRowCells(const SplitRow& s, const SplitGroup& group, const SerpentineRuns& runs,
                                     Draws& draws) {
    std::int8_t* const row = s.cells;
    const SplitError* const now = s.now;
    SplitError* const later = s.later;
    std::uint8_t* const kept = s.keeps;
    const int step = runs.step;
    Draws next = draws;
    Lanes e = {};
    std::int32_t x = 0;
    for (int run = 0; run < 2; ++run) {
        const int stop = runs.stop[run];
        for (int c = runs.start[run]; c != stop; c += step) {
            const int v = row[c];
            const SplitByte& b = group.byte[static_cast<std::uint8_t>(v)];
            const Lanes& nudge = group.nudge[((next >> b.shift) & kDrawAt) / sizeof(Lanes)];
            next = (next + b.step) & kDrawBytes;
            // What the cell adds is summed first: the cell after waits on the
            // error it carries, not on the sum.
            const Lanes t = e + (now[c].lanes + (nudge & b.hit));
            // Set in the lane whose level keeps its drop.
            const Lanes over = t > b.keepsAbove;
            e = Carry<kNonNegative>(t, over, later[c].lanes);
            int keeps = LaneBits(over);
            if constexpr (kExtra) {
                const std::int32_t tx = x + (now[c].extra + (nudge[0] & b.extra));
                const bool overExtra = tx > b.extraKeepsAbove;
                x = Carry<kNonNegative>(tx, overExtra, later[c].extra);
                keeps |= static_cast<int>(overExtra);
            }
            if constexpr (kZeroing) {
                const int entry = keeps != 0 ? s.first : s.second;
                if (b.mine != 0) row[c] = static_cast<std::int8_t>(v + entry * s.levels);
                if (b.mine != 0 && entry == 1) {
                    Check(false, "overloading, zeroing, and NUA currently not functional ");
                    row[c] = kNever;
                }
            } else {
                kept[c] = static_cast<std::uint8_t>(keeps);
            }
        }
    }
    later[runs.last].lanes += e;
    later[runs.last].extra += x;
    draws = next;
    if constexpr (!kZeroing) SettleRow(s);
}

// How many cells of each value below `values` the mask holds, modulo 256,
// as the draws are read: sixteen cells at a time, each position with a count
// of its own, which wraps as the total does.  Counting into one table entry
// per value instead waits on the entry's last store whenever a value repeats.
std::array<std::uint8_t, 256> CountCells(const CPrintMask& mask, int values) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    constexpr int kWidth = sizeof(Bytes);
    std::array<std::uint8_t, 256> total{};
    // A value at a time, so its count stays in a register.
    for (int v = 0; v < values; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        Bytes counts{};
        for (std::size_t r = 0; r < mask.rows; ++r) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(mask.Row(r));
            int c = 0;
            for (; c + kWidth <= mask.columns; c += kWidth) {
                Bytes cells;
                std::memcpy(&cells, row + c, sizeof cells);
                // All ones, that is minus one, where the cell holds the value.
                counts -= reinterpret_cast<Bytes>(cells == value);
            }
            for (; c < mask.columns; ++c) total[v] = static_cast<std::uint8_t>(total[v] + int{row[c] == value});
        }
        for (int i = 0; i < kWidth; ++i) total[v] = static_cast<std::uint8_t>(total[v] + counts[i]);
    }
    return total;
}

}  // namespace

void FWGeneratedMaskDesc::MatchOverlapRows(CPrintMask& mask) {
    const int M = pDropsPerPixel[static_cast<std::size_t>(NumDropLevels - 1)] - 1;
    Check((MaskerFlags & maskerflag::kMatchOverlap) != 0 && Overlap != 0, "why would we be here?");
    const int band = std::min<int>(Overlap * expVert, mask.rows);
    for (int i = 0; i < band; ++i) {
        std::int8_t* top = mask.Row(static_cast<std::size_t>(i));
        std::int8_t* bottom = mask.Row(static_cast<std::size_t>(mask.rows - band + i));
        for (int c = 0; c < mask.columns; ++c) {
            const int t = top[c], b = bottom[c];
            if (t >= 0 && t <= M && (b > M || b < 0)) bottom[c] = static_cast<std::int8_t>(M);
            if (b >= 0 && b <= M && (t > M || t < 0)) top[c] = static_cast<std::int8_t>(M);
        }
    }
}

bool FWGeneratedMaskDesc::DoMaskSplitting(CPrintMask& mask) {
    Check(VPC == 1, "no NUA with valid pixel compression, yet");
    if (!Check(NumSubSweeps > 1, "DoMaskSplitting - only 1 subsweep?") ||
        !Check(NumSubSweeps < 3, "DoMaskSplitting - no longer support >2 sub sweeps")) {
        return false;
    }
    const int rows = mask.rows, columns = mask.columns, levels = mask.levels;
    const int share = SubSweepNumber == 1 ? MaskOverloadPercent / 2 : 100 - MaskOverloadPercent / 2;
    const int noise = share / 4 * 2;
    const bool zeroing = MaskOverloadPercent < 100 && (MaskerFlags & maskerflag::kZeroing) != 0;

    // Per row, which sub-sweep's nozzle is dead (bit 0: sub-sweep 1, bit 1: 2).
    auto dead = TryAllocateZeroed<std::uint8_t>(static_cast<std::size_t>(rows));
    auto errA = TryAllocate<SplitError>(static_cast<std::size_t>(columns));
    auto errB = TryAllocate<SplitError>(static_cast<std::size_t>(columns));
    auto keeps = TryAllocate<std::uint8_t>(static_cast<std::size_t>(columns));
    if (dead == nullptr || errA == nullptr || errB == nullptr || keeps == nullptr) {
        Check(false, "errors new failed ");
        return false;
    }
    if (ReplacementActive != 0 && (MaskerFlags & maskerflag::kSplitHonoursDead) != 0) {
        for (std::uint16_t n : DeadNozzles()) {
            for (int s = 1; s <= NumSubSweeps; ++s) {
                const int row = (s - SubSweepNumber) * SubSweepOffset + n - FirstNozzle - RowShift;
                if (row >= 0 && row < rows) dead[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(1u << (s - 1));
            }
        }
    }
    // Where each level's draws start: after the row of draws and the one draw
    // per cell of each level before it.
    const auto cellsOf = CountCells(mask, levels - 1);
    std::array<std::uint32_t, 256> start{};
    for (int v = 1; v < levels; ++v) start[v] = start[v - 1] + static_cast<std::uint32_t>(columns) + cellsOf[v - 1];

    SplitError* errNow = errA.get();
    SplitError* errLater = errB.get();
    const std::uint8_t* const deadIn = dead.get();
    SplitGroup group;
    for (int i = 0; i < 256; ++i) {
        const int nudge = (noise >> 1) + share - ((MaskerRandomTable[static_cast<std::size_t>(i)] * noise + 128) >> 8);
        group.nudge[static_cast<std::size_t>(i)] = Broadcast(nudge);
    }
    using Cells = void (*)(const SplitRow&, const SplitGroup&, const SerpentineRuns&, Draws&);
    // Each variant without the tests it never needs: a branch on a cell's
    // level or decision is mispredicted as often as they mix.  By whether
    // errors may go negative, whether cells are zeroed, and the fifth level.
    static constexpr Cells kCells[2][2][2] = {
        {{SplitRowCells<true, false, false>, SplitRowCells<true, false, true>},
         {SplitRowCells<true, true, false>, SplitRowCells<true, true, true>}},
        {{SplitRowCells<false, false, false>, SplitRowCells<false, false, true>},
         {SplitRowCells<false, true, false>, SplitRowCells<false, true, true>}},
    };
    for (int base = 0; base < levels;) {
        const int lanes = std::min(levels - base, kLanes);
        // Zeroing reports cells as it goes, level after level: a fifth level
        // beside the lanes would report its cells out of turn.
        const bool extra = levels - base == kLanes + 1 && !zeroing;
        for (int v = 0; v < 256; ++v) {
            const int lane = static_cast<std::int8_t>(v) - base;
            const bool mine = lane >= 0 && lane < lanes;
            const bool beside = extra && lane == kLanes;
            SplitByte& b = group.byte[static_cast<std::size_t>(v)];
            b.mine = mine || beside ? -1 : 0;
            b.extra = beside ? -1 : 0;
            b.extraKeepsAbove = beside ? 100 : INT_MAX;
            b.step = mine || beside ? DrawField(lane, 1) : 0;
            b.shift = static_cast<std::uint8_t>(mine || beside ? kFieldBits * lane : 0);
            b.hit = Lanes{0, 1, 2, 3} == Broadcast(mine ? lane : -1);
            b.keepsAbove = (b.hit & Broadcast(100)) | (~b.hit & Broadcast(INT_MAX));
        }
        // The first row of each level's errors takes the draws before its cells'.
        const auto firstDraw = [&](int level) { return start[static_cast<std::size_t>(level)]; };
        const auto firstError = [&](int level, int c) {
            return (MaskerRandomTable[(firstDraw(level) + static_cast<std::uint32_t>(c)) & 0xFFu] * share) >> 8;
        };
        Draws draws = 0;
        for (int c = 0; c < columns; ++c) {
            errNow[c].lanes = Lanes{};
            errNow[c].extra = extra ? firstError(base + kLanes, c) : 0;
            for (int l = 0; l < lanes; ++l) errNow[c].lanes[l] = firstError(base + l, c);
        }
        for (int l = 0; l < lanes + int{extra}; ++l) draws |= DrawField(l, firstDraw(base + l) + static_cast<std::uint32_t>(columns));
        for (int r = 0; r < rows; ++r) {
            const int deadHere = deadIn[r];
            for (int l = 0; l < lanes + int{extra}; ++l) Check(deadHere != 3, "humm, shouldn't be here, both are dead ");
            // Entry 0 keeps the drop in this sub-sweep, 1 gives it to the other.
            int first = SubSweepNumber == 1 ? 0 : 1, second = 1 - first;
            if (deadHere == 1) first = second = SubSweepNumber == 1 ? 1 : 0;
            if (deadHere == 2) first = second = SubSweepNumber == 1 ? 0 : 1;
            const bool zeroHere = zeroing && deadHere != 1;
            const SplitRow split{.cells = mask.Row(static_cast<std::size_t>(r)), .now = errNow, .later = errLater,
                                 .keeps = keeps.get(), .columns = columns, .levels = levels, .first = first, .second = second,
                                 .base = base, .count = lanes + int{extra}};
            const SerpentineRuns runs(r, (2 * r) % columns, columns);
            kCells[share < 0][zeroHere][extra](split, group, runs, draws);
            std::swap(errNow, errLater);
        }
        base += lanes + int{extra};
    }
    mask.levels = static_cast<std::uint16_t>(levels * NumSubSweeps);
    return true;
}

bool FWGeneratedMaskDesc::doMaskOverload(CPrintMask& mask) {
    Check(VPC == 1, "no overloading with valid pixel compression");
    ZASSERT(Passes == 2 && NumSubSweeps == 1, 0,
            "doMaskOverload: this function currently only works with a 2p uniform advance mask");
    const int rows = mask.rows, columns = mask.columns, advance = mask.advance;
    const int percent = MaskOverloadPercent;
    const bool under = percent <= 100;
    const bool zeroing = percent < 100 && (MaskerFlags & maskerflag::kZeroing) != 0;
    const int d = std::abs(100 - percent);
    const int folded = d > 49 ? 100 - d : d;
    const int noise = folded / 2 / 4 * 2;
    const auto dead = DeadRowFlags(mask);
    const std::size_t width = static_cast<std::size_t>(columns);
    auto topNow = TryAllocate<int>(width), bottomNow = TryAllocate<int>(width);
    auto topNext = TryAllocate<int>(width), bottomNext = TryAllocate<int>(width);
    if (dead == nullptr || !topNow || !bottomNow || !topNext || !bottomNext) {
        Check(false, "errors new failed ");
        return false;
    }
    MaskerRandom random;
    for (int c = 0; c < columns; ++c) {
        topNow[c] = (random.Next() * d) >> 8;
        bottomNow[c] = (random.Next() * d) >> 8;
    }
    for (int v = 0; v < mask.levels; ++v) {
        for (int r = 0; r < rows - advance; ++r) {
            std::fill_n(topNext.get(), columns, 0);
            std::fill_n(bottomNext.get(), columns, 0);
            if (dead[static_cast<std::size_t>(r)] == 0 && dead[static_cast<std::size_t>(r + advance)] == 0) {
                std::int8_t* topRow = mask.Row(static_cast<std::size_t>(r));
                std::int8_t* bottomRow = mask.Row(static_cast<std::size_t>(r + advance));
                SerpentineColumns order(r, r % columns, columns);
                for (int i = 0; i < columns; ++i, order.Advance()) {
                    const int c = order.Column();
                    const int t = topRow[c], b = bottomRow[c];
                    const int z = (noise >> 1) - ((random.Next() * noise + 128) >> 8) + d;
                    int et = topNow[c], eb = bottomNow[c];
                    if (t == v && r <= advance) {
                        et += z;
                        if (et > 99 && t >= 0 && (t < b || b < 0)) {
                            et -= 100;
                            if (under) {
                                topRow[c] = zeroing ? kNever : static_cast<std::int8_t>(b);
                            } else {
                                bottomRow[c] = static_cast<std::int8_t>(t);
                            }
                        }
                    }
                    if (b == v) {
                        eb += z;
                        if (eb > 99 && b >= 0 && (b < t || t < 0)) {
                            eb -= 100;
                            if (under) {
                                bottomRow[c] = zeroing ? kNever : static_cast<std::int8_t>(t);
                            } else {
                                topRow[c] = static_cast<std::int8_t>(b);
                            }
                        }
                    }
                    const int nx = order.Next();
                    topNow[nx] += et / 2;
                    topNext[c] += et - et / 2;
                    bottomNow[nx] += eb / 2;
                    bottomNext[c] += eb - eb / 2;
                }
            }
            std::swap(topNow, topNext);
            std::swap(bottomNow, bottomNext);
        }
    }
    return true;
}

bool FWGeneratedMaskDesc::NozzleReplacement(CPrintMask& mask) {
    if (!Check(DeadNozzleCount != 0, "NozzleReplacement - no dead nozzles?")) return true;
    const auto dead = DeadRowFlags(mask);
    if (dead == nullptr) return false;
    const int group = expVert;
    for (int r = 0; r < mask.rows; ++r) {
        if (dead[static_cast<std::size_t>(r)] == 0) continue;
        const int start = r - r % group;
        int partner = -1;
        for (int step = 1; step < group; ++step) {
            const int candidate = start + (r - start + step) % group;
            if (candidate < mask.rows && dead[static_cast<std::size_t>(candidate)] == 0) {
                partner = candidate;
                break;
            }
        }
        if (partner < 0) continue;
        std::int8_t* deadRow = mask.Row(static_cast<std::size_t>(r));
        std::int8_t* liveRow = mask.Row(static_cast<std::size_t>(partner));
        for (int c = 0; c < mask.columns; ++c) {
            if (deadRow[c] >= 0 && deadRow[c] < liveRow[c]) std::swap(deadRow[c], liveRow[c]);
        }
    }
    return true;
}

bool FWGeneratedMaskDesc::DoBoosting(CPrintMask& mask) {
    std::vector<int> rows;
    for (std::uint16_t n : DeadNozzles()) rows.push_back(int{n} - FirstNozzle - RowShift);
    const BoostGrid<std::int8_t> grid{mask.Data(), mask.allocatedColumns, mask.columns, 0, mask.rows - 1};
    return BoostDeadRows(grid, rows, MaskerFlags, false);
}

void FWGeneratedMaskDesc::ClearDeadNozzleRows(CPrintMask& mask) {
    for (std::uint16_t n : DeadNozzles()) {
        const int row = int{n} - FirstNozzle - RowShift;
        if (row >= 0 && row < mask.rows) std::fill_n(mask.Row(static_cast<std::size_t>(row)), mask.columns, std::int8_t{0});
    }
}
