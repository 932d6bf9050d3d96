// The steps that fit the expanded mask to how it prints: overlap rows,
// sub-sweep split, two-pass overload, and the dead-nozzle steps.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

namespace {

constexpr std::int8_t kNever = -3;

// One row of one level of the sub-sweep split.
struct SplitRow {
    std::int8_t* cells;
    const int* now;  // error carried into this row
    int* later;      // error for the next row, written whole
    int level, levels, first, second, share, noise;
    bool zeroing;
};

// Cells of other levels only pass the error on, so they take no branch on
// the random decision.  The error halves toward zero; with a share of 0 or
// more no error is ever negative and the halving is a shift, which keeps the
// chain carried from cell to cell short.  Kept out of line, so the loop has
// the registers to itself.
template <bool kNonNegative>
[[gnu::noinline]] void SplitRowCells(const SplitRow& s, const SerpentineRuns& runs, MaskerRandom& random) {
    // Everything the loop reads is held in locals: its byte and int stores
    // would otherwise make the compiler reload each field after every one.
    std::int8_t* const row = s.cells;
    const int* const now = s.now;
    int* const later = s.later;
    const int level = s.level, step = runs.step;
    const int bias = (s.noise >> 1) + s.share, noise = s.noise;
    const bool zeroing = s.zeroing;
    const auto kept = static_cast<std::int8_t>(s.first * s.levels + level);
    const auto given = static_cast<std::int8_t>(s.second * s.levels + level);
    MaskerRandom draws = random;
    int e = 0;
    for (int run = 0; run < 2; ++run) {
        const int stop = runs.stop[run];
        for (int c = runs.start[run]; c != stop; c += step) {
            e += now[c];
            if (row[c] == level) {
                e += bias - ((draws.Next() * noise + 128) >> 8);
                const bool keep = e > 100;
                e -= Select(keep, 100, 0);
                row[c] = static_cast<std::int8_t>(Select(keep, kept, given));
                if (zeroing && (keep ? s.first : s.second) == 1) {
                    Check(false, "overloading, zeroing, and NUA currently not functional ");
                    row[c] = kNever;
                }
            }
            // Each column is visited once a row.
            const int half = kNonNegative ? e >> 1 : e / 2;
            later[c] = half;
            e -= half;
        }
    }
    later[runs.last] += e;
    random = draws;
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
    auto errA = TryAllocate<int>(static_cast<std::size_t>(columns));
    auto errB = TryAllocate<int>(static_cast<std::size_t>(columns));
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
    int* errNow = errA.get();
    int* errLater = errB.get();
    const std::uint8_t* const deadIn = dead.get();
    MaskerRandom random;
    for (int v = 0; v < levels; ++v) {
        for (int c = 0; c < columns; ++c) errNow[c] = (random.Next() * share) >> 8;
        for (int r = 0; r < rows; ++r) {
            const int deadHere = deadIn[r];
            Check(deadHere != 3, "humm, shouldn't be here, both are dead ");
            // Entry 0 keeps the drop in this sub-sweep, 1 gives it to the other.
            int first = SubSweepNumber == 1 ? 0 : 1, second = 1 - first;
            if (deadHere == 1) first = second = SubSweepNumber == 1 ? 1 : 0;
            if (deadHere == 2) first = second = SubSweepNumber == 1 ? 0 : 1;
            const bool zeroHere = zeroing && deadHere != 1;
            const SplitRow split{.cells = mask.Row(static_cast<std::size_t>(r)), .now = errNow, .later = errLater,
                                 .level = v, .levels = levels, .first = first, .second = second, .share = share,
                                 .noise = noise, .zeroing = zeroHere};
            const SerpentineRuns runs(r, (2 * r) % columns, columns);
            if (share >= 0) {
                SplitRowCells<true>(split, runs, random);
            } else {
                SplitRowCells<false>(split, runs, random);
            }
            std::swap(errNow, errLater);
        }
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
