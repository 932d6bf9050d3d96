/*
 * Tells the local time by a replaceable clock, or by the system while none is set.
 */
#include "platform/local_time.h"

#include <mutex>

#include "platform/shared/system.h"

namespace win {

namespace {
std::mutex clockMutex;
LocalClock& Clock() {
    static LocalClock clock;
    return clock;
}
}  // namespace

bool CurrentLocalTime(std::tm* out) {
    {
        // Held through the clock's own call, so a clock must not call either function here.
        std::lock_guard<std::mutex> lock(clockMutex);
        if (Clock()) return Clock()(out);
    }
    return system::LocalTime(out);
}

void SetLocalClock(LocalClock clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    Clock() = std::move(clock);
}

}  // namespace win
