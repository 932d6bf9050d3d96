// The kestrin masker's parameter record reader.  Records are written here
// from the record's field table (little-endian, stored order, variable parts
// inline), never from the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "kestrin/KestrinMaskerParameters.h"
#include "kestrin/KestrinMaskerTables.h"
#include "kestrin/MaskerRecord.h"
#include "support/AssertRecorder.h"

namespace {

// The view covers just the bytes given, so a cut buffer also ends the reader's data there. A
// refused record comes back as an empty optional.
std::optional<KestrinMaskerParameters> ReadBytes(const Bytes& bytes) { return KestrinMaskerParameters::Read(DbView(bytes)); }

}  // namespace

TEST(KestrinMaskerParameters, ReadsEveryFieldInStoredOrder) {
    RecordSpec spec;
    // Two screen rows use the first 16 bytes as bands 0 to 3. The 17th, 0x7F, lies past those
    // cells, so it must come back unchanged instead of being refused as a band.
    spec.screen = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2, 0x7F};  // odd length: a pad byte follows
    spec.screenRows = 2;
    Bytes bytes = spec.Write();
    const std::size_t size = bytes.size();
    bytes.insert(bytes.end(), 9, 0xAB);  // whatever follows the record is not read
    const auto p = ReadBytes(bytes);
    ASSERT_TRUE(p.has_value());
    // Size() has to count the pad byte and the inline lists but none of the nine bytes appended
    // after the record.
    EXPECT_EQ(p->Size(), size);
    EXPECT_EQ(p->sourcePasses, 4);
    // Distinct values such as 0x0202, 0x0303, 12, 24, 28, 34 and 45 make a read that slips by one
    // field show up as a wrong number.
    EXPECT_EQ(p->unused2, 0x0202);
    EXPECT_EQ(p->unused3, 0x0303);
    EXPECT_EQ(p->screen.size(), 17u);
    EXPECT_EQ(p->screen[16], 0x7F);
    EXPECT_EQ(p->verticalExpansion, 1);
    EXPECT_EQ(p->horizontalExpansion, 2);
    EXPECT_EQ(p->unused12, 12);
    EXPECT_EQ(p->expansionMask, (std::vector<std::uint32_t>{0, 1, 1, 0}));
    EXPECT_EQ(p->passCount, 4);
    EXPECT_EQ(p->maskHeight, 64);
    EXPECT_EQ(p->maskWidth, 32);
    EXPECT_EQ(p->sinePeriod, 24);
    EXPECT_EQ(p->overlapRowsPresent, 28);
    EXPECT_EQ(p->plainOverlapDither, 1);
    EXPECT_EQ(p->bitsPerLevel, 3);
    EXPECT_EQ(p->dropsPerPixel, (std::vector<std::uint16_t>{1, 2, 4}));
    EXPECT_EQ(p->fortified, 34);
    EXPECT_EQ(p->clampAfterFortification, 1);
    EXPECT_EQ(p->fortificationAmount, 150);
    EXPECT_EQ(p->penHeight, 100);
    EXPECT_EQ(p->deadNozzleTableIndex, 2);
    EXPECT_EQ(p->deadNozzles, (std::vector<std::uint16_t>{5, 9}));
    EXPECT_EQ(p->unused45, 45);
    EXPECT_EQ(p->subSweeps, 1);
    EXPECT_EQ(p->subSweepNumber, 1);
    EXPECT_EQ(p->splitPeriod, 2);
}

// The dead-nozzle list is in the record only when replacement is 1 and the
// count is not 0; the fields after it move with it.
TEST(KestrinMaskerParameters, DeadNozzleListOnlyWithReplacementOn) {
    // With replacement off the count of 3 is still read and kept, but no list follows it. Reading
    // 16 as the split period shows that the reader did not step over three absent entries.
    RecordSpec off;
    off.replacement = 0;
    off.deadCount = 3;
    off.splitPeriod = 16;
    const auto p = ReadBytes(off.Write());
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->deadNozzles.empty());
    EXPECT_EQ(p->deadNozzleCount, 3);
    EXPECT_EQ(p->splitPeriod, 16);

    // Here the zero count alone removes the list. The split period of 32 again checks that the
    // later fields are found in their places.
    RecordSpec none;
    none.deadCount = 0;
    none.splitPeriod = 32;
    const auto q = ReadBytes(none.Write());
    ASSERT_TRUE(q.has_value());
    EXPECT_TRUE(q->deadNozzles.empty());
    EXPECT_EQ(q->splitPeriod, 32);
}

