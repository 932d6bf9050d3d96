// The C library's calendar time broken down into local time.  Tests may
// install a fixed clock.
#pragma once

#include <ctime>
#include <functional>

namespace win {

// False when the local time is not available.
bool CurrentLocalTime(std::tm* out);

using LocalClock = std::function<bool(std::tm* out)>;
// An empty clock restores the system's.
void SetLocalClock(LocalClock clock);

}  // namespace win
