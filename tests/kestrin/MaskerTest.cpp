// The kestrin firmware masker.  Masks are read back by checkers written from
// what a mask must do on paper (every level of every cell printed once, drop
// counts kept by quantization), not from the masker's code; numeric cases come
// from hand-worked figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "kestrin/KestrinMasker.h"
#include "kestrin/KestrinMaskerTables.h"
#include "kestrin/MaskerRecord.h"
#include "support/AssertRecorder.h"

namespace {

constexpr std::int8_t k250 = -6, k251 = -5, k253 = -3, k254 = -2;

// The figures that shape a mask, in base-mask rows and columns.
struct Shape {
    const char* name = "";
    int passes = 4;        // pass count of the record
    int spacing = 8;       // rows per pass band
    int overlapRows = 0;
    int range = 0;         // shifted range
    int amplitude = 0;
    int divisor = 1;       // sine periods across the width
    int shiftedOverlap = 0;
    int plainDither = 1;
    int splitting = 1;     // splitting period of the overlap zone
    int mexp = 1, nexp = 1;
    int width = 16;
    int firstNozzle = 1;
    int extraRows = 0;     // pen rows below the pattern
    std::vector<std::uint16_t> drops = {1, 2};

    int Bands() const { return passes - (shiftedOverlap == 1 ? 1 : 0); }
    int BaseHeight() const { return passes * spacing + overlapRows + range; }
    int PenHeight() const { return BaseHeight() * mexp + firstNozzle - 1 + extraRows; }

    RecordSpec Record() const {
        RecordSpec r;
        r.sourcePasses = static_cast<std::uint16_t>(Bands());
        r.screenRows = 3;
        r.screenColumns = 5;
        r.screen.clear();
        // Level k of cell (i, j) goes to band (k + 2i + j) mod bands: every
        // cell spreads its levels over all the bands.
        for (int k = 0; k < Bands(); ++k)
            for (int i = 0; i < r.screenRows; ++i)
                for (int j = 0; j < r.screenColumns; ++j)
                    r.screen.push_back(static_cast<std::uint8_t>((k + 2 * i + j) % Bands()));
        r.mexp = static_cast<std::uint16_t>(mexp);
        r.nexp = static_cast<std::uint16_t>(nexp);
        r.expRows = static_cast<std::uint16_t>(mexp);
        r.expColumns = static_cast<std::uint16_t>(nexp);
        // A scrambled permutation of the sub-positions in every cell.
        const int count = mexp * nexp;
        r.expansionMask.clear();
        for (int e = 0; e < count; ++e) r.expansionMask.push_back(static_cast<std::uint32_t>((e * 5 + 3) % count));
        if (count % 5 == 0) for (int e = 0; e < count; ++e) r.expansionMask[static_cast<std::size_t>(e)] = static_cast<std::uint32_t>(count - 1 - e);
        r.passes = static_cast<std::uint16_t>(passes);
        r.height = static_cast<std::uint16_t>(BaseHeight() * mexp);
        r.width = static_cast<std::uint16_t>(width * nexp);
        r.range = static_cast<std::uint16_t>(range * mexp);
        r.amplitude = static_cast<std::uint16_t>(amplitude * mexp);
        r.divisor = static_cast<std::uint16_t>(divisor);
        r.shiftedOverlap = static_cast<std::uint16_t>(shiftedOverlap);
        r.plainDither = static_cast<std::uint16_t>(plainDither);
        r.overlapRows = static_cast<std::uint16_t>(overlapRows * mexp);
        r.splitting = static_cast<std::uint16_t>(splitting);
        r.bits = 3;
        r.drops = drops;
        r.fortification = 0;
        r.penHeight = static_cast<std::uint16_t>(PenHeight());
        r.firstNozzle = static_cast<std::uint16_t>(firstNozzle);
        r.replacement = 0;
        r.deadCount = 0;
        r.deadNozzles.clear();
        r.subSweeps = 1;
        r.subSweepNumber = 1;
        return r;
    }
};

std::unique_ptr<KestrinMasker> MakeMasker(const RecordSpec& record, NeddTables tables = {}) {
    const Bytes bytes = record.Write();
    const auto parameters = KestrinMaskerParameters::Read(DbView(bytes));
    if (!parameters) return nullptr;
    auto masker = std::make_unique<KestrinMasker>();
    if (!masker->ReconstructParms(*parameters, tables)) return nullptr;
    return masker;
}

// The bands filled by the screen, before the boundary and the zone.
std::unique_ptr<CKestrinPrintMask> Filled(KestrinMasker& masker) {
    std::unique_ptr<CKestrinPrintMask> mask;
    if (!masker.AdjustInputsGetMaskStruct(mask) || !masker.DoPlainFill(*mask)) return nullptr;
    return mask;
}

// The steps of the base mask, as FWGenerateMask runs them.
std::unique_ptr<CKestrinPrintMask> BaseMask(KestrinMasker& masker) {
    auto mask = Filled(masker);
    if (mask == nullptr) return nullptr;
    if (masker.ShiftedActive() && !masker.ShiftedBoundary(*mask)) return nullptr;
    if (masker.OverlapActive() && !masker.DoOverlappedZone(*mask)) return nullptr;
    return mask;
}

// The base mask expanded to the printer's resolution.
std::unique_ptr<CKestrinPrintMask> Expanded(KestrinMasker& masker) {
    const auto base = BaseMask(masker);
    return base != nullptr ? masker.DoPixelExpansion(*base) : nullptr;
}

std::int8_t Pixel(const CKestrinPrintMask& mask, std::uint32_t r, std::uint32_t c) { return mask.Row(r)[c]; }

// A base mask prints every level of every cell exactly once: along each
// column, the rows of one phase (row mod spacing) are the passes that lay one
// paper row, and among them each level appears once.  Everything else is a
// pixel given to its partner (251), taken out of a double print (250), or a
// pixel the shifted boundary left empty: shifted range of them in every
// column, the s(c) at its top that moved down and the rest at its bottom.
// The mask is as high as the record said.
std::string BaseMaskFault(const CKestrinPrintMask& mask, const Shape& shape) {
    if (static_cast<int>(mask.rows) != shape.BaseHeight()) return "height " + std::to_string(mask.rows);
    if (static_cast<int>(mask.passes) != shape.passes) return "passes " + std::to_string(mask.passes);
    const int levels = shape.Bands();
    for (std::uint32_t c = 0; c < mask.columns; ++c) {
        const int rows = static_cast<int>(mask.rows);
        int top = 0, bottom = 0;
        while (top < rows && Pixel(mask, static_cast<std::uint32_t>(top), c) == k254) ++top;
        while (bottom < rows - top && Pixel(mask, static_cast<std::uint32_t>(rows - 1 - bottom), c) == k254) ++bottom;
        if (top + bottom != shape.range) {
            return "column " + std::to_string(c) + " leaves " + std::to_string(top) + "+" + std::to_string(bottom) +
                   " rows empty";
        }
        for (int phase = 0; phase < shape.spacing; ++phase) {
            std::vector<int> seen(static_cast<std::size_t>(levels));
            for (int r = phase; r < static_cast<int>(mask.rows); r += shape.spacing) {
                const int v = Pixel(mask, static_cast<std::uint32_t>(r), c);
                if (v >= 0 && v < levels) {
                    ++seen[static_cast<std::size_t>(v)];
                } else if (!(v == k251 || v == k250 || (v == k254 && (r < top || r >= rows - bottom)))) {
                    return "pixel " + std::to_string(r) + "," + std::to_string(c) + " holds " + std::to_string(v);
                }
            }
            for (int v = 0; v < levels; ++v) {
                if (seen[static_cast<std::size_t>(v)] != 1) {
                    return "column " + std::to_string(c) + " phase " + std::to_string(phase) + " level " +
                           std::to_string(v) + " seen " + std::to_string(seen[static_cast<std::size_t>(v)]);
                }
            }
        }
    }
    return "";
}

// A finished mask, read as drops on paper: a pixel of drop level q gets a drop
// from every position of value 1..q.  Over one cell at the printer's
// resolution (Mexp rows of one phase, Nexp columns) and all the passes, drop
// level q must get drops[q-1] drops; rows outside the pattern never fire.
std::string DropFault(const CKestrinPrintMask& mask, const Shape& shape, std::span<const CKestrinPrintMask* const> others = {}) {
    const int spacing = shape.spacing * shape.mexp;
    const int top = shape.firstNozzle - 1, height = shape.BaseHeight() * shape.mexp;
    if (static_cast<int>(mask.rows) != shape.PenHeight()) return "rows " + std::to_string(mask.rows);
    auto value = [&](const CKestrinPrintMask& m, int r, int c) {
        return static_cast<int>(Pixel(m, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)));
    };
    for (int r = 0; r < static_cast<int>(mask.rows); ++r) {
        if (r >= top && r < top + height) continue;
        for (int c = 0; c < static_cast<int>(mask.columns); ++c) {
            if (value(mask, r, c) != 0) return "row " + std::to_string(r) + " outside the pattern fires";
        }
    }
    for (int block = 0; block < shape.spacing; ++block) {
        for (int c0 = 0; c0 < static_cast<int>(mask.columns); c0 += shape.nexp) {
            for (std::size_t q = 1; q <= shape.drops.size(); ++q) {
                int drops = 0;
                for (int r = top; r < top + height; ++r) {
                    if ((r - top) % spacing / shape.mexp != block) continue;
                    for (int c = c0; c < c0 + shape.nexp; ++c) {
                        int v = value(mask, r, c);
                        drops += v >= 1 && v <= static_cast<int>(q);
                        for (const CKestrinPrintMask* other : others) {
                            v = value(*other, r, c);
                            drops += v >= 1 && v <= static_cast<int>(q);
                        }
                    }
                }
                if (drops != shape.drops[q - 1]) {
                    return "cell " + std::to_string(block) + "," + std::to_string(c0) + " level " + std::to_string(q) +
                           " gets " + std::to_string(drops) + " drops";
                }
            }
        }
    }
    return "";
}

