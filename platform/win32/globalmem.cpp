// Fixed global memory blocks from the system.
#include "platform/globalmem.h"

#include "platform/win32/windows_api.h"

namespace win {

void* GlobalAlloc(DWORD flags, std::size_t bytes) { return ::GlobalAlloc(flags, bytes); }

void* GlobalFree(void* block) { return ::GlobalFree(block); }

}  // namespace win
