// Expansion, depletion, doubling and level quantization: the steps that
// change the mask's resolution and turn its sub-levels into drop codes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

namespace {

constexpr std::int8_t kNever = -3;
constexpr std::int8_t kDepletedNever = -5;
constexpr int kValueOffset = 10;  // lookup rows start at value -10

int Log2(unsigned value) { return std::countr_zero(value); }

// Marks every cell above `limit` as a depleted drop.  In runs of a fixed
// length, which the compiler turns into vector code.
void DropAbove(CPrintMask& mask, int limit) {
    constexpr int kRun = 16;
    for (int r = 0; r < mask.rows; ++r) {
        std::int8_t* row = mask.Row(static_cast<std::size_t>(r));
        int c = 0;
        for (; c + kRun <= mask.columns; c += kRun) {
            for (int j = 0; j < kRun; ++j) row[c + j] = row[c + j] > limit ? kDepletedNever : row[c + j];
        }
        for (; c < mask.columns; ++c) row[c] = row[c] > limit ? kDepletedNever : row[c];
    }
}

// One phase row of depletion: its slots' mask rows, their marks, which cells
// lie in the kept range, and the figures the whole pass shares.
struct DepletionRow {
    std::int8_t* const* slotRow;
    std::uint8_t* marks;
    // Per group of 16 slots and column, bit b: slot 16 x group + b lies in
    // the kept range; `descending` holds the same with the slots counted
    // from the last.
    std::uint16_t* ascending;
    std::uint16_t* descending;
    int slots, top, low, remove;
    bool spacing;
};

constexpr int kNoteBits = 16;

int NoteGroups(int slots) { return (slots + kNoteBits - 1) / kNoteBits; }

// The cells of the row that need no error: those above the kept range go up
// a level, those below it stay; the ones inside it are noted per column for
// the walk along the row.
void NoteKeptRange(const DepletionRow& d, int columns) {
    using Bytes = std::int8_t __attribute__((vector_size(16)));
    using Notes = std::uint16_t __attribute__((vector_size(32)));
    constexpr int kRun = 16;
    const auto low = static_cast<std::int8_t>(d.low), top = static_cast<std::int8_t>(d.top);
    const int slots = d.slots;
    const std::size_t notes = static_cast<std::size_t>(NoteGroups(slots)) * static_cast<std::size_t>(columns);
    std::fill_n(d.ascending, notes, std::uint16_t{0});
    std::fill_n(d.descending, notes, std::uint16_t{0});
    for (int k = 0; k < slots; ++k) {
        std::int8_t* const row = d.slotRow[k];
        const int back = slots - 1 - k;
        std::uint16_t* const ascending = d.ascending + (k / kNoteBits) * columns;
        std::uint16_t* const descending = d.descending + (back / kNoteBits) * columns;
        const auto up = static_cast<std::uint16_t>(1u << (k % kNoteBits));
        const auto down = static_cast<std::uint16_t>(1u << (back % kNoteBits));
        int c = 0;
        // Sixteen columns at a time, in vector registers.
        for (; c + kRun <= columns; c += kRun) {
            Bytes v;
            std::memcpy(&v, row + c, sizeof v);
            const Notes kept = __builtin_convertvector((v >= low) & (v <= top), Notes);
            Notes note;
            std::memcpy(&note, ascending + c, sizeof note);
            note |= kept & up;
            std::memcpy(ascending + c, &note, sizeof note);
            std::memcpy(&note, descending + c, sizeof note);
            note |= kept & down;
            std::memcpy(descending + c, &note, sizeof note);
            v -= v > top;
            std::memcpy(row + c, &v, sizeof v);
        }
        for (; c < columns; ++c) {
            const std::int8_t v = row[c];
            const bool kept = v >= low && v <= top;
            ascending[c] = static_cast<std::uint16_t>(ascending[c] | (kept ? up : 0));
            descending[c] = static_cast<std::uint16_t>(descending[c] | (kept ? down : 0));
            row[c] = static_cast<std::int8_t>(v + (v > top ? 1 : 0));
        }
    }
}

// Visits the row's columns in serpentine order with the running error e and
// returns it.  Only the cells inside the kept range change the error, so the
// walk goes to them alone.  Kept out of line, so the loop has the registers
// to itself.
[[gnu::noinline]] int DepleteRow(const DepletionRow& d, SerpentineColumns order, int columns, const int* errNow,
                                 int* errNext, int e) {
    NoteKeptRange(d, columns);
    std::int8_t* const* const slotRow = d.slotRow;
    std::uint8_t* const marks = d.marks;
    const int slots = d.slots, groups = NoteGroups(slots), top = d.top, remove = d.remove;
    for (int i = 0; i < columns; ++i, order.Advance()) {
        const int c = order.Column();
        // The marks are set in the first column alone and read in the last.
        const bool markFirst = i == 0 && d.spacing, lastColumn = i == columns - 1;
        e += errNow[c];
        // The slot order is fixed on entering the column.
        const bool forward = (e & 1) != 0;
        const std::uint16_t* const notes = (forward ? d.ascending : d.descending) + c;
        for (int group = 0; group < groups; ++group) {
            for (unsigned m = notes[group * columns]; m != 0; m &= m - 1) {
                const int nth = group * kNoteBits + std::countr_zero(m);
                const int slot = Select(forward, nth, slots - 1 - nth);
                e += remove;
                if (e > 99 && (!lastColumn || marks[slot] == 0)) {
                    e -= 100;
                    slotRow[slot][c] = static_cast<std::int8_t>(top + 1);
                    if (markFirst) marks[slot] = 1;
                }
            }
        }
        errNext[c] += e / 2;
        e -= e / 2;
    }
    return e;
}

}  // namespace