std::vector<std::int8_t> Bytes8(const CKestrinPrintMask& mask) {
    return {mask.Data(), mask.Data() + mask.AllocatedBytes()};
}

std::vector<Shape> BaseShapes() {
    return {
        {.name = "plain four passes"},
        {.name = "one pass", .passes = 1, .spacing = 6, .drops = {1}},
        {.name = "shifted boundary", .range = 3, .amplitude = 2, .divisor = 2},
        {.name = "shifted boundary, full amplitude", .range = 4, .amplitude = 4, .divisor = 1},
        {.name = "plain overlap, fixed rate", .overlapRows = 3, .plainDither = 0},
        {.name = "plain overlap, dithered", .overlapRows = 3, .plainDither = 1},
        {.name = "overlap and shift", .overlapRows = 2, .range = 3, .amplitude = 1, .divisor = 2, .plainDither = 0},
        {.name = "overlap in groups of four", .overlapRows = 3, .splitting = 4},
        {.name = "shifted overlap", .range = 3, .amplitude = 2, .divisor = 2, .shiftedOverlap = 1},
        {.name = "shifted overlap with overlap rows", .overlapRows = 2, .range = 3, .amplitude = 2, .divisor = 2,
         .shiftedOverlap = 1},
        {.name = "shifted overlap without a boundary", .overlapRows = 2, .shiftedOverlap = 1},
        {.name = "three passes, shifted overlap", .passes = 3, .spacing = 6, .overlapRows = 1, .range = 2,
         .amplitude = 1, .divisor = 1, .shiftedOverlap = 1},
        {.name = "two passes, shifted overlap as deep as the band", .passes = 2, .spacing = 6, .range = 2,
         .amplitude = 1, .divisor = 1, .shiftedOverlap = 1, .drops = {1}},
        {.name = "expanded, overlap and shift", .overlapRows = 2, .range = 3, .amplitude = 2, .divisor = 2,
         .mexp = 2, .nexp = 2, .drops = {2, 5, 8}},
        {.name = "wide, odd screen", .spacing = 5, .overlapRows = 2, .range = 2, .amplitude = 1, .divisor = 3,
         .width = 37},
    };
}

}  // namespace

