// The kestrin masker's steps after the base mask: expansion to the printer's
// resolution, nozzle replacement, splitting over sub-sweeps, quantization to
// drop levels and black fortification.
#include <algorithm>
#include <bit>

#include "kestrin/KestrinMasker.h"
#include "kestrin/KestrinMaskerTables.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"

namespace {

// Rows of the expansion and quantization tables for the marks -10..-1.
constexpr int kMarkRows = 10;

bool PowerOfTwoUpTo256(std::uint32_t value) { return value != 0 && value <= 256 && std::has_single_bit(value); }

// Needs a non-zero argument: for 0 the count is 32, which is not a valid shift for a 32-bit value.
int Log2(std::uint32_t powerOfTwo) { return std::countr_zero(powerOfTwo); }

std::int8_t& At(CKestrinPrintMask& mask, std::uint32_t row, std::uint32_t column) {
    return mask.Row(row)[column];
}

// Sub-positions of every source value: row value + 10 holds, for each
// expansion-mask entry, the expanded value.  Level v's row spreads the
// values m x T + v over the entries by a rolling probe, so a cell whose
// entries are all different gets every sub-level of its pixel once.
std::vector<int> ExpansionTable(int levels, int count) {
    // The -1 means not placed yet; the probe below relies on it to find free entries.
    std::vector<int> table(static_cast<std::size_t>((levels + kMarkRows) * count), -1);
    auto entry = [&](int row, int position) -> int& {
        return table[static_cast<std::size_t>(row * count + position)];
    };
    for (int position = 0; position < count; ++position) {
        for (int row = 0; row < kMarkRows; ++row) entry(row, position) = KestrinMasker::kNotPrinted;
        // Partner marks become the values just after the real levels, and removed marks the group
        // after that. With 8 levels and 4 positions they are 32 to 35 and 36 to 39. The other
        // marks, unfilled among them, expand to kNotPrinted.
        entry(kMarkRows + KestrinMasker::kToPartner, position) = position + count * levels;
        entry(kMarkRows + KestrinMasker::kRemoved, position) = position + count * (levels + 1);
    }
    int probe = 0;
    // With 2 levels and 4 positions, level 0's row becomes 0, 4, 2, 6 and level 1's row 7, 1, 5,
    // 3. The probe runs on from one level to the next, so neighbouring values fall on different
    // positions.
    for (int m = 0; m < count; ++m) {
        for (int v = 0; v < levels; ++v) {
            bool placed = false;
            // Before round m a level's row has m of its count entries filled, so count tries are
            // enough to meet a free one.
            for (int tries = 0; tries < count && !placed; ++tries) {
                const int position = probe % count;
                probe = position + 1;
                if (entry(kMarkRows + v, position) == -1) {
                    entry(kMarkRows + v, position) = m * levels + v;
                    placed = true;
                }
            }
            if (!Check(placed, "doh, can't find valid expansion level")) return {};
        }
    }
    return table;
}

}  // namespace

