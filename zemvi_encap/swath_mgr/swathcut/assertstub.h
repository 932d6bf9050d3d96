// The swath engine's check routine.  A failed check reports nothing and the
// caller goes on (or stops with its own failure value where going on would be
// harmful); tests may install a hook to see which checks fired.
#pragma once

#include <functional>

struct AssertFailure {
    int level;
    const char* message;
    int line;
    const char* file;
};

using AssertHook = std::function<void(const AssertFailure&)>;

void AssertStub(bool condition, int level, const char* message, int line, const char* file);

// Hooks are per thread, so parallel engines in one test process stay apart.
// Returns the hook that was installed before.
AssertHook SetAssertHook(AssertHook hook);

#define ZASSERT(cond, level, message) AssertStub((cond), (level), (message), __LINE__, __FILE__)