TEST(KestrinMasker, BaseMaskPrintsEveryLevelOnce) {
    for (const Shape& shape : BaseShapes()) {
        SCOPED_TRACE(shape.name);
        AssertRecorder checks;
        auto masker = MakeMasker(shape.Record());
        ASSERT_NE(masker, nullptr);
        const auto mask = BaseMask(*masker);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(BaseMaskFault(*mask, shape), "");
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

// Derived values of the normalisation for the four overlap and shift
// combinations, worked by hand from the record figures (Mexp 2: the record
// holds twice the rows).
TEST(KestrinMasker, AdjustInputsDerivedValues) {
    struct Case {
        Shape shape;
        int spacing, zone, passes, height, allocRows, allocColumns, sinePeriod, amplitude;
        bool shifted, overlapped, dither;
    };
    // Without a shifted range the sine period is 1 and the amplitude 0,
    // whatever the record holds.
    const Case cases[] = {
        {{.name = "neither", .amplitude = 2, .mexp = 2}, 8, 0, 4, 32, 32, 16, 1, 0, false, false, false},
        {{.name = "shift only", .range = 3, .amplitude = 1, .divisor = 4, .mexp = 2}, 8, 0, 4, 32, 35, 16, 4, 1, true,
         false, false},
        {{.name = "overlap rows, fixed", .overlapRows = 3, .plainDither = 0, .mexp = 2}, 8, 3, 4, 32, 35, 16, 1, 0,
         false, true, false},
        {{.name = "shifted overlap", .overlapRows = 2, .range = 3, .amplitude = 1, .shiftedOverlap = 1, .mexp = 2}, 8, 10,
         3, 24, 37, 16, 16, 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        auto masker = MakeMasker(c.shape.Record());
        ASSERT_NE(masker, nullptr);
        std::unique_ptr<CKestrinPrintMask> mask;
        ASSERT_TRUE(masker->AdjustInputsGetMaskStruct(mask));
        EXPECT_EQ(masker->Parameters().partnerSpacing, c.spacing);
        EXPECT_EQ(masker->OverlapZoneHeight(), c.zone);
        EXPECT_EQ(masker->ShiftedActive(), c.shifted);
        EXPECT_EQ(masker->OverlapActive(), c.overlapped);
        EXPECT_EQ(masker->DitherActive(), c.dither);
        EXPECT_EQ(masker->Parameters().sinePeriod, c.sinePeriod);
        EXPECT_EQ(masker->Parameters().sineAmplitude, c.amplitude);
        EXPECT_EQ(mask->passes, static_cast<std::uint32_t>(c.passes));
        EXPECT_EQ(mask->levels, static_cast<std::uint32_t>(c.passes));
        EXPECT_EQ(mask->advance, static_cast<std::uint32_t>(c.spacing));
        EXPECT_EQ(mask->rows, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(mask->allocatedRows, static_cast<std::uint32_t>(c.allocRows));
        EXPECT_EQ(mask->allocatedColumns, static_cast<std::uint32_t>(c.allocColumns));
        EXPECT_EQ(mask->columns, 16u);
    }
}

// Four passes of 16 rows, no overlap: the screen's level k of cell (i, j)
// lands in band p at row p x 16 + i, and nothing is written twice.
TEST(KestrinMasker, PlainFillPlacesEveryLevelByTheScreen) {
    Shape shape{.spacing = 16};
    const RecordSpec record = shape.Record();
    auto masker = MakeMasker(record);
    ASSERT_NE(masker, nullptr);
    auto mask = Filled(*masker);
    ASSERT_NE(mask, nullptr);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 4; ++k) {
                const int band = record.screen[static_cast<std::size_t>(k * 15 + (i % 3) * 5 + j % 5)];
                ASSERT_EQ(Pixel(*mask, static_cast<std::uint32_t>(band * 16 + i), static_cast<std::uint32_t>(j)), k);
            }
        }
    }
    EXPECT_EQ(BaseMaskFault(*mask, shape), "");

    // A screen that sends two levels of a cell to one band would leave a hole.
    RecordSpec twice = record;
    twice.screen[15] = twice.screen[0];
    AssertRecorder checks;
    auto bad = MakeMasker(twice);
    ASSERT_NE(bad, nullptr);
    ASSERT_TRUE(bad->AdjustInputsGetMaskStruct(mask));
    EXPECT_FALSE(bad->DoPlainFill(*mask));
    EXPECT_TRUE(checks.Fired("filling in the same place twice"));
}

// s(c) = random[c] mod (range - amplitude + 1) + (sine[idx] x amplitude) >> 8
// with idx = ((c mod P) x 128 + P/2) / P, worked by hand for range 8,
// amplitude 2, period 4; and a period of 256 whose last column rounds onto
// the table's end wraps to its start (entry 0, 256) instead of reading past it.
TEST(KestrinMasker, BoundaryShiftNumericCases) {
    Shape shape{.spacing = 16, .range = 8, .amplitude = 2, .divisor = 4};  // width 16: period 4
    auto masker = MakeMasker(shape.Record());
    ASSERT_NE(masker, nullptr);
    std::unique_ptr<CKestrinPrintMask> mask;
    ASSERT_TRUE(masker->AdjustInputsGetMaskStruct(mask));
    EXPECT_EQ(masker->Parameters().sinePeriod, 4);
    EXPECT_EQ(masker->BoundaryShift(0), 85 % 7 + 2);   // sine[0] = 256
    EXPECT_EQ(masker->BoundaryShift(1), 70 % 7 + 0);   // sine[32] = 127
    EXPECT_EQ(masker->BoundaryShift(2), 251 % 7 + 0);  // sine[64] = 0
    EXPECT_EQ(masker->BoundaryShift(3), 201 % 7 + 1);  // sine[96] = 131

    Shape wide{.passes = 2, .spacing = 4, .range = 4, .amplitude = 4, .divisor = 1, .width = 256, .drops = {1}};
    auto wideMasker = MakeMasker(wide.Record());
    ASSERT_NE(wideMasker, nullptr);
    ASSERT_TRUE(wideMasker->AdjustInputsGetMaskStruct(mask));
    EXPECT_EQ(wideMasker->Parameters().sinePeriod, 256);
    EXPECT_EQ(wideMasker->BoundaryShift(255), 4);  // entry 128 is entry 0
    EXPECT_EQ(wideMasker->BoundaryShift(128), 0);  // entry 64, the trough
    ASSERT_TRUE(wideMasker->DoPlainFill(*mask));
    ASSERT_TRUE(wideMasker->ShiftedBoundary(*mask));
    EXPECT_EQ(BaseMaskFault(*mask, wide), "");
}

// The shifted boundary moves the top s(c) pixels of each column, in order,
// below the bands; nothing else changes.
TEST(KestrinMasker, ShiftedBoundaryMovesTheTopOfEachColumn) {
    Shape shape{.range = 5, .amplitude = 2, .divisor = 2};
    auto masker = MakeMasker(shape.Record());
    ASSERT_NE(masker, nullptr);
    auto mask = Filled(*masker);
    ASSERT_NE(mask, nullptr);
    const auto before = Bytes8(*mask);
    const std::uint32_t bands = mask->rows;
    ASSERT_TRUE(masker->ShiftedBoundary(*mask));
    EXPECT_EQ(mask->rows, bands + 5);
    EXPECT_EQ(mask->attributes[KestrinMasker::kShifted], 1);
    for (std::uint32_t c = 0; c < mask->columns; ++c) {
        const int s = masker->BoundaryShift(c);
        ASSERT_TRUE(s >= 0 && s <= 5) << c;
        for (std::uint32_t r = 0; r < mask->rows; ++r) {
            const std::int8_t was = before[r * mask->allocatedColumns + c];
            if (static_cast<int>(r) < s) {
                EXPECT_EQ(Pixel(*mask, r, c), k254);
                EXPECT_EQ(Pixel(*mask, bands + r, c), was);
            } else if (r < bands) {
                EXPECT_EQ(Pixel(*mask, r, c), was);
            } else if (static_cast<int>(r - bands) >= s) {
                EXPECT_EQ(Pixel(*mask, r, c), k254);
            }
        }
    }
    AssertRecorder checks;
    EXPECT_FALSE(masker->ShiftedBoundary(*mask));
    EXPECT_TRUE(checks.Fired("ShiftedBoundary - already have ShiftyShift"));
}

// Every zone pixel and its partner hold one level and one 251 between them;
// with the fixed keep rate every second pixel of a level stays.
TEST(KestrinMasker, OverlapZoneSplitsEachPixelWithItsPartner) {
    Shape shape{.overlapRows = 3, .plainDither = 0};
    auto masker = MakeMasker(shape.Record());
    ASSERT_NE(masker, nullptr);
    auto mask = Filled(*masker);
    ASSERT_NE(mask, nullptr);
    const auto before = Bytes8(*mask);
    ASSERT_TRUE(masker->DoOverlappedZone(*mask));
    EXPECT_EQ(mask->attributes[KestrinMasker::kOverlapped], 1);
    int kept = 0, given = 0;
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < mask->columns; ++c) {
            const std::int8_t level = before[r * mask->allocatedColumns + c];
            const std::int8_t a = Pixel(*mask, r, c), b = Pixel(*mask, r + 32, c);
            ASSERT_TRUE((a == level && b == k251) || (a == k251 && b == level)) << r << "," << c;
            (a == level ? kept : given) += 1;
        }
    }
    // Every second pixel of a level stays: each level keeps half its pixels,
    // rounded down.
    EXPECT_EQ(kept + given, 3 * 16);
    EXPECT_TRUE(given - kept >= 0 && given - kept <= 4) << kept << " " << given;
}

