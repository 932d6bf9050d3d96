/*
 * Hands each failed check to the calling thread's hook, and drops it when none is installed, so
 * callers carry on after a failure and must handle the bad case themselves.
 */
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

#include <utility>

namespace {
thread_local AssertHook assertHook;
}

void AssertStub(bool condition, int level, const char* message, int line, const char* file) {
    if (condition || !assertHook) return;
    assertHook(AssertFailure{level, message, line, file});
}

AssertHook SetAssertHook(AssertHook hook) { return std::exchange(assertHook, std::move(hook)); }