// The level is the number of drop levels whose drops times 100 do not exceed the amount. The
// percentage is how far the amount has gone from that level towards the next, rounded down. For
// 150 with drops 1, 2 and 4, level 1 starts at 100 and level 2 at 200, which gives 50.
TEST(KestrinMaskerParameters, FortificationLevelAndPercentage) {
    struct Case {
        std::uint16_t amount;
        std::vector<std::uint16_t> drops;
        std::uint16_t level, percentage;
    };
    // For 399 the step runs from 200 to 400, so 199 / 200 gives 99. With the single level 3, 250
    // is still below 300 and gives level 0 and 83. Past the last level, the 6 for 65535 fits a
    // step that ends at 10000 drops: 65135 / 999600 is about 6.5 percent.
    const Case cases[] = {
        {150, {1, 2, 4}, 1, 50},  {0, {1, 2, 4}, 0, 0},   {99, {1, 2, 4}, 0, 99},  {100, {1, 2, 4}, 1, 0},
        {399, {1, 2, 4}, 2, 99},  {400, {1, 2, 4}, 3, 0}, {65535, {1, 2, 4}, 3, 6}, {250, {3}, 0, 83},
        {300, {3}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        RecordSpec spec;
        spec.fortification = c.amount;
        spec.drops = c.drops;
        const auto p = ReadBytes(spec.Write());
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->fortificationLevel, c.level);
        EXPECT_EQ(p->fortificationPercentage, c.percentage);
    }
}

// Values a later step divides by, shifts by or indexes with, out of range:
// the record is refused whole.
TEST(KestrinMaskerParameters, RefusesValuesOutsideTheirRanges) {
    // Each case edits a fresh default record and states whether the reader should still take it.
    // Where one edit would upset another rule, the case adjusts those fields too.
    struct Case {
        const char* name;
        std::function<void(RecordSpec&)> change;
        bool accepted;
    };
    // Several limits are tested from both sides. A 64-row mask from nozzle 37 ends at nozzle 37 +
    // 64 - 1 = 100, the pen's last, while nozzle 38 would need 101. Two bits per level allow 2 * 2
    // - 1 = 3 drop levels, so a fourth is refused. Dead nozzles count from 1 to the pen height, so
    // 100 is taken and 0 and 101 are not.
    const Case cases[] = {
        {"vertical expansion 3", [](RecordSpec& s) { s.mexp = 3; }, false},
        {"vertical expansion 512", [](RecordSpec& s) { s.mexp = 512; }, false},
        {"vertical expansion 256", [](RecordSpec& s) { s.mexp = 256; s.height = 256; s.penHeight = 300; }, true},
        {"horizontal expansion 0", [](RecordSpec& s) { s.nexp = 0; }, false},
        {"expansion-mask rows 0", [](RecordSpec& s) { s.expRows = 0; }, false},
        {"expansion-mask columns 6", [](RecordSpec& s) { s.expColumns = 6; }, false},
        {"expansion mask shorter than its sides", [](RecordSpec& s) { s.expansionMask = {0, 1, 1}; }, false},
        {"expansion entry past the expansions", [](RecordSpec& s) { s.expansionMask = {0, 1, 2, 0}; }, false},
        {"pass count 0", [](RecordSpec& s) { s.passes = 0; s.screen = {0}; }, false},
        {"screen rows 0", [](RecordSpec& s) { s.screenRows = 0; s.screen = {0, 1}; }, false},
        {"screen columns 0", [](RecordSpec& s) { s.screenColumns = 0; s.screen = {0, 1}; }, false},
        {"screen shorter than levels x cells", [](RecordSpec& s) { s.screen = std::vector<std::uint8_t>(15, 0); }, false},
        {"screen band past the passes", [](RecordSpec& s) { s.screen = std::vector<std::uint8_t>(16, 1); s.screen[7] = 4; }, false},
        {"negative screen band", [](RecordSpec& s) { s.screen = std::vector<std::uint8_t>(16, 1); s.screen[3] = 0xFF; }, false},
        {"screen bytes past the cells are not bands", [](RecordSpec& s) { s.screen = std::vector<std::uint8_t>(18, 1); s.screen[17] = 0x90; }, true},
        {"shifted overlap leaves one band fewer", [](RecordSpec& s) { s.shiftedOverlap = 1; }, true},
        {"shifted overlap with one pass", [](RecordSpec& s) { s.shiftedOverlap = 1; s.passes = 1; s.screen = {0}; }, false},
        {"shifted range without a sine divisor", [](RecordSpec& s) { s.range = 8; }, false},
        {"shifted range below the amplitude", [](RecordSpec& s) { s.range = 8; s.amplitude = 9; s.divisor = 4; }, false},
        {"sine period below one column", [](RecordSpec& s) { s.range = 8; s.amplitude = 2; s.divisor = 17; }, false},
        {"shifted boundary", [](RecordSpec& s) { s.range = 8; s.amplitude = 2; s.divisor = 16; }, true},
        {"first nozzle 0", [](RecordSpec& s) { s.firstNozzle = 0; }, false},
        {"pen too short for the mask", [](RecordSpec& s) { s.firstNozzle = 38; s.penHeight = 100; }, false},
        {"pen just tall enough", [](RecordSpec& s) { s.firstNozzle = 37; s.penHeight = 100; }, true},
        {"nine bits per level", [](RecordSpec& s) { s.bits = 9; }, false},
        {"no drop levels", [](RecordSpec& s) { s.drops = {}; }, false},
        {"more drop levels than the bits number", [](RecordSpec& s) { s.bits = 2; s.drops = {1, 2, 3, 4}; }, false},
        {"as many drop levels as the bits number", [](RecordSpec& s) { s.bits = 2; s.drops = {1, 2, 3}; }, true},
        {"last drop level at the upper bound", [](RecordSpec& s) { s.drops = {1, 10000}; }, false},
        {"no sub-sweeps", [](RecordSpec& s) { s.subSweeps = 0; s.subSweepNumber = 0; }, false},
        {"sub-sweep past the sub-sweeps", [](RecordSpec& s) { s.subSweeps = 2; s.subSweepNumber = 3; }, false},
        {"sub-sweep 0 of two", [](RecordSpec& s) { s.subSweeps = 2; s.subSweepNumber = 0; }, false},
        {"sub-sweep 0 without splitting", [](RecordSpec& s) { s.subSweepNumber = 0; }, true},
        {"splitting period 3", [](RecordSpec& s) { s.splitting = 3; }, false},
        {"split period 0", [](RecordSpec& s) { s.splitPeriod = 0; }, false},
        {"dead-nozzle table 10", [](RecordSpec& s) { s.tableIndex = 10; }, false},
        {"dead-nozzle table 10 with replacement off", [](RecordSpec& s) { s.tableIndex = 10; s.replacement = 0; }, true},
        {"dead nozzle 0", [](RecordSpec& s) { s.deadNozzles = {0, 9}; }, false},
        {"dead nozzle past the pen", [](RecordSpec& s) { s.deadNozzles = {5, 101}; }, false},
        {"dead nozzle at the pen's end", [](RecordSpec& s) { s.deadNozzles = {5, 100}; }, true},
    };
    AssertRecorder checks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSpec spec;
        c.change(spec);
        EXPECT_EQ(ReadBytes(spec.Write()).has_value(), c.accepted);
    }
    // Asked once after the loop, so a report from any one of the refused records satisfies it.
    EXPECT_TRUE(checks.Fired("ReconstructParms - record out of range"));
}