// Builds a new mask in which a source pixel becomes a block of verticalExpansion x
// horizontalExpansion pixels. The expansion mask picks the column of the table and the source
// value its row. The powers of two are needed because positions are found with shifts and bit
// masks.
std::unique_ptr<CKestrinPrintMask> KestrinMasker::DoPixelExpansion(const CKestrinPrintMask& source) const {
    if (!Check(source.attributes[kExpanded] == 0, "DoPixelExpansion - already expanded") ||
        !Check(PowerOfTwoUpTo256(p_.verticalExpansion) && PowerOfTwoUpTo256(p_.horizontalExpansion) &&
                   PowerOfTwoUpTo256(p_.expansionMaskRows) && PowerOfTwoUpTo256(p_.expansionMaskColumns),
               "DoPixelExpansion: not a power of 2")) {
        return nullptr;
    }
    const std::uint32_t mexp = p_.verticalExpansion, nexp = p_.horizontalExpansion;
    const int count = Expansions();
    const int levels = static_cast<int>(source.levels);
    const std::uint32_t height = mexp * source.rows, width = nexp * source.columns;
    if (!Check(height <= p_.penHeight, "DoPixelExpansion - pen shorter than the mask")) return nullptr;
    // Allocated at pen height although fewer rows are filled, because quantization later moves the
    // rows down inside the same buffer. Under a shifted overlap the partner marks count as levels;
    // otherwise they lie above the level count.
    auto mask = std::make_unique<CKestrinPrintMask>(height, width, source.passes,
                                                    count * levels + (p_.shiftedOverlap == 1 ? count : 0),
                                                    mexp * source.advance, p_.penHeight, width);
    if (!mask->Valid()) {
        Check(false, "*pp_outPrintMask create failed ");
        return nullptr;
    }
    mask->CopyAttributes(source);
    mask->attributes[kExpanded] = 1;
    const auto table = ExpansionTable(levels, count);
    if (table.empty()) return nullptr;

    const int rowShift = Log2(mexp), columnShift = Log2(nexp);
    // The expansion mask restarts with each band, so the same place in two bands uses the same
    // entries. With a cycle of 32 and 4 expansion rows, row 37 reads entry row 37 % 32 & 3 = 1.
    // Without the restart, the sub-levels of a pixel spread over the bands could repeat or go
    // missing.
    const std::uint32_t cycle = mexp * source.advance;
    const std::uint32_t columnMask = p_.expansionMaskColumns - 1u;
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::int8_t* from = source.Row(r >> rowShift);
        const std::uint32_t* entries = &p_.expansionMask[((r % cycle) & (p_.expansionMaskRows - 1u)) *
                                                         std::size_t{p_.expansionMaskColumns}];
        std::int8_t* to = mask->Row(r);
        for (std::uint32_t c = 0; c < width; ++c) {
            const int value = from[c >> columnShift];
            // The table has rows for -10 up to levels - 1; any other value would index outside it.
            if (value < -kMarkRows || value >= levels) {
                Check(false, "PixelExpansion: sourceMaskVal out of range");
                return nullptr;
            }
            const std::uint32_t entry = entries[c & columnMask];
            to[c] = static_cast<std::int8_t>(static_cast<std::uint8_t>(
                table[static_cast<std::size_t>((value + kMarkRows) * count) + entry]));
        }
    }
    return mask;
}

