// The nozzle replacer on hand-made stored masks, and its invariants over
// random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/boosting.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/normrepl.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Size of every mask in these tests. The helpers index cells as row x C + column and rely on it.
constexpr int R = 24, C = 4;

// One Shingler entry's masks, packed as the database holds them.
struct Entry {
    std::vector<Bytes> masks;
    // With an offset of 8, row r of the second mask lies at r + 8 on the common scale, so two
    // masks span rows 0 to 31. A phase period of 1046 is longer than that span, so no two rows
    // share a phase unless a test lowers it.
    ReplacerParams params{.phasePeriod = 1046, .maskCount = 2, .rowOffset = 8, .period = 2,
                          .format = {4, 2, 0}, .rowShift = 0, .maskerMemory = 0};
    // Nozzle numbers count from 1: nozzle n is row n - 1.
    std::vector<std::uint16_t> dead;
    std::uint16_t entryFlags = 0;
    std::uint16_t penFlags = 0;

    std::vector<Bytes> packed;
    std::vector<ReplacerMask> descriptors;
    CNozzleReplacer replacer;

    // Runs the replacer; answers the masks after it (unpacked from the new
    // packed masks, or the old ones where nothing was repacked).
    std::vector<Bytes> Run() {
        // Cleared so that an entry can be run again without leftovers from the previous run.
        packed.clear();
        descriptors.clear();
        for (const Bytes& mask : masks) {
            std::unique_ptr<std::uint8_t[]> buffer;
            const std::size_t size = PackMask(mask, {R, C}, params.format, buffer);
            packed.emplace_back(buffer.get(), buffer.get() + size);
        }
        for (const Bytes& p : packed) descriptors.push_back({.rows = R, .columns = C, .packed = p, .repacked = nullptr, .repackedSize = 0});
        const DeadNozzleTable record{.count = static_cast<std::uint16_t>(dead.size()), .flags = entryFlags,
                                     .secondFlags = penFlags, .list = dead.data()};
        replacer.Run(descriptors, params, &record);
        std::vector<Bytes> out;
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            const auto& d = descriptors[i];
            // No new packed mask means the replacer left this one as it was, so the input stands
            // in as the result and tests can compare both cases alike.
            if (d.repacked == nullptr) {
                out.push_back(masks[i]);
                continue;
            }
            std::unique_ptr<std::uint8_t[]> unpacked;
            UnpackMask({d.repacked.get(), d.repackedSize}, {R, C}, params.format, unpacked);
            out.emplace_back(unpacked.get(), unpacked.get() + R * C);
        }
        return out;
    }
};

// Rows before firstRow stay zero, which is how a test gives the first mask the blank rows that
// precede the second mask's start.
Bytes Filled(std::uint8_t value, int firstRow = 0) {
    Bytes mask(R * C, 0);
    std::fill(mask.begin() + firstRow * C, mask.end(), value);
    return mask;
}

void SetRow(Bytes& mask, int row, std::vector<std::uint8_t> values) {
    // Copies as many values as it is given, so callers must pass exactly C of them or the next row
    // is overwritten.
    std::copy(values.begin(), values.end(), mask.begin() + row * C);
}

std::vector<std::uint8_t> RowOf(const Bytes& mask, int row) {
    return {mask.begin() + row * C, mask.begin() + (row + 1) * C};
}

TEST(NozzleReplacer, NoDeadNozzlesLeavesTheDescriptorsAlone) {
    Entry entry;
    entry.masks = {Filled(1, 8), Filled(2)};
    // Replacement is switched on, so it is the empty dead list that leaves the descriptors
    // untouched.
    entry.entryFlags = 0xA;
    entry.Run();
    for (const auto& d : entry.descriptors) {
        EXPECT_EQ(d.repacked, nullptr);
        EXPECT_EQ(d.repackedSize, 0u);
    }
}

