/*
 * Blocks the calling thread for at least the given number of milliseconds.
 */
#include <chrono>
#include <thread>

#include "platform/shared/system.h"

namespace win::system {

void Sleep(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace win::system