// For each dead row it collects where every level of one pixel block sits across the bands, then
// trades places so that the dead row ends with the highest level it can get. High levels are the
// ones quantization turns into 0, so the loss on the dead row shrinks or disappears.
bool KestrinMasker::NozzleReplacement(CKestrinPrintMask& mask) const {
    if (!Check(!deadNozzles_.empty(), "NozzleReplacement - no dead nozzles?") ||
        !Check(p_.firingDivisions != 0, "NozzleReplacement: NumFiringDivisions = 0") ||
        !Check(PowerOfTwoUpTo256(p_.verticalExpansion), "NozzleReplacement: bits not a power of 2 ")) {
        return false;
    }
    const int mexp = p_.verticalExpansion, nexp = p_.horizontalExpansion;
    // Taking in one more group of values lets overlap marks trade places too. With 8 source levels
    // and 4 positions, a plain overlap goes from 32 to 36 and so reaches the partner marks; a
    // shifted one goes from 36 to 40 and reaches the removed marks.
    const int levels = static_cast<int>(mask.levels) +
                       (overlapped_ && p_.overlapRows != 0 ? Expansions() : 0);
    const int height = static_cast<int>(mask.rows), spacing = static_cast<int>(mask.advance);
    struct Position {
        int row = -1;
        std::uint32_t column = 0;
    };
    std::vector<Position> position(static_cast<std::size_t>(levels));
    std::vector<int> chain;

    for (std::uint16_t nozzle : deadNozzles_) {
        for (int s = 0; s < p_.subSweeps; ++s) {
            const int dead = DeadRow(nozzle, s);
            // DeadRow may point above or below the mask for some sub-sweeps; those have nothing to
            // replace.
            if (dead < 0 || dead >= height) continue;
            // The first round looks for substitutes only in bands a multiple of firingDivisions
            // apart, the second in all bands. With a single division both would search the same
            // rows, so one round is enough.
            const int rounds = p_.firingDivisions > 1 ? 2 : 1;
            for (int round = 0; round < rounds; ++round) {
                const int period = round == 0 ? p_.firingDivisions * spacing : spacing;
                // Finds the top row of the dead row's block within the cycle: for dead row 75,
                // period 32 and vertical expansion 2, 75 % 32 = 11 is rounded down to 10.
                const int start = dead % period / mexp * mexp;
                for (std::uint32_t c0 = 0; c0 + nexp <= mask.columns; c0 += static_cast<std::uint32_t>(nexp)) {
                    std::fill(position.begin(), position.end(), Position{});
                    for (int r0 = start; r0 < height; r0 += period) {
                        // Expansion gives kNotPrinted to a whole block at once, so its first pixel
                        // is enough to skip it.
                        if (At(mask, static_cast<std::uint32_t>(r0), c0) == kNotPrinted) continue;
                        for (int r = r0; r < r0 + mexp; ++r) {
                            for (std::uint32_t c = c0; c < c0 + static_cast<std::uint32_t>(nexp); ++c) {
                                const int v = At(mask, static_cast<std::uint32_t>(r), c);
                                // Each level remembers one place. Levels that are absent keep row
                                // -1 and take no part in the exchange.
                                if (v >= 0 && v < levels) position[static_cast<std::size_t>(v)] = {r, c};
                            }
                        }
                    }
                    // Each level on the dead row, lowest first, takes the place
                    // of the next higher present level and so on up; the highest
                    // present level lands on the dead row.
                    bool moved = false;
                    // With level 2 on the dead row and 5 and 9 elsewhere, 2 takes the place of 5,
                    // 5 that of 9, and 9 lands on the dead row. Levels that are also on the dead
                    // row are left out of the chain, since moving there would gain nothing.
                    for (int d = 0; d < levels; ++d) {
                        if (position[static_cast<std::size_t>(d)].row != dead) continue;
                        chain.assign(1, d);
                        for (int v = d + 1; v < levels; ++v) {
                            const int row = position[static_cast<std::size_t>(v)].row;
                            if (row >= 0 && row != dead) chain.push_back(v);
                        }
                        if (chain.size() < 2) continue;
                        const Position deadPlace = position[static_cast<std::size_t>(d)];
                        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
                            position[static_cast<std::size_t>(chain[i])] = position[static_cast<std::size_t>(chain[i + 1])];
                        }
                        position[static_cast<std::size_t>(chain.back())] = deadPlace;
                        moved = true;
                    }
                    if (!moved) continue;
                    // The exchange only permuted the collected places, so writing every present
                    // level back overwrites each place once and loses no value.
                    for (int v = 0; v < levels; ++v) {
                        const Position& at = position[static_cast<std::size_t>(v)];
                        if (at.row >= 0) At(mask, static_cast<std::uint32_t>(at.row), at.column) = static_cast<std::int8_t>(v);
                    }
                }
            }
        }
    }
    return true;
}