bool FWGeneratedMaskDesc::DoPixelExpansion(CPrintMask& mask) {
    if (!Check(mask.attributes[CPrintMask::kExpanded] == 0, "DoPixelExpansion - already expanded")) return false;
    mask.attributes[CPrintMask::kExpanded] = 1;
    if (expVert == 1 && expHor == 1) return true;

    const int L = mask.levels, e = expVert * expHor;
    // Per sub-position, the sub-level of each base value -10..L-1.
    const int span = L + kValueOffset;
    auto lut = TryAllocate<std::int16_t>(static_cast<std::size_t>(span * e));
    auto bytes = TryAllocate<std::int8_t>(static_cast<std::size_t>(256 * e));
    auto phases = TryAllocate<const std::int8_t*>(ExpMaskCols);
    if (lut == nullptr || bytes == nullptr || phases == nullptr) {
        Check(false, "p_ExpansionLUT create failed ");
        return false;
    }
    std::fill_n(lut.get(), span * e, std::int16_t{-1});
    auto entry = [&](int value, int position) -> std::int16_t& { return lut[position * span + value + kValueOffset]; };
    for (int value = -kValueOffset; value < 0; ++value) {
        for (int j = 0; j < e; ++j) {
            entry(value, j) = static_cast<std::int16_t>(value == -5 ? L * e + j : (value == -6 ? (L + 1) * e + j : kNever));
        }
    }
    // Round j gives level v the sub-level j x L + v, at a rolling position.
    for (int n = 0, p = 0, round = 0; round < e; ++round) {
        for (int v = 0; v < L; ++v) {
            p %= e;
            while (entry(v, p) != -1) p = (p + 1) % e;
            entry(v, p) = static_cast<std::int16_t>(n++);
            ++p;
        }
    }
    // The mask keeps bytes: the sub-levels as they will be stored, looked up
    // by the cell's byte, so a value outside the table needs no range test.
    std::fill_n(bytes.get(), 256 * e, kNever);
    for (int j = 0; j < e; ++j) {
        for (int value = -kValueOffset; value < std::min(L, 128); ++value) {
            bytes[static_cast<std::size_t>(j * 256 + static_cast<std::uint8_t>(value))] =
                static_cast<std::int8_t>(entry(value, j));
        }
    }
    const int shiftV = Log2(expVert), shiftH = Log2(expHor);
    const int rows = mask.rows * expVert, columns = mask.columns * expHor;
    const int period = mask.advance * expVert;
    const int phaseMask = ExpMaskCols - 1;
    const std::int8_t** const phase = phases.get();
    // Backwards, so no source pixel is overwritten before it is read.
    for (int R = rows - 1; R >= 0; --R) {
        const std::size_t expansionRow = static_cast<std::size_t>((R % period) & (ExpMaskRows - 1)) * ExpMaskCols;
        for (int j = 0; j < ExpMaskCols; ++j) {
            phase[j] = bytes.get() + static_cast<std::size_t>(pExpMask[expansionRow + static_cast<std::size_t>(j)]) * 256;
        }
        const auto* source = reinterpret_cast<const std::uint8_t*>(mask.Row(static_cast<std::size_t>(R >> shiftV)));
        std::int8_t* out = mask.Row(static_cast<std::size_t>(R));
        if (expHor == 1 && ExpMaskCols == 1) {
            // One sub-position for the whole row: a straight table lookup.
            const std::int8_t* const table = phase[0];
            for (int C = 0; C < columns; ++C) out[C] = table[source[C]];
            continue;
        }
        for (int C = columns - 1; C >= 0; --C) out[C] = phase[C & phaseMask][source[C >> shiftH]];
    }
    mask.rows = static_cast<std::uint16_t>(rows);
    mask.columns = static_cast<std::uint16_t>(columns);
    mask.levels = static_cast<std::uint16_t>(L * e);
    mask.advance = static_cast<std::uint16_t>(period);
    Check(mask.columns == mask.allocatedColumns / DoubleHor, "PixelExpansion:  post expand not allocated width");
    return true;
}

