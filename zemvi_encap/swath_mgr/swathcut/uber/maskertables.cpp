/*
 * Computes the masker's constant tables inside the compiler: each maker function returns one
 * finished table by value, and the constinit definitions at the end store the results. The two
 * pseudo-random makers each start NextRandom from their own seed and draw in index order, so
 * adding or dropping a draw changes the later entries of that table but not the other table. The
 * choice curves and diffusion shares are interpolated in integers with explicit rounding; only the
 * S-curve goes through floating point.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

#include <cstddef>

// The tables are fixed at compile time.  Where only some values are given
// (the random table, the dither matrix, the diffusion shares), the rest come
// from a fixed linear congruential sequence or from straight lines between
// the given entries, so every build has the same tables.
namespace {

// Advances the caller's state modulo 2^32, relying on unsigned wrap-around, and returns the upper
// 16 bits. The low bits of such a generator repeat with very short periods, which the callers'
// remainder by 250 or 255 would let through.
constexpr std::uint32_t NextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
}

// The given entries come first and use up no draws. They sum to 2535, so the 240 generated ones
// have to reach 128 * 256 - 2535 = 30233, about 126 each, which lies inside their 0..249 range, so
// the nudging loop can end.
constexpr std::array<std::uint16_t, 256> MakeRandomTable() {
    constexpr std::array<std::uint16_t, 16> given{83, 68, 249, 198, 87, 216, 237, 224,
                                                 152, 227, 115, 73, 183, 239, 51, 133};
    std::array<std::uint16_t, 256> table{};
    std::uint32_t state = 0x5EEDu;
    int sum = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = i < given.size() ? given[i] : static_cast<std::uint16_t>(NextRandom(state) % 250);
        sum += table[i];
    }
    // Nudge the generated entries one step at a time until the mean is 128.
    for (std::size_t i = given.size(); sum != 128 * 256; i = i + 1 < table.size() ? i + 1 : given.size()) {
        // The bounds keep nudged entries within 0..249. The index wraps back to the first
        // generated entry, not to 0, so the given values are never altered and the correction is
        // spread one step per entry.
        if (sum < 128 * 256 && table[i] < 249) {
            ++table[i];
            ++sum;
        } else if (sum > 128 * 256 && table[i] > 0) {
            --table[i];
            --sum;
        }
    }
    return table;
}

// Given cells draw no random number, so the generated sequence starts at row 1, column 8. The
// remainder by 255 keeps generated thresholds at 254 or below.
constexpr std::array<std::array<std::uint8_t, 32>, 32> MakeDitherMatrix() {
    constexpr std::array<std::uint8_t, 32> row0{133, 37, 156, 240, 84, 224, 23, 106, 145, 174, 42,
                                               151, 212, 118, 254, 67, 176, 40, 146, 62, 170, 213,
                                               57, 189, 108, 173, 19, 91, 166, 142, 65, 254};
    constexpr std::array<std::uint8_t, 8> row1{174, 222, 96, 14, 181, 125, 167, 46};
    std::array<std::array<std::uint8_t, 32>, 32> matrix{};
    std::uint32_t state = 0xD17Eu;
    for (std::size_t r = 0; r < 32; ++r) {
        for (std::size_t c = 0; c < 32; ++c) {
            if (r == 0) {
                matrix[r][c] = row0[c];
            } else if (r == 1 && c < row1.size()) {
                matrix[r][c] = row1[c];
            } else {
                matrix[r][c] = static_cast<std::uint8_t>(NextRandom(state) % 255);
            }
        }
    }
    return matrix;
}

// Rounded quotient of non-negative numbers.
constexpr int RoundDiv(int numerator, int denominator) { return (2 * numerator + denominator) / (2 * denominator); }

// Rounds halves away from zero for both signs, so falling and rising lines round alike: -7 / 2
// gives -4, where RoundDiv called directly with -7 would truncate to -3.
constexpr int RoundDivSigned(int numerator, int denominator) {
    return numerator >= 0 ? RoundDiv(numerator, denominator) : -RoundDiv(-numerator, denominator);
}

constexpr ChoiceCurveSet MakeChoiceCurves() {
    ChoiceCurveSet set{
        .A = {63, 63, 63, 63, 61, 59, 57, 55, 53, 52, 50, 48, 47, 45, 44, 42, 47, 52, 57, 62, 67, 62, 57, 51, 46, 41,
              42, 43, 56, 70, 84, 97, 89, 81, 73, 65, 57, 55, 54, 52, 50, 49, 47, 49, 51, 53, 56, 58, 60, 62, 64, 64,
              64, 64, 64, 64, 64, 63, 63, 63, 63, 63, 63, 63, 64, 65, 66, 67, 68, 68, 69, 70, 71, 72, 73, 74, 75, 76,
              77, 77, 78, 79, 80, 81, 82, 82, 81, 81, 80, 80, 79, 79, 79, 78, 78, 77, 77, 77, 76, 76, 75, 75, 74, 74,
              74, 73, 73, 72, 72, 72, 71, 71, 70, 70, 69, 69, 69, 68, 68, 67, 67, 67, 66, 66, 65, 65, 64, 64},
        .B = {},
        .C = {7,  7,  7,  7,  11, 14, 18, 22, 23, 24, 25, 26, 26, 27, 28, 29, 26, 24, 21, 19, 16, 21, 25, 30, 34, 39,
              36, 34, 40, 45, 50, 56, 51, 45, 40, 34, 29, 36, 43, 50, 56, 63, 70, 69, 68, 68, 67, 66, 66, 65, 64, 64,
              64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
              79, 80, 81, 82, 83, 84, 85, 85, 84, 84, 83, 83, 82, 82, 81, 81, 80, 80, 79, 79, 78, 78, 77, 77, 76, 76,
              75, 75, 74, 74, 73, 73, 72, 72, 71, 71, 70, 70, 69, 69, 68, 68, 67, 67, 66, 66, 65, 65, 64, 64},
        .D = {},
        .E = {},
    };
    // B, D and E are made of straight or reciprocal pieces that meet at their joins: B stays at 48
    // up to 63, falls to 36 at 84 and climbs to 64 at 127.
    for (int wb = 0; wb < 128; ++wb) {
        const auto i = static_cast<std::size_t>(wb);
        if (wb <= 63) {
            set.B[i] = 48;
        } else if (wb <= 84) {
            set.B[i] = static_cast<std::uint8_t>(RoundDiv(48 * 21 - (wb - 63) * 12, 21));
        } else {
            set.B[i] = static_cast<std::uint8_t>(RoundDiv(36 * 43 + (wb - 84) * 28, 43));
        }
        // D is 0 up to 85 and then rises to 128 at 127.
        set.D[i] = static_cast<std::uint8_t>(wb <= 85 ? 0 : RoundDiv((wb - 85) * 128, 42));
        // E is 256 / wb capped to fit a byte: 255 at 1, 128 at 2 and 2 at 127. Entry 0 is handled
        // first because it would divide by zero.
        set.E[i] = static_cast<std::uint8_t>(wb == 0 ? 255 : (RoundDiv(256, wb) < 255 ? RoundDiv(256, wb) : 255));
    }
    return set;
}

// One fixed point of a diffusion table. The fourth share, b0, is not stored because it follows
// from the other three.
struct DiffusionAnchor {
    int entry;
    std::array<int, 3> shares;  // b1, b2, b3
};

// Straight lines between the given entries; b0 takes the rest of 256.
constexpr DiffusionTable MakeDiffusionTable(std::array<int, 3> entry8, std::array<int, 3> entry32) {
    const std::array<DiffusionAnchor, 6> anchors{{{0, {0, 123, 0}},
                                                  {3, {0, 123, 0}},
                                                  {8, entry8},
                                                  {32, entry32},
                                                  {84, {0, 158, 12}},
                                                  {100, {11, 130, 31}}}};
    const DiffusionAnchor last{127, {29, 85, 62}};
    DiffusionTable table{};
    for (int e = 0; e < 128; ++e) {
        // lo becomes the nearest anchor at or before e and hi the nearest at or after it. This
        // relies on the anchors being sorted by entry.
        DiffusionAnchor lo = anchors[0], hi = last;
        for (std::size_t a = 0; a < anchors.size(); ++a) {
            if (anchors[a].entry <= e) lo = anchors[a];
            if (anchors[a].entry >= e && anchors[a].entry < hi.entry) hi = anchors[a];
        }
        if (e == last.entry) lo = last;
        int sum = 0;
        for (std::size_t b = 0; b < 3; ++b) {
            int share = lo.shares[b];
            // On an anchor lo and hi are the same entry, so its shares are copied and the division
            // by zero is avoided. Between anchors each share is interpolated: in the first table
            // entry 5 lies between 3 and 8, giving b1 = 2, b2 = 123 and b3 = 28 * 2 / 5 rounded to
            // 6.
            if (hi.entry != lo.entry) {
                share += RoundDivSigned((hi.shares[b] - lo.shares[b]) * (e - lo.entry), hi.entry - lo.entry);
            }
            table[static_cast<std::size_t>(e)][b + 1] = static_cast<std::uint8_t>(share);
            sum += share;
        }
        // Each share is rounded separately, so b0 absorbs the rounding error and the sum stays
        // exactly 256. In the example above it is 256 - 131 = 125. New anchors must leave b0
        // within 0..255 to fit the byte.
        table[static_cast<std::size_t>(e)][0] = static_cast<std::uint8_t>(256 - sum);
    }
    return table;
}

// cos by its series, good to well below the rounding of the ramp.
constexpr double Cosine(double x) {
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return sum;
}

constexpr std::array<std::uint16_t, 128> MakeTaperSCurve() {
    constexpr double pi = 3.14159265358979323846;
    std::array<std::uint16_t, 128> curve{};
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // Sampling at half steps makes the ramp symmetric about its middle: the first entry is 3,
        // the last is 65533, and together they make 65536. The added 1 still leaves the largest
        // value within 16 bits.
        const double value = 32767.0 * (1.0 - Cosine(pi * (static_cast<double>(i) + 0.5) / 128.0));
        curve[i] = static_cast<std::uint16_t>(static_cast<long>(value + 0.5) + 1);
    }
    return curve;
}

}  // namespace

// constinit makes the build fail if a table cannot be computed at compile time, so code running
// during static initialization can already read these tables.
constinit const std::array<std::uint16_t, 256> MaskerRandomTable = MakeRandomTable();
constinit const std::array<std::array<std::uint8_t, 32>, 32> DitherMatrix32 = MakeDitherMatrix();
constinit const ChoiceCurveSet ChoiceCurves = MakeChoiceCurves();
// Only the anchors at 8 and 32 are passed in, so the three tables can differ only in entries 4 to
// 83.
constinit const std::array<DiffusionTable, 3> DiffusionWeights = {
    MakeDiffusionTable({5, 123, 14}, {0, 136, 3}),
    MakeDiffusionTable({6, 127, 12}, {0, 123, 14}),
    MakeDiffusionTable({0, 149, 2}, {2, 112, 17}),
};
constinit const std::array<std::uint16_t, 128> TaperSCurve = MakeTaperSCurve();
// The peak of 256 needs more than a byte. Entries 62 to 65 are 0, and both ends are 256, so an
// index wrapping from 127 to 0 meets no jump.
constinit const std::array<std::uint16_t, 128> ShiftCosine = {
    256, 256, 255, 255, 254, 252, 250, 248, 246, 244, 241, 238, 234, 231, 227, 223, 218, 214, 209, 204, 199, 193,
    188, 182, 176, 170, 164, 158, 152, 146, 140, 133, 127, 121, 115, 108, 102, 96,  90,  84,  78,  72,  67,  61,
    56,  51,  46,  41,  37,  32,  28,  24,  21,  17,  14,  12,  9,   7,   5,   3,   2,   1,   0,   0,   0,   0,
    1,   2,   3,   4,   6,   8,   11,  13,  16,  19,  23,  26,  30,  35,  39,  44,  49,  54,  59,  64,  70,  75,
    81,  87,  93,  99,  105, 112, 118, 124, 131, 137, 143, 149, 156, 162, 168, 174, 180, 185, 191, 196, 202, 207,
    211, 216, 221, 225, 229, 233, 236, 239, 242, 245, 247, 250, 251, 253, 254, 255, 256, 256};
