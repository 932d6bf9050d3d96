// What the print-mode state machine asks of the swath cutter that steps it:
// the sweep source its sweeps are made for, the shingle passes, and the values
// stamped into every later sweep.  The swath cutter implements it; tests use
// a recording one.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CMachineCutter : public CSweepSource {
public:
    // Every shingler of the selector goes to the pass.
    virtual void SetPass(std::uint32_t selector, std::uint32_t pass) = 0;
    virtual void SetSweepValue(std::int32_t value) = 0;
    virtual void SetSweepPair(std::int32_t first, std::int32_t second) = 0;
};