TEST(KestrinMasker, ExpansionTableEdgeCase) {
    // Mexp 1, Nexp 2, two levels: level 0 expands to {0, 2}, level 1 to
    // {3, 1}; 251 to {4, 5}, 250 to {6, 7}; every other mark to 253.
    Shape shape{.passes = 2, .nexp = 2, .width = 3, .drops = {1, 2}};
    RecordSpec record = shape.Record();
    record.expansionMask = {0, 1};
    record.expRows = 1;
    auto masker = MakeMasker(record);
    ASSERT_NE(masker, nullptr);
    std::unique_ptr<CKestrinPrintMask> base;
    ASSERT_TRUE(masker->AdjustInputsGetMaskStruct(base));
    const std::int8_t values[] = {0, 1, k251, k250, k254, k253};
    const std::array<std::int8_t, 2> expected[] = {{0, 2}, {3, 1}, {4, 5}, {6, 7}, {k253, k253}, {k253, k253}};
    for (std::uint32_t r = 0; r < base->allocatedRows; ++r)
        for (std::uint32_t c = 0; c < base->columns; ++c) base->Row(r)[c] = values[(r + c) % 6];
    const auto mask = masker->DoPixelExpansion(*base);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->columns, 6u);
    EXPECT_EQ(mask->rows, base->rows);
    EXPECT_EQ(mask->levels, 4u);
    EXPECT_EQ(mask->attributes[KestrinMasker::kExpanded], 1);
    for (std::uint32_t r = 0; r < mask->rows; ++r) {
        for (std::uint32_t c = 0; c < 6; ++c) {
            ASSERT_EQ(Pixel(*mask, r, c), expected[(r + c / 2) % 6][c % 2]) << r << "," << c;
        }
    }
}

// With the expansion mask a permutation over each cell, every level's
// sub-levels m x T + v appear once per cell.
TEST(KestrinMasker, ExpansionSpreadsEverySubLevelOverTheCell) {
    Shape shape{.passes = 3, .spacing = 4, .mexp = 2, .nexp = 4, .width = 4, .drops = {1, 2, 4}};
    auto masker = MakeMasker(shape.Record());
    ASSERT_NE(masker, nullptr);
    const auto base = BaseMask(*masker);
    ASSERT_NE(base, nullptr);
    const auto mask = masker->DoPixelExpansion(*base);
    ASSERT_NE(mask, nullptr);
    for (std::uint32_t br = 0; br < base->rows; ++br) {
        for (std::uint32_t bc = 0; bc < base->columns; ++bc) {
            const int v = Pixel(*base, br, bc);
            std::vector<int> cell;
            for (std::uint32_t r = 2 * br; r < 2 * br + 2; ++r)
                for (std::uint32_t c = 4 * bc; c < 4 * bc + 4; ++c) cell.push_back(Pixel(*mask, r, c));
            std::sort(cell.begin(), cell.end());
            std::vector<int> want;
            for (int m = 0; m < 8; ++m) want.push_back(m * 3 + v);
            ASSERT_EQ(cell, want) << br << "," << bc;
        }
    }
}

// Drops {1, 2, 4}: mask levels 0 -> 1, 1 -> 2, 2 and 3 -> 3, 4 and up -> 0,
// marks -> 0; rows move down by FirstNozzle - 1 and the rest of the pen is 0.
TEST(KestrinMasker, QuantizationByTheDropsTable) {
    Shape shape{.passes = 2, .spacing = 4, .nexp = 4, .width = 4, .firstNozzle = 3, .extraRows = 2,
                .drops = {1, 2, 4}};
    auto masker = MakeMasker(shape.Record());
    ASSERT_NE(masker, nullptr);
    auto mask = Expanded(*masker);
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->levels, 8u);
    const std::int8_t in[] = {0, 1, 2, 3, 4, 5, 7, k250, k251, k253, k254, -10, 6, 0, 1, 2};
    const std::int8_t out[] = {1, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    for (std::uint32_t r = 0; r < mask->rows; ++r)
        for (std::uint32_t c = 0; c < 16; ++c) mask->Row(r)[c] = in[(c + r) % 16];
    const std::uint32_t height = mask->rows;
    ASSERT_TRUE(masker->DoLevelQuantization(*mask));
    EXPECT_EQ(mask->rows, static_cast<std::uint32_t>(shape.PenHeight()));
    EXPECT_EQ(mask->levels, 3u);
    EXPECT_EQ(masker->DropLevels(), 3);
    EXPECT_EQ(mask->attributes[KestrinMasker::kQuantized], 1);
    for (std::uint32_t r = 0; r < mask->rows; ++r) {
        for (std::uint32_t c = 0; c < 16; ++c) {
            const bool inside = r >= 2 && r < height + 2;
            ASSERT_EQ(Pixel(*mask, r, c), inside ? out[(c + r - 2) % 16] : 0) << r << "," << c;
        }
    }
}

// Whole masks over the shapes: drop level q of every cell gets drops[q-1]
// drops, with the pattern placed from FirstNozzle.
TEST(KestrinMasker, FinishedMasksKeepTheDropCounts) {
    std::vector<Shape> shapes = BaseShapes();
    shapes.push_back({.name = "placed below the first nozzle", .overlapRows = 2, .range = 2, .amplitude = 1,
                      .divisor = 2, .mexp = 2, .nexp = 2, .firstNozzle = 7, .extraRows = 5, .drops = {1, 3, 8}});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        AssertRecorder checks;
        auto masker = MakeMasker(shape.Record());
        ASSERT_NE(masker, nullptr);
        const auto mask = masker->FWGenerateMask();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->columns, static_cast<std::uint32_t>(shape.width * shape.nexp));
        EXPECT_EQ(DropFault(*mask, shape), "");
        EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    }
}

