// Constant tables shared by every step of the firmware masker.  Read only:
// the masker keeps no other state between calls.
#pragma once

#include <array>
#include <cstdint>

// 256 pseudo-random values in 0..249 with mean 128; each step keeps its own
// running index into it.
extern const std::array<std::uint16_t, 256> MaskerRandomTable;

// 32 x 32 threshold values 0..254 for the base mask's neighbour rule.
extern const std::array<std::array<std::uint8_t, 32>, 32> DitherMatrix32;

// Curves of the base mask's choice, indexed by a row's weight byte (0..127).
struct ChoiceCurveSet {
    std::array<std::uint8_t, 128> A;  // gain
    std::array<std::uint8_t, 128> B;  // age gain
    std::array<std::uint8_t, 128> C;  // gain threshold
    std::array<std::uint8_t, 128> D;  // neighbour threshold and damping
    std::array<std::uint8_t, 128> E;  // age limit
};
extern const ChoiceCurveSet ChoiceCurves;

// Error diffusion shares (b0..b3, summing to 256) by weight byte; table 0 for
// one-column blocks, 1 for two or three, 2 for four and more.
using DiffusionTable = std::array<std::array<std::uint8_t, 4>, 128>;
extern const std::array<DiffusionTable, 3> DiffusionWeights;

// S-shaped ramp 3..65533 for the pass weights.
extern const std::array<std::uint16_t, 128> TaperSCurve;

// One cosine period from 256 down to 0 and back, for the shifted boundary.
extern const std::array<std::uint16_t, 128> ShiftCosine;

// A step's running index into MaskerRandomTable.
class MaskerRandom {
public:
    explicit MaskerRandom(std::uint32_t start = 0) : index_(start) {}
    int Next() { return MaskerRandomTable[index_++ & 0xFFu]; }
    void Skip(std::uint32_t stride) { index_ += stride; }

private:
    std::uint32_t index_;
};
