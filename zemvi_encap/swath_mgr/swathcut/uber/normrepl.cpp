/*
 * Moves firing pixels from dead nozzle rows to working rows in one or two packed masks. Run takes
 * the geometry, flags and dead rows from Setup, unpacks the masks to one byte per pixel, lets the
 * passes chosen by the flags edit those bytes in place, and packs the result into new buffers. The
 * passes share the used row range and the period, so FindUsedRows and then CheckPeriod have to
 * come before them. The caller's descriptors are written only in the last step, so an early return
 * leaves them as they were.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/normrepl.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"

namespace {
// Limit on the rows of one phase that ReplaceSamePhase considers for a pixel.
constexpr std::size_t kMaxCandidates = 32;
}

// A lower non-zero level fires at more levels, so the live row should hold the lower one. Dead 3
// with live 0 becomes 0 and 3; dead 2 with live 5 becomes 5 and 2; dead 5 with live 2 stays, since
// the live pixel already fires at least as often. A swap never loses a level, it only changes
// rows.
void CNozzleReplacer::SwapRule(std::uint8_t& deadPixel, std::uint8_t& livePixel) {
    if (deadPixel > 0 && (deadPixel < livePixel || livePixel == 0)) std::swap(deadPixel, livePixel);
}

// Copies the parameters into members and answers false when the run cannot go on. The first mask's
// size is taken for all masks.
bool CNozzleReplacer::Setup(std::span<ReplacerMask> masks, const ReplacerParams& params,
                            const DeadNozzleTable* record) {
    if (!Check(!masks.empty(), "mask1 can't be null")) return false;
    columns_ = masks[0].columns;
    rows_ = masks[0].rows;
    phasePeriod_ = params.phasePeriod;
    maskCount_ = params.maskCount;
    rowOffset_ = params.rowOffset;
    period_ = params.period;
    format_ = params.format;
    maskerMemory_ = params.maskerMemory != 0 ? params.maskerMemory : FWGeneratedMaskDesc::kDefaultMaskerMemory;
    // A zero here is a divisor or a size further on.
    if (!Check(columns_ != 0 && rows_ != 0 && phasePeriod_ != 0 && maskCount_ != 0 && period_ != 0 &&
                   format_.type != 0 && format_.subSweeps != 0,
               "thats bad")) {
        return false;
    }
    if (!Check(record != nullptr, "doh -  NEDD nozzle rep struct invalid")) return false;
    // This is a view of the record's own array, not a copy, so that array has to stay alive until
    // Run returns.
    deadList_ = record->Nozzles();
    // The second word wins only when it carries the override bit. Otherwise the first word
    // applies, and a first word of 0 selects the default set of passes.
    if ((record->secondFlags & kNeddOverride) != 0) {
        flags_ = record->secondFlags;
    } else {
        flags_ = record->flags != 0 ? record->flags : replacerflag::kDefault;
    }
    rowShift_ = params.rowShift;
    deadRows_ = TryAllocateZeroed<std::uint16_t>(rows_);
    if (!Check(deadRows_ != nullptr, "new failed")) return false;
    for (std::uint16_t n : deadList_) {
        ZASSERT(n - 1 <= rows_, 0, "dead nozzle off end of mask?");
        const int row = DeadRowOf(n);
        // The range test keeps a nozzle number beyond the mask from writing outside deadRows_;
        // such a nozzle is left unmarked.
        if (row >= 0 && row < rows_) deadRows_[static_cast<std::size_t>(row)] = 1;
    }
    return true;
}

void CNozzleReplacer::Run(std::span<ReplacerMask> masks, const ReplacerParams& params,
                          const DeadNozzleTable* record) {
    if (!Setup(masks, params, record)) return;
    ZASSERT(rowShift_ == 0, 0, "doh, no row shifts in nozzle replacement cuz it will break transitional replacement");
    if (deadList_.empty() || flags_ == 0) return;
    // Widened to 64 bits before multiplying so that a large mask cannot wrap to a small product.
    ZASSERT(std::uint64_t{columns_} * rows_ * maskCount_ <= maskerMemory_, 0, "masks too big");

    const MaskShape shape{rows_, columns_};
    UnpackMask(masks[0].packed, shape, format_, mask1_);
    const bool second = maskCount_ > 1;
    if (second && masks.size() > 1) UnpackMask(masks[1].packed, shape, format_, mask2_);
    if (!Check(mask1_ != nullptr && (!second || mask2_ != nullptr), "didn't get a mask back?")) return;
    const int count = mask2_ != nullptr ? 2 : 1;
    if (count == 2) {
        ZASSERT(maskCount_ == 2, 0, "if there are two masks, then there should be two subsweeps");
    } else {
        ZASSERT(maskCount_ == 1, 0, "can't have subsweeps if there is only one mask");
    }
    // From here on this is the number of unpacked masks, 1 or 2, which bounds the loop in
    // FindUsedRows.
    maskCount_ = static_cast<std::uint16_t>(count);

    FindUsedRows();
    // May set period_ to 1, which switches the period pass off below, or lower firstUsed_, which
    // widens the range for the passes that follow.
    if (period_ > 1) CheckPeriod();
    // The passes run in sequence on the same bytes, so each works on what the earlier ones left: a
    // dead pixel already swapped to 0 is ignored by SwapRule.
    for (int i = 0; i < count && (flags_ & replacerflag::kSamePhase) != 0; ++i) ReplaceSamePhase(i);
    if (count == 2 && (flags_ & replacerflag::kSwapMasks) != 0) {
        SwapBetweenMasks(0);
        SwapBetweenMasks(1);
    }
    for (int i = 0; i < count && period_ > 1 && (flags_ & replacerflag::kPeriod) != 0; ++i) ReplaceByPeriod(i);
    for (int i = 0; i < count && (flags_ & replacerflag::kBoosting) != 0; ++i) {
        if (!Boost(i)) return;
    }
    for (int i = 0; i < count && (flags_ & replacerflag::kClearDeadRows) != 0; ++i) ClearDeadRows(i);

    // Both new masks are made before either descriptor changes.
    std::array<std::unique_ptr<std::uint8_t[]>, 2> packed;
    std::array<std::size_t, 2> sizes{};
    for (int i = 0; i < count; ++i) {
        const std::span<const std::uint8_t> data(Mask(i), std::size_t{rows_} * columns_);
        sizes[static_cast<std::size_t>(i)] = PackMask(data, shape, format_, packed[static_cast<std::size_t>(i)]);
        // A size of 0 means that packing was refused. Returning here keeps a pair of masks from
        // being half replaced.
        if (sizes[static_cast<std::size_t>(i)] == 0) return;
    }
    for (int i = 0; i < count; ++i) {
        masks[static_cast<std::size_t>(i)].repacked = std::move(packed[static_cast<std::size_t>(i)]);
        masks[static_cast<std::size_t>(i)].repackedSize = sizes[static_cast<std::size_t>(i)];
    }
}

// Finds the first and last row with a non-zero pixel over all masks, counting row r of mask i as r
// + i * rowOffset_. With an offset of 4, mask 0 using rows 4..9 and mask 1 using rows 0..7 give
// 4..11. An empty mask adds nothing, and both results stay -1 if no mask has a pixel.
void CNozzleReplacer::FindUsedRows() {
    firstUsed_ = lastUsed_ = -1;
    for (int i = 0; i < maskCount_; ++i) {
        auto rowUsed = [&](int row) {
            const std::uint8_t* bytes = Mask(i) + static_cast<std::size_t>(row) * columns_;
            return std::any_of(bytes, bytes + columns_, [](std::uint8_t v) { return v != 0; });
        };
        const int shift = i * rowOffset_;
        for (int r = 0; r < rows_; ++r) {
            if (!rowUsed(r)) continue;
            firstUsed_ = firstUsed_ < 0 ? r + shift : std::min(firstUsed_, r + shift);
            break;
        }
        for (int r = rows_ - 1; r >= 0; --r) {
            if (!rowUsed(r)) continue;
            lastUsed_ = std::max(lastUsed_, r + shift);
            break;
        }
    }
    ZASSERT(firstUsed_ >= rowOffset_, 0, "never found a valid first nozzle?");
    ZASSERT(lastUsed_ >= 0, 0, "never found a used nozzle?");
}

// Keeps the period only if the used rows divide into whole groups of P; otherwise period_ becomes
// 1. The row offset must be a multiple of P because ReplaceByPeriod uses the same group start for
// both masks.
void CNozzleReplacer::CheckPeriod() {
    const int P = period_, R = rows_;
    if (rowOffset_ % P != 0) {
        period_ = 1;
    } else if (lastUsed_ < R - 1) {
        // The used range must hold whole groups and end in the same phase as the mask's last row.
        // With 16 rows and P = 4, rows 4..11 pass, while 4..10 are only 7 rows and fail.
        if ((lastUsed_ - firstUsed_ + 1) % P != 0 || lastUsed_ % P != (R - 1) % P) period_ = 1;
    } else {
        // The used range reaches the mask's end, so the groups are aligned to finish at row R - 1,
        // and the first row is moved down until it starts a group. With R = 16 and P = 4 a first
        // row of 6 becomes 4, provided the row offset is not above 4.
        const int wanted = ((R - 1) % P + 1) % P;
        int first = firstUsed_;
        while (first >= 0 && first >= rowOffset_ && first % P != wanted) --first;
        if (first < 0 || first < rowOffset_) {
            period_ = 1;
        } else {
            firstUsed_ = first;
        }
    }
}

// For each firing pixel of a dead row, looks in the same column at the rows a multiple of
// phasePeriod_ away and swaps with the best live one.
void CNozzleReplacer::ReplaceSamePhase(int mask) {
    // Mask 2's rows sit R24 lower on the scale the used rows are counted on.
    const int shift = mask * rowOffset_;
    const int lo = std::max(firstUsed_ - shift, 0), hi = std::min(lastUsed_ - shift, rows_ - 1);
    const int B = phasePeriod_;
    int picks = 0;
    std::vector<int> candidates;
    for (std::uint16_t n : deadList_) {
        const int d = DeadRowOf(n);
        if (d < lo || d > hi) continue;
        // Steps up to the first row of this phase inside the range. With d = 13, B = 4 and lo = 6,
        // h goes 1, 5, 9, so the candidates are 9, 13, 17 and so on up to hi.
        int h = d % B;
        while (h < lo) h += B;
        for (int k = 0; k < columns_; ++k) {
            if (At(mask, d, k) == 0) continue;
            candidates.clear();
            for (int row = h; row <= hi; row += B) {
                // Rows past the limit are left out. If the dead row itself is among them, the
                // check below fails and its pixel stays where it is.
                if (candidates.size() == kMaxCandidates) {
                    ZASSERT(false, 0, "doh, too many passes");
                    break;
                }
                candidates.push_back(row);
            }
            auto value = [&](int row) { return Dead(row) ? -1 : int{At(mask, row, k)}; };
            if (!Check(std::find(candidates.begin(), candidates.end(), d) != candidates.end(),
                       "doh, never found the dead nozzle?")) {
                continue;
            }
            int target = -1;
            for (int row : candidates) {
                const int v = value(row);
                // A live pixel of 0 is preferred, since it can take the level without giving one
                // back; otherwise the highest level wins. Values 3, 5 give 5, and 3, 0, 5 give 0.
                // Dead rows count as -1, so the target stays negative when no candidate is live.
                if (target != 0 && (v > target || v == 0)) target = v;
            }
            if (target < 0) continue;
            const int matches = static_cast<int>(
                std::count_if(candidates.begin(), candidates.end(), [&](int row) { return value(row) == target; }));
            // Equal candidates take turns, so the extra load does not fall on one nozzle. With 2
            // matches and picks at 5, the second match is used. The counter runs on across columns
            // and dead rows.
            int wanted = picks % matches, pick = -1;
            for (int row : candidates) {
                if (value(row) == target && wanted-- == 0) {
                    pick = row;
                    break;
                }
            }
            ++picks;
            if (!Check(pick != d, "doh, that can't be right")) continue;
            SwapRule(At(mask, d, k), At(mask, pick, k));
        }
    }
}

// Swaps a dead row with the row of the other mask at the same position on the common scale. With
// an offset of 4, row 10 of mask 0 pairs with row 6 of mask 1, and the reverse. Needs both masks
// unpacked.
void CNozzleReplacer::SwapBetweenMasks(int mask) {
    const int other = 1 - mask;
    for (std::uint16_t n : deadList_) {
        const int b = DeadRowOf(n);
        if (b < 0 || b >= rows_) continue;
        const int common = b + mask * rowOffset_;
        if (common < firstUsed_ || common > lastUsed_) continue;
        const int p = mask == 0 ? b - rowOffset_ : b + rowOffset_;
        // A negative partner just means that the other mask does not reach this position, so it is
        // skipped without a report.
        if (!Check(p < rows_, "outside array") || p < 0 || Dead(p)) continue;
        for (int k = 0; k < columns_; ++k) SwapRule(At(mask, b, k), At(other, p, k));
    }
}

// Swaps a whole dead row with the next live row of its group of P, wrapping inside the group. With
// F = 4, P = 4 and b = 10 the group is 8..11, tried in the order 11, 8, 9. Relies on CheckPeriod
// for groups that end within the mask.
void CNozzleReplacer::ReplaceByPeriod(int mask) {
    const int P = period_, F = firstUsed_;
    for (std::uint16_t n : deadList_) {
        const int b = DeadRowOf(n);
        if (b < firstUsed_ || b > lastUsed_ || !Dead(b)) continue;
        const int start = F + P * ((b - F) / P);
        int partner = -1;
        for (int step = 1; step < P; ++step) {
            const int row = start + (b - start + step) % P;
            if (!Dead(row)) {
                partner = row;
                break;
            }
        }
        // Every row of the group is dead, so this row is left to the later passes.
        if (partner < 0) continue;
        if (!Check(partner >= 0 && partner < rows_, "target outside mask ")) continue;
        for (int k = 0; k < columns_; ++k) SwapRule(At(mask, b, k), At(mask, partner, k));
    }
}

bool CNozzleReplacer::Boost(int mask) {
    std::vector<int> rows;
    for (std::uint16_t n : deadList_) rows.push_back(DeadRowOf(n));
    // The used range is on the common scale and can pass the mask's last row by the row offset, or
    // be -1, so it is clamped to real rows.
    const BoostGrid<std::uint8_t> grid{Mask(mask), columns_, columns_, std::max(firstUsed_, 0),
                                       std::min(lastUsed_, rows_ - 1)};
    return BoostDeadRows(grid, rows, flags_, true);
}

// Has to be the last pass, because the others read the levels still held in dead rows. Whatever no
// pass could move is dropped here, in all dead rows and not just those in the used range.
void CNozzleReplacer::ClearDeadRows(int mask) {
    for (int row = 0; row < rows_; ++row) {
        if (Dead(row)) std::fill_n(Mask(mask) + static_cast<std::size_t>(row) * columns_, columns_, std::uint8_t{0});
    }
}