// Replacement edge case: levels 0..3 of a cell on rows 1, 5, 9, 13 (spacing
// 4), nozzle 6 dead (row 5, holding level 1).  Level 0 keeps its place, 1
// takes 2's, 2 takes 3's, 3 lands on the dead row.  With two firing
// divisions the first round only sees rows 5 and 13.
TEST(KestrinMasker, NozzleReplacementRelaysTheCell) {
    struct Case {
        std::uint16_t firing;
        std::array<int, 4> rows;  // rows 1, 5, 9, 13 afterwards
    };
    const Case cases[] = {{1, {0, 3, 1, 2}}, {2, {0, 3, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firing);
        Shape shape{.spacing = 4, .width = 1, .drops = {1, 2, 4}};
        RecordSpec record = shape.Record();
        record.replacement = 1;
        record.deadCount = 1;
        record.deadNozzles = {6};
        record.firing = c.firing;
        record.tableIndex = 3;
        const DeadNozzleTable table{};
        std::array<const DeadNozzleTable*, 10> tables{};
        tables[3] = &table;
        auto masker = MakeMasker(record, tables);
        ASSERT_NE(masker, nullptr);
        std::unique_ptr<CKestrinPrintMask> base;
        ASSERT_TRUE(masker->AdjustInputsGetMaskStruct(base));
        EXPECT_TRUE(masker->ReplacementActive());
        CKestrinPrintMask mask(16, 1, 4, 4, 4, 16, 1);
        const int levels[16] = {k253, 0, k253, k253, k253, 1, k253, k253, k253, 2, k253, k253, k253, 3, k253, k253};
        for (std::uint32_t r = 0; r < 16; ++r) mask.Row(r)[0] = static_cast<std::int8_t>(levels[r]);
        ASSERT_TRUE(masker->NozzleReplacement(mask));
        EXPECT_EQ(Pixel(mask, 1, 0), c.rows[0]);
        EXPECT_EQ(Pixel(mask, 5, 0), c.rows[1]);
        EXPECT_EQ(Pixel(mask, 9, 0), c.rows[2]);
        EXPECT_EQ(Pixel(mask, 13, 0), c.rows[3]);
    }
}

// On whole masks: replacement only moves levels inside their cells (the drop
// counts hold), and each dead row ends up with the highest levels of its cell.
TEST(KestrinMasker, ReplacementPutsTheHighestLevelsOnDeadRows) {
    Shape shape{.overlapRows = 2, .range = 2, .amplitude = 1, .divisor = 2, .mexp = 2, .nexp = 2, .firstNozzle = 3,
                .drops = {1, 3, 8}};
    RecordSpec record = shape.Record();
    record.replacement = 1;
    record.tableIndex = 0;
    record.firing = 1;
    const std::uint16_t dead[] = {4, 9, 30, 31};
    const DeadNozzleTable table{.count = 4, .list = dead};
    const std::array<const DeadNozzleTable*, 10> tables{&table};
    auto masker = MakeMasker(record, tables);
    ASSERT_NE(masker, nullptr);
    EXPECT_EQ(masker->DeadNozzles(), std::vector<std::uint16_t>(std::begin(dead), std::end(dead)));
    const auto base = BaseMask(*masker);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(masker->ReplacementActive());
    auto mask = masker->DoPixelExpansion(*base);
    ASSERT_NE(mask, nullptr);
    const auto before = Bytes8(*mask);
    ASSERT_TRUE(masker->NozzleReplacement(*mask));
    // The partner sub-levels of the overlap rows take part too.
    const int spacing = static_cast<int>(mask->advance), levels = static_cast<int>(mask->levels) + 4;
    for (std::uint16_t nozzle : dead) {
        const int row = nozzle - 3;
        for (std::uint32_t c0 = 0; c0 < mask->columns; c0 += 2) {
            std::vector<int> was, now, onDead;
            for (int r = row % spacing / 2 * 2; r < static_cast<int>(mask->rows); r += spacing) {
                for (int rr = r; rr < r + 2; ++rr) {
                    for (std::uint32_t c = c0; c < c0 + 2; ++c) {
                        was.push_back(before[static_cast<std::size_t>(rr) * mask->allocatedColumns + c]);
                        const int v = Pixel(*mask, static_cast<std::uint32_t>(rr), c);
                        now.push_back(v);
                        if (rr == row && v >= 0 && v < levels) onDead.push_back(v);
                    }
                }
            }
            std::sort(was.begin(), was.end());
            std::sort(now.begin(), now.end());
            ASSERT_EQ(was, now) << "nozzle " << nozzle << " cell " << c0;
            std::vector<int> present;
            for (int v : now) if (v >= 0 && v < levels) present.push_back(v);
            std::sort(onDead.begin(), onDead.end());
            ASSERT_TRUE(std::equal(onDead.rbegin(), onDead.rend(), present.rbegin())) << "nozzle " << nozzle;
        }
    }
    ASSERT_TRUE(masker->DoLevelQuantization(*mask));
    EXPECT_EQ(DropFault(*mask, shape), "");
}

// Two sub-sweeps: each pixel prints in exactly one of them, alternating
// every split period along the row from the sub-sweep the row number picks;
// the two masks together keep the drop counts.
TEST(KestrinMasker, SplittingAlternatesBetweenSubSweeps) {
    Shape shape{.passes = 2, .spacing = 4, .overlapRows = 1, .nexp = 2, .width = 12, .drops = {1, 3, 4}};
    std::vector<std::unique_ptr<CKestrinPrintMask>> masks;
    for (std::uint16_t number : {1, 2}) {
        RecordSpec record = shape.Record();
        record.subSweeps = 2;
        record.subSweepNumber = number;
        record.splitPeriod = 2;
        auto masker = MakeMasker(record);
        ASSERT_NE(masker, nullptr);
        auto mask = Expanded(*masker);
        ASSERT_NE(mask, nullptr);
        const auto before = Bytes8(*mask);
        ASSERT_TRUE(masker->DoMaskSplitting(*mask));
        EXPECT_EQ(mask->levels, 8u);
        // Row 0: the k-th pixel of a level goes to sub-sweep ((k >> 1) & 1) + 1.
        std::map<int, int> seen;
        for (std::uint32_t c = 0; c < mask->columns; ++c) {
            const int v = before[c];
            if (v < 0 || v >= 4) continue;
            const int k = ++seen[v];
            const int m = ((k >> 1) + number - 1) & 1;
            EXPECT_EQ(Pixel(*mask, 0, c), m * 4 + v) << c;
        }
        ASSERT_TRUE(masker->DoLevelQuantization(*mask));
        masks.push_back(std::move(mask));
    }
    for (std::uint32_t r = 0; r < masks[0]->rows; ++r) {
        for (std::uint32_t c = 0; c < masks[0]->columns; ++c) {
            ASSERT_FALSE(Pixel(*masks[0], r, c) != 0 && Pixel(*masks[1], r, c) != 0) << r << "," << c;
        }
    }
    const CKestrinPrintMask* other[] = {masks[1].get()};
    EXPECT_EQ(DropFault(*masks[0], shape, other), "");
}

// A dead nozzle's row prints nothing; the live sub-sweep takes its pixels.
TEST(KestrinMasker, SplittingKeepsDeadSubSweepsEmpty) {
    Shape shape{.passes = 2, .spacing = 4, .width = 8, .drops = {1, 2}};
    std::vector<std::unique_ptr<CKestrinPrintMask>> masks;
    const std::uint16_t dead[] = {3};
    const DeadNozzleTable table{.count = 1, .list = dead};
    const std::array<const DeadNozzleTable*, 10> tables{&table};
    for (std::uint16_t number : {1, 2}) {
        RecordSpec record = shape.Record();
        record.subSweeps = 2;
        record.subSweepNumber = number;
        record.nozzleStep = 1;
        record.splitPeriod = 1;
        record.replacement = 1;
        record.tableIndex = 0;
        auto masker = MakeMasker(record, tables);
        ASSERT_NE(masker, nullptr);
        auto mask = Expanded(*masker);
        ASSERT_NE(mask, nullptr);
        ASSERT_TRUE(masker->DoMaskSplitting(*mask));
        masks.push_back(std::move(mask));
    }
    // Dead nozzle 3 is row 2 of either sub-sweep's mask, where nothing
    // prints; the other sub-sweep's pass over the same paper row lies one
    // nozzle step away (row 3 of sub-sweep 1, row 1 of sub-sweep 2) and
    // prints everything.
    for (std::uint32_t c = 0; c < 8; ++c) {
        EXPECT_GE(Pixel(*masks[0], 2, c), 2) << c;
        EXPECT_GE(Pixel(*masks[1], 2, c), 2) << c;
        EXPECT_LT(Pixel(*masks[0], 3, c), 2) << c;
        EXPECT_LT(Pixel(*masks[1], 1, c), 2) << c;
    }
}

// Fortification: each pixel at level a or above grows by one; those that
// reach a + 1 keep it while the error sum of the column rates reaches 100.
TEST(KestrinMasker, FortificationNumericCase) {
    Shape shape{.passes = 1, .spacing = 10, .width = 1, .drops = {1, 2, 4}};
    RecordSpec record = shape.Record();
    record.levels = 1;
    record.fortification = 150;  // level index 1, percentage 50
    record.clamp = 0;
    auto masker = MakeMasker(record);
    ASSERT_NE(masker, nullptr);
    std::unique_ptr<CKestrinPrintMask> base;
    ASSERT_TRUE(masker->AdjustInputsGetMaskStruct(base));
    // Quantized through drops {1, 2, 4}: row 0 to 0, row 4 to 3, the rest
    // to 2; quantization raises the level index to 2.
    CKestrinPrintMask mask(10, 1, 1, 4, 10, 10, 1);
    for (std::uint32_t r = 0; r < 10; ++r) mask.Row(r)[0] = 1;
    mask.Row(0)[0] = k253;
    mask.Row(4)[0] = 2;
    ASSERT_TRUE(masker->DoLevelQuantization(mask));
    EXPECT_EQ(masker->Parameters().fortificationLevel, 2);
    EXPECT_EQ(masker->Parameters().fortificationPercentage, 50);
    ASSERT_TRUE(masker->DoKFortification(mask));
    // Column 0 is scanned upwards at rate 103 - 50 - (85 & 7) = 48: sums 48,
    // 96, 144 (keep), 92, 140 (keep), 88, 136 (keep), 84 over rows 9, 8, 7,
    // 6, 5, 3, 2, 1 (row 4 grows to 4 and takes no part).
    const int expected[10] = {0, 2, 3, 2, 4, 3, 2, 3, 2, 2};
    for (std::uint32_t r = 0; r < 10; ++r) EXPECT_EQ(Pixel(mask, r, 0), expected[r]) << r;
    EXPECT_EQ(mask.levels, 4u);
    EXPECT_EQ(mask.attributes[KestrinMasker::kFortified], 1);
    EXPECT_EQ(masker->Parameters().fortified, 1);
    masker->ClampKFortifiedLevels(mask);
    for (std::uint32_t r = 0; r < 10; ++r) {
        const int v = Pixel(mask, r, 0);
        EXPECT_TRUE((v >= 0 && v <= 2) || v == k253) << r;
    }
    EXPECT_EQ(mask.levels, 3u);
    EXPECT_EQ(masker->DropLevels(), 3);
}

// Percentages 0 and 100 leave the quantized mask as it is.
TEST(KestrinMasker, FortificationAtWholeLevelsChangesNothing) {
    Shape shape{.overlapRows = 2, .nexp = 2, .drops = {1, 2, 4}};
    auto plain = MakeMasker(shape.Record());
    ASSERT_NE(plain, nullptr);
    const auto reference = plain->FWGenerateMask();
    ASSERT_NE(reference, nullptr);
    for (std::uint16_t amount : {100, 200}) {
        RecordSpec record = shape.Record();
        record.fortification = amount;
        record.clamp = 1;
        auto masker = MakeMasker(record);
        ASSERT_NE(masker, nullptr);
        EXPECT_EQ(masker->Parameters().fortificationPercentage, 0);
        const auto mask = masker->FWGenerateMask();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(Bytes8(*mask), Bytes8(*reference)) << amount;
        EXPECT_EQ(mask->attributes[KestrinMasker::kFortified], 0);
    }
    RecordSpec half = shape.Record();
    half.fortification = 150;
    half.clamp = 1;
    auto masker = MakeMasker(half);
    ASSERT_NE(masker, nullptr);
    const auto mask = masker->FWGenerateMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->attributes[KestrinMasker::kFortified], 1);
    EXPECT_EQ(masker->DropLevels(), 3);
    for (std::uint32_t r = 0; r < mask->rows; ++r)
        for (std::uint32_t c = 0; c < mask->columns; ++c) {
            const int v = Pixel(*mask, r, c);
            ASSERT_TRUE((v >= 0 && v <= 2) || v == k253);
        }
}

