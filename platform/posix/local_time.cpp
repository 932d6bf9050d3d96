/*
 * Reads the clock and breaks it down with localtime_r into the caller's buffer.
 */
#include "platform/shared/system.h"

namespace win::system {

bool LocalTime(std::tm* out) {
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    return localtime_r(&now, out) != nullptr;
}

}  // namespace win::system
