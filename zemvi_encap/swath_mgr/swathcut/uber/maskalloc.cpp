/*
 * Counts down a thread's allocations and refuses one.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

namespace {
thread_local int allocationsBeforeFailure = -1;
}

bool maskalloc::Refused() {
    if (allocationsBeforeFailure < 0) return false;
    if (allocationsBeforeFailure-- > 0) return false;
    // Reached from 0, which the decrement has already turned into -1, disarming the hook.
    return true;
}

void FailMaskAllocationAfter(int successes) { allocationsBeforeFailure = successes; }