// The configuration's dead-nozzle table: used when the record lists none,
// replacement off when the table is missing (the record's list is still
// stepped over), a table without its list refuses the mask.
TEST(KestrinMasker, DeadNozzleTableFallback) {
    Shape shape;
    const std::uint16_t list[] = {7, 11, 12};
    const DeadNozzleTable table{.count = 3, .list = list};
    std::array<const DeadNozzleTable*, 10> tables{};
    tables[9] = &table;

    RecordSpec fromTable = shape.Record();
    fromTable.replacement = 1;
    fromTable.tableIndex = 9;
    auto masker = MakeMasker(fromTable, tables);
    ASSERT_NE(masker, nullptr);
    EXPECT_EQ(masker->DeadNozzles(), (std::vector<std::uint16_t>{7, 11, 12}));
    EXPECT_EQ(masker->Parameters().deadNozzleCount, 3);

    RecordSpec own = fromTable;
    own.deadCount = 2;
    own.deadNozzles = {2, 3};
    masker = MakeMasker(own, tables);
    ASSERT_NE(masker, nullptr);
    EXPECT_EQ(masker->DeadNozzles(), (std::vector<std::uint16_t>{2, 3}));

    RecordSpec missing = own;
    missing.tableIndex = 4;
    masker = MakeMasker(missing, tables);
    ASSERT_NE(masker, nullptr);
    EXPECT_TRUE(masker->DeadNozzles().empty());
    EXPECT_EQ(masker->Parameters().nozzleReplacement, 0);
    ASSERT_NE(masker->FWGenerateMask(), nullptr);
    EXPECT_FALSE(masker->ReplacementActive());
    EXPECT_NE(MakeMasker(missing, {}), nullptr);

    const DeadNozzleTable broken{.count = 2, .list = nullptr};
    tables[9] = &broken;
    AssertRecorder checks;
    EXPECT_EQ(MakeMasker(fromTable, tables), nullptr);
    EXPECT_TRUE(checks.Fired("doh - ReconstructParms - NEDD nozzle rep struct invalid"));

    const std::uint16_t pastThePen[] = {7, 500};
    const DeadNozzleTable tooFar{.count = 2, .list = pastThePen};
    tables[9] = &tooFar;
    masker = MakeMasker(fromTable, tables);
    ASSERT_NE(masker, nullptr);
    EXPECT_EQ(masker->FWGenerateMask(), nullptr);
    EXPECT_TRUE(checks.Fired("doh - invalid dead nozzle number"));
}

