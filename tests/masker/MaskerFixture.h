// Descriptors for masker tests, written from a few readable figures, and the
// checks that read a finished mask back as drops on paper.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"

struct MaskSetup {
    const char* name = "";
    std::uint16_t passes = 2;
    std::uint16_t advance = 8;  // base-mask rows per pass
    std::uint16_t overlap = 0;  // base-mask rows
    std::uint16_t sine = 0;     // base-mask rows
    std::uint16_t shiftedRange = 0;
    std::uint16_t sinePeriods = 1;
    std::uint16_t width = 16;    // base-mask columns
    std::uint16_t expVert = 1;   // total, doubling included
    std::uint16_t expHor = 1;
    std::vector<std::uint32_t> tile = {};  // expansion tile; empty: the sub-positions reversed
    std::uint16_t doubleVert = 1;
    std::uint16_t doubleHor = 1;
    std::uint16_t vpc = 1;
    std::uint16_t subSweeps = 1;
    std::uint16_t subSweepOffset = 0;
    std::uint16_t overload = 100;
    std::uint16_t depletion = 0;
    std::uint16_t exK = 0;
    std::uint16_t bits = 2;
    std::vector<std::uint16_t> drops = {1, 2};
    std::uint16_t flags = 0;
    std::uint16_t fullTaper = 0;
    std::uint16_t taperRamp = 0;
    std::uint16_t firstNozzle = 1;  // of sub-sweep 1
    std::uint16_t extraRows = 0;    // pen rows below the pattern
    std::uint16_t seed = 0;
    std::uint16_t stride = 1;
    std::vector<std::uint16_t> dead = {};  // dead nozzles; replacement is on when any
    std::uint32_t maskerMemory = FWGeneratedMaskDesc::kDefaultMaskerMemory;

    int Height() const { return passes * advance + overlap + sine; }  // base rows
    int PenHeight() const { return Height() * expVert + firstNozzle - 1 + extraRows; }
    int FirstNozzle(int subSweep) const { return firstNozzle - (subSweep - 1) * subSweepOffset; }
};

// Small masks over the axes that shape a mask without removing or moving
// drops: passes, overlap, shifted boundary, tapers, expansion, doubling,
// blocks, levels and seeds.
std::vector<MaskSetup> ConservingSetups();

std::unique_ptr<FWGeneratedMaskDesc> Describe(const MaskSetup& setup, int subSweep = 1);
std::unique_ptr<CPrintMask> Generate(const MaskSetup& setup, int subSweep = 1);

// A finished mask with the first nozzle its pattern was placed at.
struct PlacedMask {
    const CPrintMask* mask;
    int firstNozzle;
};

// Print positions of data pixel (t, c) whose code lies in 1..level, over all
// passes of all the masks given.
int Printed(const MaskSetup& setup, std::span<const PlacedMask> masks, int t, int c, int level);
// The same, counting positions whose code lies in 1..level in two masks at
// once.
int PrintedInBoth(const MaskSetup& setup, const PlacedMask& a, const PlacedMask& b, int t, int c);

// The mask as bytes, rows x allocated columns.
std::vector<std::int8_t> Bytes(const CPrintMask& mask);
