// The steps that fit the expanded mask to how it prints: overlap rows,
// sub-sweep split, two-pass overload, and the dead-nozzle steps.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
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
// Each lane's next draw, modulo 256 as the draws are read, in a 16-bit field
// of its own: a cell moves its lane on with one add, so no lane's count waits
// on a store of the cell before.  The carry out of a field's low byte lands in
// its high byte, which is cleared before it could reach the next field.
using Draws = std::uint64_t;
constexpr Draws kDrawBytes = 0x00FF00FF00FF00FFu;

struct SplitDraws {
    Draws lanes;
    std::uint32_t extra;
};

Draws DrawField(int lane, std::uint32_t draw) { return Draws{draw & 0xFFu} << (16 * lane); }

// What every row of a group of levels looks up by a cell's byte or a draw.
struct SplitGroup {
    std::array<Lanes, 256> hit;          // all ones in the lane of the byte's level
    std::array<Draws, 256> step;         // one in the field of the byte's level
    std::array<std::int32_t, 256> mine;  // all ones where the byte is a level of the group
    std::array<std::int32_t, 256> extra; // all ones where the byte is the level beside the lanes
    std::array<std::int32_t, 256> nudge; // the error a draw adds
    std::array<std::uint8_t, 256> shift; // where the field of the byte's level starts
};

// One row of a group of levels of the sub-sweep split.
struct SplitRow {
    std::int8_t* cells;
    const SplitError* now;  // error carried into this row, per column
    SplitError* later;      // error for the next row, written whole
    int levels, first, second;
};

Lanes Broadcast(int value) { return Lanes{value, value, value, value}; }

// Whether any lane is set, in registers: reading one lane back through
// memory, or or-ing the lanes together, stalls the loop.
bool AnyLane(Lanes x) { return _mm_movemask_epi8(reinterpret_cast<__m128i>(x)) != 0; }