std::vector<ReplacerMask> OneMask(const Bytes& mask) {
    std::vector<ReplacerMask> masks(1);
    masks[0].rows = R;
    masks[0].columns = C;
    masks[0].packed = mask;
    return masks;
}

TEST(NozzleReplacer, FlagsWord) {
    struct Case {
        std::uint16_t entry, pen, expected;
    };
    // The pen's word is used only with bit 0x8000 and then replaces the entry's word entirely,
    // which is why 0x8000 alone gives no default 7. Without the bit 0x0100 is ignored.
    for (const Case c : {Case{0, 0, 7}, Case{0xA, 0, 0xA}, Case{0xA, 0x0100, 0xA}, Case{0xA, 0x8108, 0x8108},
                         Case{0, 0x8000, 0x8000}}) {
        const Bytes mask = Filled(1);
        auto masks = OneMask(mask);
        const DeadNozzleTable record{.count = 0, .flags = c.entry, .secondFlags = c.pen, .list = nullptr};
        CNozzleReplacer replacer;
        ASSERT_TRUE(replacer.Setup(masks, {.phasePeriod = 4, .maskCount = 1, .rowOffset = 0, .period = 2,
                                           .format = {4, 2, 0}, .rowShift = 0, .maskerMemory = 0},
                                   &record));
        EXPECT_EQ(replacer.Flags(), c.expected);
    }
}

TEST(NozzleReplacer, BadValuesAreRefused) {
    AssertRecorder checks;
    const Bytes mask = Filled(1);
    auto masks = OneMask(mask);
    const DeadNozzleTable record{};
    CNozzleReplacer replacer;
    // Each call breaks one argument. The recorder collects over the whole test, which works
    // because the three messages differ.
    EXPECT_FALSE(replacer.Setup(masks, {.phasePeriod = 0, .maskCount = 1, .rowOffset = 0, .period = 2,
                                        .format = {4, 2, 0}, .rowShift = 0, .maskerMemory = 0},
                                &record));
    EXPECT_TRUE(checks.Fired("thats bad"));
    const ReplacerParams fine{.phasePeriod = 4, .maskCount = 1, .rowOffset = 0, .period = 2, .format = {4, 2, 0},
                              .rowShift = 0, .maskerMemory = 0};
    EXPECT_FALSE(replacer.Setup(masks, fine, nullptr));
    EXPECT_TRUE(checks.Fired("doh -  NEDD nozzle rep struct invalid"));
    EXPECT_FALSE(replacer.Setup({}, fine, &record));
    EXPECT_TRUE(checks.Fired("mask1 can't be null"));
}

TEST(NozzleReplacer, PeriodCheck) {
    // A period survives only if it divides the row offset of 8: 2 and 4 do, while 3 and 5 fall
    // back to 1. That 3 divides the 24 rows does not help it.
    for (auto [period, kept] : {std::pair{2, 2}, std::pair{3, 1}, std::pair{4, 4}, std::pair{5, 1}}) {
        Entry entry;
        entry.masks = {Filled(1, 8), Filled(2)};
        entry.dead = {5};
        entry.entryFlags = 0x2;
        entry.params.period = static_cast<std::uint16_t>(period);
        entry.Run();
        EXPECT_EQ(entry.replacer.Period(), kept) << period;
        // The used range is on the common scale: the first mask begins printing at row 8, and the
        // last row of the second is 23 + 8 = 31.
        EXPECT_EQ(entry.replacer.FirstUsedRow(), 8);
        EXPECT_EQ(entry.replacer.LastUsedRow(), 31);
    }
}