// Memory: the base mask and the expanded mask together may take 179200
// bytes; one more is refused.
TEST(KestrinMasker, MemoryCheckAtTheLimit) {
    // 128 x 1336 + 64 x 128 = 179200; 121 x 1417 + 64 x 121 = 179201.
    struct Case {
        int width, extraRows;
        bool accepted;
    };
    for (const Case& c : {Case{128, 1336 - 64, true}, Case{121, 1417 - 64, false}}) {
        SCOPED_TRACE(c.width);
        Shape shape{.passes = 4, .spacing = 16, .width = c.width, .extraRows = c.extraRows};
        AssertRecorder checks;
        auto masker = MakeMasker(shape.Record());
        ASSERT_NE(masker, nullptr);
        EXPECT_EQ(masker->FWGenerateMask() != nullptr, c.accepted);
        EXPECT_EQ(checks.Fired("doh, mask too big for avail allocated mem"), !c.accepted);
    }
}

// Records the reader takes but the masker cannot make a sound mask from.
TEST(KestrinMasker, RefusedParameterSets) {
    struct Case {
        const char* name;
        std::function<void(RecordSpec&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"rows do not share out over the passes", [](RecordSpec& r) { r.height = 33; r.penHeight = 40; },
         "something wrong w mask height, passes, overlaps"},
        {"overlap as high as a band", [](RecordSpec& r) { r.height = 40; r.overlapRows = 8; r.penHeight = 40; },
         "overlap can't be bigger than partner spacing"},
        {"source passes differ", [](RecordSpec& r) { r.sourcePasses = 3; }, "source matrix incompatible"},
        {"pen too short for the expanded rows",
         [](RecordSpec& r) { r.mexp = 2; r.expRows = 1; r.height = 64; r.penHeight = 40; },
         "doh - Finishing.PenHeight too small"},
        {"more drops than mask levels", [](RecordSpec& r) { r.drops = {1, 2, 9}; },
         "not enough mask levels for drops requested"},
        {"levels past a mask byte",
         [](RecordSpec& r) {
             r.mexp = 16; r.nexp = 4; r.expRows = 1; r.expColumns = 1; r.expansionMask = {0};
             r.height = 512; r.width = 64; r.penHeight = 600;
         },
         "mask levels do not fit a mask byte"},
        {"fortification leaves no room",
         [](RecordSpec& r) { r.bits = 2; r.drops = {1, 2, 3}; r.fortification = 250; r.clamp = 0; },
         "shingle masker: not enough room for all the stuff"},
        {"shifted overlap zone deeper than the bands",
         [](RecordSpec& r) {
             r.passes = 2; r.sourcePasses = 1; r.screen.assign(15, 0); r.height = 36; r.overlapRows = 2;
             r.range = 2; r.amplitude = 1; r.divisor = 1; r.shiftedOverlap = 1; r.penHeight = 36;
             r.drops = {1};
         },
         "overlap zone deeper than the pass bands"},
        {"drops not ascending", [](RecordSpec& r) { r.drops = {2, 1}; }, "DoLevelQuantization - levels not sorted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape{.nexp = 2, .drops = {1, 2, 4}};
        RecordSpec record = shape.Record();
        c.change(record);
        AssertRecorder checks;
        auto masker = MakeMasker(record);
        ASSERT_NE(masker, nullptr);
        EXPECT_EQ(masker->FWGenerateMask(), nullptr);
        EXPECT_TRUE(checks.Fired(c.message)) << (checks.Messages().empty() ? "" : checks.Messages().front());
    }
}

TEST(KestrinMasker, FailedAllocationGivesNoMask) {
    Shape shape{.overlapRows = 2, .range = 2, .amplitude = 1, .nexp = 2, .drops = {1, 2, 4}};
    for (int successes = 0; successes < 2; ++successes) {
        auto masker = MakeMasker(shape.Record());
        ASSERT_NE(masker, nullptr);
        AssertRecorder checks;
        FailMaskAllocationAfter(successes);
        EXPECT_EQ(masker->FWGenerateMask(), nullptr) << successes;
        FailMaskAllocationAfter(-1);
        EXPECT_FALSE(checks.Messages().empty());
    }
}

// The same record gives the same mask, on one thread or on four at once.
TEST(KestrinMasker, DeterministicAcrossThreads) {
    Shape shape{.overlapRows = 2, .range = 3, .amplitude = 2, .divisor = 2, .shiftedOverlap = 1, .mexp = 2,
                .nexp = 2, .drops = {1, 3, 6}};
    RecordSpec record = shape.Record();
    record.fortification = 150;
    const Bytes bytes = record.Write();
    auto generate = [&] {
        const auto packed = KestrinMasker::Generate(DbView(bytes), {}, PackFormat{.type = 4, .subSweeps = 1});
        return packed ? std::vector<std::uint8_t>(packed->packed.get(), packed->packed.get() + packed->packedSize)
                      : std::vector<std::uint8_t>{};
    };
    const auto alone = generate();
    ASSERT_FALSE(alone.empty());
    std::vector<std::future<std::vector<std::uint8_t>>> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(std::async(std::launch::async, generate));
    for (auto& run : runs) EXPECT_EQ(run.get(), alone);
}

// The shinglers' call: the mask packed in 32-bit words, read back here with
// a decoder of the packed layout (first pixel in the word's top bits, words
// little-endian, one block per sub-sweep, then the mirrored half).
TEST(KestrinMasker, GeneratePacksTheFinishedMask) {
    Shape shape{.passes = 2, .spacing = 6, .overlapRows = 2, .nexp = 2, .width = 5, .firstNozzle = 2, .extraRows = 1,
                .drops = {1, 2, 4}};
    RecordSpec record = shape.Record();
    record.fortification = 150;  // the clamp leaves 253s, which print nothing
    Bytes bytes = record.Write();
    bytes.insert(bytes.end(), 6, 0x5A);  // the rest of the Shingler record
    const PackFormat format{.type = 4, .subSweeps = 2, .align = 0};
    const auto packed = KestrinMasker::Generate(DbView(bytes), {}, format);
    ASSERT_TRUE(packed.has_value());
    auto masker = MakeMasker(record);
    const auto mask = masker->FWGenerateMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(packed->rows, mask->rows);
    ASSERT_EQ(packed->columns, 10u);
    EXPECT_EQ(packed->dropLevels, 3);
    const MaskShape maskShape{packed->rows, packed->columns};
    ASSERT_EQ(packed->packedSize, GetPackedMaskSize(maskShape, format));
    const auto layout = GetPackedMaskLayout(maskShape, format);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->bitsPerPixel, 2);
    auto pixelAt = [&](std::size_t blockStart, std::size_t index) {
        const std::size_t bit = index * 2, word = blockStart + bit / 32 * 4;
        const std::uint32_t w = static_cast<std::uint32_t>(packed->packed[word]) |
                                static_cast<std::uint32_t>(packed->packed[word + 1]) << 8 |
                                static_cast<std::uint32_t>(packed->packed[word + 2]) << 16 |
                                static_cast<std::uint32_t>(packed->packed[word + 3]) << 24;
        return static_cast<int>(w >> (30 - bit % 32) & 3u);
    };
    int fired = 0;
    for (std::uint32_t s = 0; s < 2; ++s) {
        std::size_t index = 0;
        for (std::uint32_t c = 0; c < mask->columns; ++c) {
            for (std::uint32_t r = s; r < mask->rows; r += 2, ++index) {
                const int v = Pixel(*mask, r, c) > 0 ? Pixel(*mask, r, c) : 0;
                fired += v != 0;
                ASSERT_EQ(pixelAt(s * layout->blockSize, index), v) << r << "," << c;
                ASSERT_EQ(pixelAt(layout->totalSize / 2 + s * layout->blockSize, index),
                          std::max<int>(Pixel(*mask, r, mask->columns - 1 - c), 0));
            }
        }
    }
    EXPECT_GT(fired, 0);

    // Three drop levels need two bits: a one-bit type is refused whole.
    AssertRecorder checks;
    EXPECT_FALSE(KestrinMasker::Generate(DbView(bytes), {}, PackFormat{.type = 2, .subSweeps = 1}).has_value());
    EXPECT_TRUE(checks.Fired("drop levels do not fit the mask type"));
    // A pen height that does not share out over the sub-sweeps has no layout.
    EXPECT_FALSE(KestrinMasker::Generate(DbView(bytes), {}, PackFormat{.type = 4, .subSweeps = 3}).has_value());
    // A record cut short is refused by the reader.
    EXPECT_FALSE(KestrinMasker::Generate(DbView(std::span(bytes).first(40)), {}, format).has_value());
}