// Cut anywhere, or with a count that runs past its end, the record is refused
// without reading or allocating past it.
TEST(KestrinMaskerParameters, RefusesEveryShortRecord) {
    // Cuts the record at each length from 0 to one byte short of whole, so every field and list is
    // at some point the one that breaks off.
    const Bytes whole = RecordSpec{}.Write();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadBytes(cut).has_value()) << size;
    }
    RecordSpec huge;
    // The claimed screen length is far beyond the bytes present, so the count must be checked
    // against what remains before it is used.
    huge.screenLength = 0xFFFFFFFFu;
    EXPECT_FALSE(ReadBytes(huge.Write()).has_value());
    Bytes bigMask = RecordSpec{}.Write();
    // The expansion-mask count follows the 16-byte screen and eight values.
    const std::size_t countAt = 10 + 4 + 16 + 16;
    // This sets the top byte of the little-endian count, turning 4 into 0x40000004. At four bytes
    // an entry, a size kept in 32 bits would wrap to 16, just the size of the real mask, so the
    // bound check must not overflow.
    bigMask[countAt + 3] = 0x40;
    EXPECT_FALSE(ReadBytes(bigMask).has_value());
}

// Bounded fuzz: mutated and cut records never read outside their bytes (run
// under ASan), and a record that is taken holds what the masker relies on.
TEST(KestrinMaskerParameters, MutatedRecordsAreTakenOnlyWhenUsable) {
    // The fixed seed gives the same number sequence on each run; the time limit decides only how
    // far it is followed.
    std::mt19937 random(4106);
    std::vector<Bytes> seeds;
    // The two bits of `variant` give four seeds: the default record, one with a shifted boundary,
    // one with expansions and sub-sweeps, and one with both. Mutations can thus reach the optional
    // rules from records that already pass.
    for (int variant = 0; variant < 4; ++variant) {
        RecordSpec spec;
        if (variant & 1) {
            spec.range = 8;
            spec.amplitude = 2;
            spec.divisor = 4;
            spec.shiftedOverlap = 1;
        }
        if (variant & 2) {
            spec.mexp = 2;
            spec.nexp = 4;
            // Expansions of 2 by 4 allow entries 0 to 7, so 7 is the largest legal one.
            spec.expansionMask = {0, 7, 3, 5};
            spec.subSweeps = 2;
            spec.subSweepNumber = 2;
        }
        seeds.push_back(spec.Write());
        // A seed that was refused from the start would leave few mutants to be taken, so each is
        // checked first.
        ASSERT_TRUE(ReadBytes(seeds.back()).has_value()) << variant;
    }
    AssertRecorder quiet;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    int taken = 0, runs = 0;
    while (std::chrono::steady_clock::now() < deadline && runs < 200000) {
        ++runs;
        Bytes bytes = seeds[random() % seeds.size()];
        // One to four edits are applied in turn, each to the result of the one before.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0: bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random()); break;
                case 1: bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                // The new length is between 1 and the current one. The buffer never becomes empty,
                // which the remainders by bytes.size() in the other edits rely on.
                case 2: bytes.resize(random() % bytes.size() + 1); break;
                default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random() % bytes.size()), static_cast<std::uint8_t>(random())); break;
            }
        }
        const auto p = ReadBytes(bytes);
        // Refusal is a valid outcome for a mutant; the checks below apply only to records that
        // were taken.
        if (!p) continue;
        ++taken;
        ASSERT_LE(p->Size(), bytes.size());
        // A shifted overlap uses up one pass, so four passes leave three bands, numbered 0 to 2.
        const int bands = p->passCount - (p->shiftedOverlap == 1 ? 1 : 0);
        ASSERT_GE(bands, 1);
        const std::size_t cells = std::size_t{p->screenRows} * p->screenColumns * static_cast<std::size_t>(bands);
        ASSERT_GE(p->screen.size(), cells);
        // Only the cells that the rows, columns and bands address must hold band numbers; longer
        // screens may carry other bytes after them.
        for (std::size_t i = 0; i < cells; ++i) ASSERT_TRUE(p->screen[i] >= 0 && p->screen[i] < bands);
        const unsigned expansions = unsigned{p->verticalExpansion} * p->horizontalExpansion;
        ASSERT_GE(p->expansionMask.size(), std::size_t{p->expansionMaskRows} * p->expansionMaskColumns);
        // Unlike the screen, the expansion mask is checked over its full stored length, including
        // entries past rows times columns.
        for (std::uint32_t v : p->expansionMask) ASSERT_LT(v, expansions);
        ASSERT_GE(p->dropsPerPixel.size(), 1u);
        ASSERT_LE(p->dropsPerPixel.size(), (1u << p->bitsPerLevel) - 1);
        ASSERT_GE(p->firstNozzle, 1);
        for (std::uint16_t n : p->deadNozzles) ASSERT_TRUE(n >= 1 && n <= p->penHeight);
        // The level may equal the number of drop levels, as it does once the amount has reached
        // the last one.
        ASSERT_LE(p->fortificationLevel, p->dropsPerPixel.size());
        ASSERT_LE(p->fortificationPercentage, 100);
    }
    // Without a taken record none of the assertions in the loop would have run, so at least one is
    // required, along with a minimum number of runs.
    EXPECT_GT(taken, 0);
    EXPECT_GT(runs, 1000);
}