TEST(NozzleReplacer, SwapBetweenMasks) {
    // Dead nozzle 12 is row 11: mask 1 row 11 pairs with mask 2 row 3, and
    // mask 2 row 11 (19 on the common scale) with mask 1 row 19.
    Entry entry;
    entry.masks = {Filled(1, 8), Filled(2)};
    SetRow(entry.masks[0], 11, {1, 2, 0, 2});
    SetRow(entry.masks[1], 3, {2, 1, 1, 0});
    SetRow(entry.masks[1], 11, {3, 1, 2, 0});
    SetRow(entry.masks[0], 19, {1, 0, 3, 2});
    entry.dead = {12};
    entry.entryFlags = 0x2;
    const auto out = entry.Run();
    // A drop on the dead row is exchanged when the partner is empty or holds a larger code. Column
    // 0 trades 1 for 2 and column 3 moves its 2 onto an empty pixel; column 1 keeps its 2 against
    // a 1, and column 2 has no drop to save.
    EXPECT_EQ(RowOf(out[0], 11), (std::vector<std::uint8_t>{2, 2, 0, 0}));
    EXPECT_EQ(RowOf(out[1], 3), (std::vector<std::uint8_t>{1, 1, 1, 2}));
    // The same rule for the other pair: column 1 moves its 1 onto an empty pixel, column 2 trades
    // 2 for 3, and columns 0 and 3 stay.
    EXPECT_EQ(RowOf(out[1], 11), (std::vector<std::uint8_t>{3, 0, 3, 0}));
    EXPECT_EQ(RowOf(out[0], 19), (std::vector<std::uint8_t>{1, 1, 2, 2}));
}

TEST(NozzleReplacer, SamePhaseTakesAZeroFirstThenRotates) {
    // One mask, phase period 4: dead nozzle 10 is row 9, its phase rows are
    // 1, 5, 9, 13, 17 and 21.
    Entry entry;
    entry.params = {.phasePeriod = 4, .maskCount = 1, .rowOffset = 0, .period = 2, .format = {4, 2, 0},
                    .rowShift = 0, .maskerMemory = 0};
    entry.masks = {Filled(1)};
    Bytes& m = entry.masks[0];
    SetRow(m, 1, {1, 3, 3, 3});
    SetRow(m, 5, {0, 3, 3, 3});
    SetRow(m, 9, {2, 2, 2, 2});
    SetRow(m, 13, {2, 1, 1, 1});
    SetRow(m, 17, {2, 3, 3, 3});
    SetRow(m, 21, {2, 2, 2, 2});
    entry.dead = {10};
    entry.entryFlags = 0x1;
    const auto out = entry.Run();
    // Column 0: a live candidate holds 0, so the drop moves there. Columns
    // 1-3: three live candidates hold the largest value 3; the picks take
    // them in turn from the second (the counter is already at 1).
    EXPECT_EQ(RowOf(out[0], 9), (std::vector<std::uint8_t>{0, 3, 3, 3}));
    EXPECT_EQ(RowOf(out[0], 5), (std::vector<std::uint8_t>{2, 2, 3, 3}));
    // Rows 1, 5 and 17 hold the 3s. The counter, taken modulo three, runs 1, 2, 0 over columns 1
    // to 3 and so picks row 5, row 17 and then row 1.
    EXPECT_EQ(RowOf(out[0], 17), (std::vector<std::uint8_t>{2, 3, 2, 3}));
    EXPECT_EQ(RowOf(out[0], 1), (std::vector<std::uint8_t>{1, 3, 3, 2}));
}