// Random shapes, dead nozzles and firing divisions: a mask that is made keeps
// the drop counts of every cell; with two sub-sweeps the two masks together
// do.  Run under ASan, nothing is read or written outside a mask or a table.
TEST(KestrinMasker, RandomShapesKeepTheDropCounts) {
    std::mt19937 random(4107);
    auto pick = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
    int made = 0, runs = 0;
    AssertRecorder quiet;
    for (; runs < 400; ++runs) {
        Shape shape;
        shape.mexp = 1 << pick(0, 2);
        shape.nexp = 1 << pick(0, 2);
        shape.passes = pick(1, 6);
        shape.spacing = pick(2, 10);
        shape.overlapRows = pick(0, 2) == 0 ? pick(0, shape.spacing - 1) : 0;
        shape.range = pick(0, 1) == 0 ? pick(1, 6) : 0;
        shape.amplitude = pick(0, shape.range);
        shape.shiftedOverlap = shape.passes > 2 && pick(0, 2) == 0 ? 1 : 0;
        shape.plainDither = pick(0, 1);
        shape.splitting = 1 << pick(0, 2);
        shape.width = pick(1, 24);
        shape.divisor = pick(1, std::min(4, shape.width));
        shape.firstNozzle = pick(1, 5);
        shape.extraRows = pick(0, 4);
        const int levels = shape.mexp * shape.nexp * shape.Bands();
        const int dropCount = pick(1, std::min(7, levels));
        shape.drops.clear();
        for (int i = 0; i < dropCount; ++i) shape.drops.push_back(static_cast<std::uint16_t>(i + 1));
        for (int grow = pick(0, levels - dropCount); grow > 0; --grow) {
            const auto at = static_cast<std::size_t>(pick(0, dropCount - 1));
            for (std::size_t i = at; i < shape.drops.size(); ++i) ++shape.drops[i];
        }
        RecordSpec record = shape.Record();
        if (pick(0, 1) == 0) {
            record.replacement = 1;
            record.deadNozzles.clear();
            for (int n = pick(1, 4); n > 0; --n) record.deadNozzles.push_back(static_cast<std::uint16_t>(pick(1, shape.PenHeight())));
            record.deadCount = static_cast<std::uint16_t>(record.deadNozzles.size());
            record.tableIndex = 1;
            record.firing = static_cast<std::uint16_t>(pick(1, 3));
        }
        const bool split = record.replacement == 0 && pick(0, 3) == 0;
        const DeadNozzleTable table{};
        const std::array<const DeadNozzleTable*, 10> tables{nullptr, &table};
        record.splitPeriod = static_cast<std::uint16_t>(1 << pick(0, 3));
        std::vector<std::unique_ptr<CKestrinPrintMask>> masks;
        for (int number = 1; number <= (split ? 2 : 1); ++number) {
            if (split) {
                record.subSweeps = 2;
                record.subSweepNumber = static_cast<std::uint16_t>(number);
            }
            auto masker = MakeMasker(record, tables);
            ASSERT_NE(masker, nullptr) << runs;
            masks.push_back(masker->FWGenerateMask());
        }
        if (masks.back() == nullptr) continue;
        ++made;
        std::vector<const CKestrinPrintMask*> others;
        if (split) others.push_back(masks[0].get());
        ASSERT_EQ(DropFault(*masks.back(), shape, others), "")
            << "run " << runs << ": mexp " << shape.mexp << " nexp " << shape.nexp << " passes " << shape.passes
            << " spacing " << shape.spacing << " overlap " << shape.overlapRows << " range " << shape.range
            << " amplitude " << shape.amplitude << " shifted overlap " << shape.shiftedOverlap << " width "
            << shape.width << " drops " << shape.drops.size() << "/" << shape.drops.back() << " dead "
            << record.deadNozzles.size() << " firing " << record.firing << " split " << split;
    }
    EXPECT_GT(made, runs / 3);
}

// Bounded fuzz: mutated records through the shinglers' call never touch
// memory outside the mask, its tables or the packed buffer (run under ASan),
// and a mask that comes back fits its packed size.
TEST(KestrinMasker, MutatedRecordsNeverOverrun) {
    std::mt19937 random(15);
    std::vector<Bytes> seeds;
    for (const Shape& shape : BaseShapes()) {
        RecordSpec record = shape.Record();
        record.fortification = 150;
        record.subSweeps = 2;
        record.subSweepNumber = 2;
        record.nozzleStep = 3;
        record.replacement = 1;
        record.deadNozzles = {2, 5};
        record.deadCount = 2;
        record.tableIndex = 0;
        record.firing = 2;
        seeds.push_back(record.Write());
    }
    const std::uint16_t list[] = {1, 3, 4};
    const DeadNozzleTable table{.count = 3, .list = list};
    const std::array<const DeadNozzleTable*, 10> tables{&table};
    AssertRecorder quiet;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    int made = 0, runs = 0;
    while (std::chrono::steady_clock::now() < deadline && runs < 20000) {
        ++runs;
        Bytes bytes = seeds[random() % seeds.size()];
        for (int e = 1 + static_cast<int>(random() % 3); e > 0; --e) {
            const std::size_t at = random() % bytes.size();
            if (random() % 2 == 0) {
                bytes[at] = static_cast<std::uint8_t>(random());
            } else {
                bytes[at] = static_cast<std::uint8_t>(bytes[at] + 1 - static_cast<int>(random() % 3));
            }
        }
        const PackFormat format{.type = static_cast<std::uint16_t>(1 + random() % 16),
                                .subSweeps = static_cast<std::uint16_t>(1 + random() % 2),
                                .align = static_cast<std::uint16_t>(random() % 3 == 0 ? 4 : 0)};
        const auto packed = KestrinMasker::Generate(DbView(bytes), tables, format);
        if (!packed) continue;
        ++made;
        ASSERT_EQ(packed->packedSize, GetPackedMaskSize({packed->rows, packed->columns}, format));
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(runs, 500);
}