// Relabels the levels so that this mask prints its own share of the pixels. A pixel with
// multiplier 0 keeps its level; another moves up by whole multiples of the level count, and
// quantization turns it into 0 when the largest drop count does not exceed that level count.
bool KestrinMasker::DoMaskSplitting(CKestrinPrintMask& mask) const {
    const int subSweeps = p_.subSweeps;
    if (!Check(subSweeps > 1, "DoMaskSplitting - only 1 subsweep?") ||
        !Check(PowerOfTwoUpTo256(p_.verticalExpansion) && PowerOfTwoUpTo256(p_.subSweeps) &&
                   PowerOfTwoUpTo256(p_.splitPeriod),
               "DoMaskSplitting: not a power of 2") ||
        !Check(p_.subSweepNumber >= 1, "doh - SubSweepNumber")) {
        return false;
    }
    const int levels = static_cast<int>(mask.levels);
    // Levels at or above the largest drop count quantize to 0 as they are, so they need no
    // splitting.
    const int split = std::min<int>(levels, p_.dropsPerPixel.back());
    const int rowShift = Log2(p_.verticalExpansion), periodShift = Log2(p_.splitPeriod);
    const std::size_t side = static_cast<std::size_t>(subSweeps);
    std::vector<int> multiplier(side * side);
    auto rebuild = [&] {
        // Each row and each column of the square holds every multiplier once, so for a given pixel
        // count exactly one sub-sweep has 0 and prints it. With four sub-sweeps, row 1 reads 1, 2,
        // 3, 0.
        for (std::size_t t = 0; t < side; ++t) {
            for (std::size_t u = 0; u < side; ++u) multiplier[t * side + u] = static_cast<int>((t + u) & (side - 1));
        }
    };
    rebuild();
    std::vector<char> dead(side), moved(side * side);
    std::vector<int> counter(static_cast<std::size_t>(split));
    const std::size_t own = p_.subSweepNumber - 1u;
    for (std::uint32_t l = 0; l < mask.rows; ++l) {
        bool anyDead = false;
        // Tests all sub-sweeps, not just this mask's own, because a dead nozzle in another one can
        // hand its pixels to this mask.
        for (std::size_t s = 0; s < side; ++s) {
            dead[s] = 0;
            if (!replacement_) continue;
            for (std::uint16_t nozzle : deadNozzles_) {
                if (DeadRow(nozzle, static_cast<int>(s)) == static_cast<int>(l)) dead[s] = 1;
            }
            anyDead = anyDead || dead[s] != 0;
        }
        if (anyDead) {
            // A dead sub-sweep takes the largest multiplier of each column,
            // so the pixels it would print go to a live one.  An entry moved
            // in this row is not moved again.
            std::fill(moved.begin(), moved.end(), 0);
            for (std::size_t t = 0; t < side; ++t) {
                if (dead[t] == 0) continue;
                for (std::size_t u = 0; u < side; ++u) {
                    // With two sub-sweeps and the first dead, column 0 holds 0 and 1 and is
                    // swapped, so the live one gets the 0. Column 1 already has the 1 on the dead
                    // side and stays as it is.
                    std::size_t largest = t;
                    for (std::size_t s = 0; s < side; ++s) {
                        if (dead[s] != 0 || moved[s * side + u] != 0) continue;
                        if (multiplier[s * side + u] > multiplier[largest * side + u]) largest = s;
                    }
                    if (largest == t) continue;
                    std::swap(multiplier[t * side + u], multiplier[largest * side + u]);
                    moved[t * side + u] = moved[largest * side + u] = 1;
                }
            }
        }
        // The start moves on by one for each source row, which staggers the choice from row to
        // row. A counter per level shares out each level on its own, however the levels are mixed
        // along the row.
        std::fill(counter.begin(), counter.end(), static_cast<int>(l >> rowShift));
        std::int8_t* row = mask.Row(l);
        for (std::uint32_t c = 0; c < mask.columns; ++c) {
            const int v = row[c];
            if (v < 0 || v >= split) continue;
            const int n = ++counter[static_cast<std::size_t>(v)];
            // Dividing the count by the split period lets that many pixels in a run use the same
            // column; the bit mask wraps it around the square.
            const int m = multiplier[own * side + (static_cast<std::size_t>(n >> periodShift) & (side - 1))];
            // With 32 levels, level 3 stays 3 for multiplier 0 and becomes 35 for multiplier 1.
            // WithinLimits has made sure the largest product still fits a signed byte.
            row[c] = static_cast<std::int8_t>(m * levels + v);
        }
        // The swaps hold for this row alone; without the rebuild they would carry over into rows
        // with no dead nozzle.
        if (anyDead) rebuild();
    }
    mask.levels *= static_cast<std::uint32_t>(subSweeps);
    return true;
}

