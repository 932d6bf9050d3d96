// A check of the masker and the packers: reports through the engine's check
// routine and answers whether it held, so the step can stop where going on
// would index outside a buffer.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

inline bool Check(bool condition, const char* message) {
    AssertStub(condition, 0, message, 0, "uber");
    return condition;
}