bool FWGeneratedMaskDesc::DoDepletion(CPrintMask& mask) {
    const int n = NumDropLevels, maxDrops = pDropsPerPixel[static_cast<std::size_t>(n - 1)];
    const auto drops = [&](int i) { return static_cast<int>(pDropsPerPixel[static_cast<std::size_t>(i)]); };
    int target = ((100 - DepletionPercent) * maxDrops * 100 + 50) / 100;
    if (DepletionRatioNum != 0 && DepletionRatioDen != 0) {
        const int num = DepletionRatioNum, den = DepletionRatioDen;
        const int ratio = (num * 100 + den / 2) / den;
        if (ratio >= 71 && ratio <= 129) {
            target = (((num * target + den / 2) / den) * DepletionBlend + 50 + (100 - DepletionBlend) * target) / 100;
        }
    }
    target = std::min(target, maxDrops * 100);
    DropTarget = static_cast<std::uint16_t>(target);

    int count = 0;
    for (int i = 0;; ++i) {
        count = i == 0 ? drops(0) : drops(i) - drops(i - 1);
        DepletionLevel = static_cast<std::uint16_t>(i);
        if (drops(i) * 100 >= target || i == n - 1) break;
    }
    // The kept range is the level the target stops in (not the last level):
    // levels above it go whole, and this one keeps its share.
    const int top = drops(DepletionLevel) - 1, low = drops(DepletionLevel) - count;
    if (!Check(count != 0, "thats no good") ||
        !Check(top >= 0 && low >= 0 && low * 100 <= target, "humm that can't be good")) {
        return false;
    }
    const int kept = ((target - low * 100) * 100 + count * 50) / (count * 100);
    const int remove = 100 - std::max(kept, 0);
    const int rows = mask.rows, columns = mask.columns, advance = mask.advance;
    const bool spacing = !(remove > 50 || 100 - remove < 100 / columns);

    const int passes = rows / advance + 1;
    auto errA = TryAllocate<int>(static_cast<std::size_t>(columns));
    auto errB = TryAllocate<int>(static_cast<std::size_t>(columns));
    auto marks = TryAllocate<std::uint8_t>(static_cast<std::size_t>(passes));
    auto slotRows = TryAllocate<std::int8_t*>(static_cast<std::size_t>(passes));
    const std::size_t notes = static_cast<std::size_t>(NoteGroups(passes)) * static_cast<std::size_t>(columns);
    auto keptRange = TryAllocate<std::uint16_t>(2 * notes);
    if (errA == nullptr || errB == nullptr || marks == nullptr || slotRows == nullptr || keptRange == nullptr) {
        Check(false, "errors new failed ");
        return false;
    }
    MaskerRandom random;
    for (int c = 0; c < columns; ++c) errA[c] = (random.Next() * remove) >> 10;
    mask.attributes[CPrintMask::kDepleted] = 1;
    Check(rows / advance < 32, "uber, depletion currently a max of 32 passes");

    std::int8_t** const slotRow = slotRows.get();
    int e = 0;
    for (int t = 0; t < advance; ++t) {
        const int step = (e * 1024 + 512) / columns;
        for (int c = 0, fraction = 0; c < columns; ++c) {
            errA[c] += step / 1024;
            fraction += step % 1024;
            if (fraction > 1023) {
                ++errA[c];
                fraction -= 1024;
            }
        }
        e = 0;
        std::fill_n(marks.get(), passes, std::uint8_t{0});
        std::fill_n(errB.get(), columns, 0);
        // One slot short of the bottom: the last mask row is never visited.
        int slots = (rows - t - 1 + advance - 1) / advance;
        while (slots > 0 && !Check((slots - 1) * advance + t < rows, "depletion: doh outside error buffer")) --slots;
        for (int j = 0; j < slots; ++j) slotRow[j] = mask.Row(static_cast<std::size_t>(j * advance + t));
        const DepletionRow row{.slotRow = slotRow, .marks = marks.get(), .ascending = keptRange.get(),
                               .descending = keptRange.get() + notes, .slots = slots, .top = top, .low = low,
                               .remove = remove, .spacing = spacing};
        e = DepleteRow(row, SerpentineColumns(t, t % columns, columns), columns, errA.get(), errB.get(), e);
        std::swap(errA, errB);
    }

    const int codes = (1 << BitsPerLevel) - 1;
    if (exK == 0 || DepletionLevel + 1 == codes) {
        DropAbove(mask, top);
    } else {
        // The depleted drops fire at the highest code alone: the levels after
        // the kept one end at top + 1, and drops of higher levels go.
        if (!BuildDotLUT(mask)) return false;
        DropAbove(mask, top + 1);
        for (int i = DepletionLevel + 1; i < codes; ++i) {
            pDropsPerPixel[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(top + 1);
        }
        ++mask.levels;
        NumDropLevels = static_cast<std::uint16_t>(codes);
    }
    Check(exK == 0 || exK == codes, "exK needs to be mapped to the highest level for k depletion to work right");
    Check(NumDropLevels <= codes, "shingle masker: not enough room for all the stuff");
    return true;
}

bool FWGeneratedMaskDesc::BuildDotLUT(CPrintMask& mask) {
    const int d = DepletionLevel + 1;
    Check(d != 0, "how would that happen? ");
    if (!Check(d <= mask.levelCapacityA, "bad depletion level ")) return false;
    Check(TrevoEncap == 0 || d == 1, "anything else might break trevo encap ");
    if (!mask.AllocateDotLUT()) {
        Check(false, "m_pDotLUT create failed ");
        return false;
    }
    const int rows = mask.levelCapacityA, columns = mask.levelCapacityB;
    std::uint8_t* lut = mask.DotLUT();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) lut[i * columns + j] = 0 < i && i <= j ? 1 : 0;
    }
    for (int i = d + 1; i < rows; ++i) lut[i * columns + columns - 1] = 0;
    for (int j = d; j < columns - 1; ++j) lut[(rows - 1) * columns + j] = 1;
    return true;
}