// Replaces mask levels with drop levels through a table and moves the rows to their place inside
// the pen. Later steps depend on the new meaning of the values, 0 for no drop and 1 upwards for
// drop levels.
bool KestrinMasker::DoLevelQuantization(CKestrinPrintMask& mask) {
    const auto& drops = p_.dropsPerPixel;
    // The counts must rise strictly: the table below is filled by unsigned differences, and a
    // falling pair would wrap to a huge number.
    for (std::size_t i = 1; i < drops.size(); ++i) {
        if (!Check(drops[i] > drops[i - 1], "DoLevelQuantization - levels not sorted")) return false;
    }
    if (!Check(mask.levels >= drops.back(), "not enough mask levels for drops requested")) return false;
    mask.attributes[kQuantized] = 1;
    // Entries from 10 on give mask level v its drop level: drop level i
    // covers drops[i-1] - drops[i-2] mask levels.
    std::vector<std::int8_t> table(mask.levels + static_cast<std::size_t>(Expansions()) * 4 + kMarkRows, 0);
    std::size_t at = kMarkRows;
    // With drops 1, 3 and 6, mask level 0 gives drop level 1, levels 1 and 2 give 2, levels 3 to 5
    // give 3, and higher ones stay 0.
    for (std::size_t i = 0; i < drops.size(); ++i) {
        const std::size_t copies = drops[i] - (i == 0 ? 0u : drops[i - 1]);
        std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(at), copies, static_cast<std::int8_t>(i + 1));
        at += copies;
    }
    const std::uint32_t shift = p_.firstNozzle - 1u;
    if (!Check(mask.rows + shift <= mask.allocatedRows, "doh - Finishing.PenHeight too small")) return false;
    // Runs from the last row up because source and target share one buffer; going down, a shifted
    // row would overwrite rows not yet read.
    for (std::uint32_t j = mask.rows; j-- > 0;) {
        const std::int8_t* from = mask.Row(j);
        std::int8_t* to = mask.Row(j + shift);
        for (std::uint32_t c = 0; c < mask.columns; ++c) {
            const int index = from[c] + kMarkRows;
            if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return Check(false, "iLevel out of bounds");
            to[c] = table[static_cast<std::size_t>(index)];
        }
    }
    // The rows above the moved mask may still hold old mask levels, which would be taken for drop
    // levels. Both loops clear the part of the pen outside the mask.
    for (std::uint32_t r = 0; r < shift; ++r) std::fill_n(mask.Row(r), mask.columns, 0);
    for (std::uint32_t r = mask.rows + shift; r < mask.allocatedRows; ++r) std::fill_n(mask.Row(r), mask.columns, 0);
    dropLevels_ = static_cast<int>(drops.size());
    mask.levels = static_cast<std::uint32_t>(dropLevels_);
    mask.rows = mask.allocatedRows;
    // Drop levels start at 1, so a record value of 0 now selects drop level 1.
    p_.fortificationLevel = static_cast<std::uint16_t>(p_.fortificationLevel + 1);
    return true;
}

// Makes room for a new level just above the chosen one: higher pixels move up by one, and a share
// of the chosen level's pixels joins the new one. With level 2, a 3 becomes 4, while a 2 becomes 3
// or stays 2.
bool KestrinMasker::DoKFortification(CKestrinPrintMask& mask) {
    if (!Check(mask.attributes[kQuantized] != 0, "doh - KFort - PrintMask should be Quantized") ||
        !Check(PowerOfTwoUpTo256(p_.horizontalExpansion), "DoKFortification: not a power of 2")) {
        return false;
    }
    mask.attributes[kFortified] = 1;
    p_.fortified = 1;
    const int level = p_.fortificationLevel, percentage = p_.fortificationPercentage;
    const auto& random = kestrin_masker::RandomTable();
    const int bit = Log2(p_.horizontalExpansion);
    int sum = 0;
    for (std::uint32_t c = 0; c < mask.columns; ++c) {
        // The rate is the share out of 100 that is raised, so a higher percentage raises fewer
        // pixels. At 80 percent it lies between 16 and 23, varying by column.
        const int rate = 103 - percentage - (random[c & 255] & 7);
        // The direction changes after each group of horizontalExpansion columns; with 2, columns 0
        // and 1 run upwards and 2 and 3 downwards.
        const bool upwards = ((c >> bit) & 1u) == 0;
        for (std::uint32_t n = 0; n < mask.rows; ++n) {
            std::int8_t& pixel = At(mask, upwards ? mask.rows - 1 - n : n, c);
            if (pixel < level) continue;
            pixel = static_cast<std::int8_t>(pixel + 1);
            // Pixels that were above the chosen level keep their raise; just those that started on
            // it go on to the share-out.
            if (pixel != level + 1) continue;
            // The remainder carries on into the next pixel and the next column, so the raised
            // share holds over the whole mask rather than per column.
            sum += rate;
            if (sum >= 100) {
                sum -= 100;
            } else {
                pixel = static_cast<std::int8_t>(level);
            }
        }
    }
    mask.levels += 1;
    dropLevels_ += 1;
    return true;
}

// Removes the pixels that fortification raised, together with those already above the chosen
// level, so about the given percentage of that level's pixels is left. It must run after
// DoKFortification, and the negative mark it writes is packed as 0 by Generate.
void KestrinMasker::ClampKFortifiedLevels(CKestrinPrintMask& mask) {
    const int level = p_.fortificationLevel;
    for (std::uint32_t r = 0; r < mask.rows; ++r) {
        std::int8_t* row = mask.Row(r);
        for (std::uint32_t c = 0; c < mask.columns; ++c) {
            if (row[c] > level) row[c] = kNotPrinted;
        }
    }
    mask.levels = static_cast<std::uint32_t>(level + 1);
    dropLevels_ = level + 1;
}
