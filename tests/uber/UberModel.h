// A second, independent reading of how a computed print mode lays out its
// passes, advances and nozzle windows, for the two-plane-group machines
// (groups 0 and 1).  It works from the description and the job alone, in
// plain integers, without the engine's code, so the engine's answers can be
// compared with it field by field.
#pragma once

#include <array>
#include <map>
#include <string>

#include "uber/UberFixture.h"

namespace ubermodel {

struct SlotResult {
    int firstNozzle = 0, lastNozzleSpan = 0, overlap = 0, sineAmplitude = 0, rowShift = 0, nozzleCount = 0;
    int maskPasses = 0, passesPerSubSweep = 0, expHor = 0, expVert = 0, vpc = 0, maskResX = 0, maskResY = 0;
    int subSweepOffset = 0;
};

struct GroupResult {
    bool installed = false;
    int uniformAdvance = 0, blackSpan = 0, colorSpan = 0, blackFirst = 0, colorFirst = 0, subAdvanceSpan = 0;
    std::map<int, SlotResult> slots;  // by pen slot
};

struct ModelResult {
    std::array<GroupResult, 2> groups;
    int minAdvanceStep = 0;
};

// Valid only for descriptions without address modes, overload, depletion or
// pen masks, whose advances exceed their overlaps.
ModelResult Compute(const uberfix::Description& d);

}  // namespace ubermodel