void FWGeneratedMaskDesc::DoVerticalDoubling(CPrintMask& mask) {
    const int shift = Log2(DoubleVert);
    for (int R = mask.rows * DoubleVert - 1; R >= 0; --R) {
        std::copy_n(mask.Row(static_cast<std::size_t>(R >> shift)), mask.columns, mask.Row(static_cast<std::size_t>(R)));
    }
    mask.rows = static_cast<std::uint16_t>(mask.rows * DoubleVert);
    mask.levels = static_cast<std::uint16_t>(mask.levels * DoubleVert);
}

void FWGeneratedMaskDesc::DoHorizontalDoubling(CPrintMask& mask) {
    const int shift = Log2(DoubleHor);
    const int columns = mask.columns * DoubleHor;
    for (int r = 0; r < mask.rows; ++r) {
        std::int8_t* row = mask.Row(static_cast<std::size_t>(r));
        for (int C = columns - 1; C >= 0; --C) row[C] = row[C >> shift];
    }
    mask.columns = static_cast<std::uint16_t>(columns);
    mask.levels = static_cast<std::uint16_t>(mask.levels * DoubleHor);
}

bool FWGeneratedMaskDesc::DoLevelQuantization(CPrintMask& mask) {
    const int n = NumDropLevels, maxDrops = pDropsPerPixel[static_cast<std::size_t>(n - 1)];
    Check(maxDrops <= mask.levels, "not enough mask levels for drops requested");
    mask.attributes[CPrintMask::kQuantized] = 1;
    const int mapSize = mask.levels + kValueOffset + 4 * expVert * expHor;
    auto map = TryAllocateZeroed<std::uint8_t>(static_cast<std::size_t>(mapSize));
    if (map == nullptr) {
        Check(false, "doh failed a new ");
        return false;
    }
    for (int i = 0, position = kValueOffset; i < n; ++i) {
        const int now = pDropsPerPixel[static_cast<std::size_t>(i)];
        const int before = i == 0 ? 0 : pDropsPerPixel[static_cast<std::size_t>(i - 1)];
        const int count = i == 0 ? now : (now > before ? now - before : (i == n - 1 ? 1 : 0));
        for (int j = 0; j < count; ++j, ++position) {
            if (position <= maxDrops + kValueOffset && position < mask.levels + kValueOffset) {
                map[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(i + 1);
            }
        }
    }
    // The code of every byte value, and which values lie outside the map.
    std::array<std::int8_t, 256> code{};
    std::array<std::uint8_t, 256> outside{};
    for (int u = 0; u < 256; ++u) {
        const int index = static_cast<std::int8_t>(u) + kValueOffset;
        const bool inside = index >= 0 && index < mapSize;
        code[static_cast<std::size_t>(u)] = inside ? static_cast<std::int8_t>(map[static_cast<std::size_t>(index)]) : 0;
        outside[static_cast<std::size_t>(u)] = inside ? 0 : 1;
    }
    const int offset = FirstNozzle - 1;
    for (int r = mask.rows - 1; r >= 0; --r) {
        if (!Check(offset + r < mask.allocatedRows, "doh, off bottom of mask")) continue;
        const std::int8_t* in = mask.Row(static_cast<std::size_t>(r));
        std::int8_t* out = mask.Row(static_cast<std::size_t>(offset + r));
        int misses = 0;
        for (int c = 0; c < mask.columns; ++c) {
            const auto value = static_cast<std::uint8_t>(in[c]);
            out[c] = code[value];
            misses += outside[value];
        }
        for (; misses > 0; --misses) Check(false, "iLevel out of bounds");
    }
    for (int r = 0; r < offset; ++r) std::fill_n(mask.Row(static_cast<std::size_t>(r)), mask.allocatedColumns, std::int8_t{0});
    for (int r = offset + mask.rows; r < PenHeight && r < mask.allocatedRows; ++r) {
        std::fill_n(mask.Row(static_cast<std::size_t>(r)), mask.allocatedColumns, std::int8_t{0});
    }
    mask.levels = NumDropLevels;
    mask.rows = PenHeight;
    FirstNozzle = 1;
    return true;
}
