// Fixed global memory blocks, with a failure that tests can inject.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

inline constexpr DWORD GMEM_FIXED = 0x0000;
inline constexpr DWORD GMEM_ZEROINIT = 0x0040;

// Null with ERROR_NOT_ENOUGH_MEMORY on failure.
void* GlobalAlloc(DWORD flags, std::size_t bytes);
void* GlobalFree(void* block);  // null on success, as the system's

// The test side.
class FakeGlobalMemory {
public:
    // The n-th allocation from now (1 = the next) fails; 0 turns failures off.
    static void FailAllocation(int nth);
    static long Outstanding();
};

}  // namespace win