// The tables' fixed points: the sine period's shape and the random
// sequence's given start and range.
TEST(KestrinMaskerTables, SineAndRandomTables) {
    // The table holds one period in 128 entries, from 256 down to 0 and back. The two halves are
    // not mirror images, with 127 at entry 32 but 131 at 96, so exact values are pinned as well as
    // the direction.
    const auto& sine = kestrin_masker::SineTable();
    EXPECT_EQ(sine[0], 256);
    EXPECT_EQ(sine[32], 127);
    EXPECT_EQ(sine[62], 0);
    EXPECT_EQ(sine[96], 131);
    EXPECT_EQ(sine[127], 256);
    // The falling check ends at entry 62 and the rising one starts by comparing 66 with 65, so the
    // steps around the trough between them are not compared.
    for (std::size_t i = 1; i < 63; ++i) EXPECT_LE(sine[i], sine[i - 1]) << i;    // falls to the trough
    for (std::size_t i = 66; i < 128; ++i) EXPECT_GE(sine[i], sine[i - 1]) << i;  // and rises again
    const auto& random = kestrin_masker::RandomTable();
    const std::uint8_t start[] = {85, 70, 251, 201, 89, 218, 239, 227, 154, 229};
    EXPECT_TRUE(std::equal(std::begin(start), std::end(start), random.begin()));
    // The constant must equal the largest entry that occurs in the table, not merely bound it.
    EXPECT_EQ(*std::max_element(random.begin(), random.end()), kestrin_masker::kRandomLargest);
}
