// Helpers of the masker's loops.  A check reports through the engine's check
// routine and answers whether it held, so the step can stop where going on
// would index outside a buffer; inline, because some sit in per-pixel loops.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

inline bool Check(bool condition, const char* message) {
    if (!condition) AssertStub(false, 0, message, 0, "uber");
    return condition;
}

// `pick` ? a : b without a branch.  The masker's decisions are random, so a
// branch on them is mispredicted half the time, which costs far more than
// this arithmetic; compilers turn the plain conditional into such a branch.
inline int Select(bool pick, int a, int b) { return b ^ ((a ^ b) & -static_cast<int>(pick)); }
inline std::int64_t Select(bool pick, std::int64_t a, std::int64_t b) { return b ^ ((a ^ b) & -std::int64_t{pick}); }

// The serpentine column order of the masker's row loops: the i-th column of
// row `row` is ((row odd ? i : columns - 1 - i) + offset) mod columns.
class SerpentineColumns {
public:
    SerpentineColumns(int row, int offset, int columns)
        : columns_(columns),
          step_((row & 1) != 0 ? 1 : -1),
          column_((row & 1) != 0 ? offset : (offset == 0 ? columns - 1 : offset - 1)) {}

    int Column() const { return column_; }
    // The column after this one in the direction of travel.
    int Next() const { return Wrapped(column_ + step_); }
    void Advance() { column_ = Next(); }

private:
    int Wrapped(int c) const { return c == columns_ ? 0 : (c < 0 ? columns_ - 1 : c); }

    int columns_;
    int step_;
    int column_;
};

// The same serpentine order as two straight runs of columns, for the loops
// that visit every pixel: for each run, c from start[run] to before stop[run]
// in steps of `step`.
struct SerpentineRuns {
    SerpentineRuns(int row, int offset, int columns)
        : step((row & 1) != 0 ? 1 : -1),
          start{(row & 1) != 0 ? offset : offset - 1, (row & 1) != 0 ? 0 : columns - 1},
          stop{(row & 1) != 0 ? columns : -1, (row & 1) != 0 ? offset : offset - 1},
          last((row & 1) != 0 ? (offset == 0 ? columns - 1 : offset - 1) : offset) {}

    int step;
    int start[2];
    int stop[2];
    int last;  // the last column visited
};