TEST(NozzleReplacer, BoostingFromTheFirstUsedRowMovesDown) {
    Entry entry;
    entry.params = {.phasePeriod = 4, .maskCount = 1, .rowOffset = 0, .period = 2, .format = {4, 2, 0},
                    .rowShift = 0, .maskerMemory = 0};
    entry.masks = {Filled(0)};
    SetRow(entry.masks[0], 4, {1, 2, 1, 2});
    // Row 20 stretches the used range down past the dead row, so row 5 is inside it. Rows 0 to 3
    // print nothing, which puts row 3 outside and leaves down as the only direction.
    SetRow(entry.masks[0], 20, {1, 1, 1, 1});
    entry.dead = {5};  // row 4, the first used row
    entry.entryFlags = 0x8;
    const auto out = entry.Run();
    EXPECT_EQ(RowOf(out[0], 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(RowOf(out[0], 5), (std::vector<std::uint8_t>{1, 2, 1, 2}));
    EXPECT_EQ(RowOf(out[0], 3), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// Per column (or over all columns), the values over both masks, as a
// multiset.
std::map<std::pair<int, int>, int> ColumnValues(const std::vector<Bytes>& masks, bool byColumn) {
    std::map<std::pair<int, int>, int> counts;
    for (const Bytes& mask : masks) {
        for (int r = 0; r < R; ++r) {
            // Without byColumn all cells share column key 0, so only the totals per value are
            // compared.
            for (int c = 0; c < C; ++c) ++counts[{byColumn ? c : 0, mask[static_cast<std::size_t>(r * C + c)]}];
        }
    }
    return counts;
}

TEST(NozzleReplacer, ExchangesKeepEachColumnsValuesAndClearingSilencesDeadRows) {
    // A fixed seed, and plain remainders in place of library distributions, give the same rounds
    // everywhere, so the round number in the trace is enough to repeat a failure.
    std::mt19937 random(11);
    const std::uint16_t flagSets[] = {0x1, 0x2, 0x4, 0x8, 0x7, 0xF, 0x4F, 0x8F, 0x10F, 0x20F, 0x3CF};
    for (int round = 0; round < 300; ++round) {
        Entry entry;
        const bool two = (round & 1) != 0;
        entry.params.maskCount = two ? 2 : 1;
        entry.params.phasePeriod = static_cast<std::uint16_t>(1 + random() % 9);
        entry.params.period = static_cast<std::uint16_t>(1 + random() % 4);
        entry.params.rowOffset = static_cast<std::uint16_t>(two ? 8 : 0);
        for (int i = 0; i < (two ? 2 : 1); ++i) {
            Bytes mask(R * C);
            // About a third of the pixels are empty and the rest hold codes 1 to 3, so there are
            // both empty targets and values to exchange.
            for (auto& v : mask) v = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : 1 + random() % 3);
            // The first mask is blank above the offset, as in the hand-made pairs.
            if (i == 0 && two) std::fill_n(mask.begin(), 8 * C, 0);
            entry.masks.push_back(mask);
        }
        // Dead nozzles anywhere, also beyond the mask and next to each other.
        const int deadCount = 1 + static_cast<int>(random() % 6);
        // Draws 0 to 35: 0 is no nozzle, 25 and above lie below the mask, and duplicates can
        // occur. Sorting afterwards keeps the duplicates.
        for (int i = 0; i < deadCount; ++i) entry.dead.push_back(static_cast<std::uint16_t>(random() % (R + 12)));
        std::sort(entry.dead.begin(), entry.dead.end());
        entry.entryFlags = flagSets[random() % std::size(flagSets)];
        SCOPED_TRACE(testing::Message() << "round " << round << " flags " << entry.entryFlags);
        AssertRecorder checks;
        // Boosting's diagonal options exchange with the previous column.
        const bool byColumn = (entry.entryFlags & replacerflag::kBoosting) == 0 ||
                              (entry.entryFlags & boostflag::kNoPreviousColumn) != 0;
        const auto before = ColumnValues(entry.masks, byColumn);
        const auto out = entry.Run();
        // Clearing removes drops, so the values are no longer preserved and only the silence of
        // the dead rows can be checked.
        if ((entry.entryFlags & replacerflag::kClearDeadRows) == 0) {
            EXPECT_EQ(ColumnValues(out, byColumn), before);
        } else {
            for (std::uint16_t n : entry.dead) {
                const int row = n - 1;
                // Nozzle 0 would be row -1, and numbers above 24 have no row in the mask.
                if (row < 0 || row >= R) continue;
                for (const Bytes& mask : out) {
                    for (int c = 0; c < C; ++c) EXPECT_EQ(mask[static_cast<std::size_t>(row * C + c)], 0);
                }
            }
        }
    }
}

}  // namespace