// No branch on the random decisions, nor on which level a cell holds: both
// are mispredicted too often.  The error halves toward zero; with a share of
// 0 or more no error is ever negative and the halving is a shift.  Kept out
// of line, so the loop has the registers to itself.
template <bool kNonNegative, bool kZeroing, bool kExtra>
[[gnu::noinline]] void SplitRowCells(const SplitRow& s, const SplitGroup& group, const SerpentineRuns& runs,
                                     SplitDraws& draws) {
    std::int8_t* const row = s.cells;
    const SplitError* const now = s.now;
    SplitError* const later = s.later;
    const int step = runs.step, first = s.first, second = s.second;
    // Added to the level where the drop is kept or given.
    const int given = second * s.levels, keptOverGiven = (first - second) * s.levels;
    const Lanes hundred = Broadcast(100);
    const Lanes* const hitOf = group.hit.data();
    const Draws* const stepOf = group.step.data();
    const std::int32_t* const mineOf = group.mine.data();
    const std::int32_t* const nudgeOf = group.nudge.data();
    const std::uint8_t* const shiftOf = group.shift.data();
    const std::int32_t* const extraOf = group.extra.data();
    Draws next = draws.lanes;
    std::uint32_t nextExtra = draws.extra;
    Lanes e = {};
    std::int32_t x = 0;
    for (int run = 0; run < 2; ++run) {
        const int stop = runs.stop[run];
        for (int c = runs.start[run]; c != stop; c += step) {
            const int v = row[c];
            const auto byte = static_cast<std::uint8_t>(v);
            const Lanes hit = hitOf[byte];
            const auto draw = static_cast<std::uint8_t>(next >> shiftOf[byte]);
            next = (next + stepOf[byte]) & kDrawBytes;
            e += now[c].lanes + (Broadcast(nudgeOf[draw]) & hit);
            // Set in the lane whose level keeps its drop.
            const Lanes over = e > hundred;
            e -= over & hit & hundred;
            int keeps = -static_cast<int>(AnyLane(over & hit));
            if constexpr (kExtra) {
                const std::int32_t hitExtra = extraOf[byte];
                x += now[c].extra + (nudgeOf[static_cast<std::uint8_t>(nextExtra)] & hitExtra);
                nextExtra -= static_cast<std::uint32_t>(hitExtra);
                const std::int32_t overExtra = -static_cast<std::int32_t>(x > 100) & hitExtra;
                x -= overExtra & 100;
                keeps |= overExtra;
                const std::int32_t half = kNonNegative ? x >> 1 : (x - (x >> 31)) >> 1;
                later[c].extra = half;
                x -= half;
            }
            const int mine = mineOf[byte];
            row[c] = static_cast<std::int8_t>(v + (mine & given) + (keeps & keptOverGiven));
            if (kZeroing && mine != 0 && (keeps != 0 ? first : second) == 1) {
                Check(false, "overloading, zeroing, and NUA currently not functional ");
                row[c] = kNever;
            }
            // Each column is visited once a row.
            const Lanes half = kNonNegative ? e >> 1 : (e - (e >> 31)) >> 1;
            later[c].lanes = half;
            e -= half;
        }
    }
    later[runs.last].lanes += e;
    later[runs.last].extra += x;
    draws = {next, nextExtra};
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
    if (dead == nullptr || errA == nullptr || errB == nullptr) {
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
    std::array<std::uint32_t, 256> cellsOf{};
    for (int r = 0; r < rows; ++r) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(mask.Row(static_cast<std::size_t>(r)));
        for (int c = 0; c < columns; ++c) ++cellsOf[row[c]];
    }
    std::array<std::uint32_t, 256> start{};
    for (int v = 1; v < levels; ++v) start[v] = start[v - 1] + static_cast<std::uint32_t>(columns) + cellsOf[v - 1];

    SplitError* errNow = errA.get();
    SplitError* errLater = errB.get();
    const std::uint8_t* const deadIn = dead.get();
    SplitGroup group;
    for (int i = 0; i < 256; ++i) {
        group.nudge[static_cast<std::size_t>(i)] = (noise >> 1) + share - ((MaskerRandomTable[static_cast<std::size_t>(i)] * noise + 128) >> 8);
    }
    using Cells = void (*)(const SplitRow&, const SplitGroup&, const SerpentineRuns&, SplitDraws&);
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
            group.mine[static_cast<std::size_t>(v)] = mine || beside ? -1 : 0;
            group.extra[static_cast<std::size_t>(v)] = beside ? -1 : 0;
            group.step[static_cast<std::size_t>(v)] = mine ? DrawField(lane, 1) : 0;
            group.shift[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(mine ? 16 * lane : 0);
            group.hit[static_cast<std::size_t>(v)] = Lanes{0, 1, 2, 3} == Broadcast(mine ? lane : -1);
        }
        // The first row of each level's errors takes the draws before its cells'.
        const auto firstDraw = [&](int level) { return start[static_cast<std::size_t>(level)]; };
        const auto firstError = [&](int level, int c) {
            return (MaskerRandomTable[(firstDraw(level) + static_cast<std::uint32_t>(c)) & 0xFFu] * share) >> 8;
        };
        SplitDraws draws{0, 0};
        for (int c = 0; c < columns; ++c) {
            errNow[c].lanes = Lanes{};
            errNow[c].extra = extra ? firstError(base + kLanes, c) : 0;
            for (int l = 0; l < lanes; ++l) errNow[c].lanes[l] = firstError(base + l, c);
        }
        for (int l = 0; l < lanes; ++l) draws.lanes |= DrawField(l, firstDraw(base + l) + static_cast<std::uint32_t>(columns));
        if (extra) draws.extra = firstDraw(base + kLanes) + static_cast<std::uint32_t>(columns);
        for (int r = 0; r < rows; ++r) {
            const int deadHere = deadIn[r];
            for (int l = 0; l < lanes + int{extra}; ++l) Check(deadHere != 3, "humm, shouldn't be here, both are dead ");
            // Entry 0 keeps the drop in this sub-sweep, 1 gives it to the other.
            int first = SubSweepNumber == 1 ? 0 : 1, second = 1 - first;
            if (deadHere == 1) first = second = SubSweepNumber == 1 ? 1 : 0;
            if (deadHere == 2) first = second = SubSweepNumber == 1 ? 0 : 1;
            const bool zeroHere = zeroing && deadHere != 1;
            const SplitRow split{.cells = mask.Row(static_cast<std::size_t>(r)), .now = errNow, .later = errLater,
                                 .levels = levels, .first = first, .second = second};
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
