/*
 * Suspends the calling thread through the system's own millisecond sleep.
 */
#include "platform/win32/windows_api.h"

#include "platform/shared/system.h"

namespace win::system {

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace win::system
