// Fixed global memory blocks from the system.
#include "platform/globalmem.h"

#include <windows.h>

namespace win {

void* GlobalAlloc(DWORD flags, std::size_t bytes) { return ::GlobalAlloc(flags, bytes); }

void* GlobalFree(void* block) { return ::GlobalFree(block); }

}  // namespace win
