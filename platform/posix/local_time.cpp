#include "platform/local_time.h"

#include <mutex>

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
        std::lock_guard<std::mutex> lock(clockMutex);
        if (Clock()) return Clock()(out);
    }
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    return localtime_r(&now, out) != nullptr;
}

void SetLocalClock(LocalClock clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    Clock() = std::move(clock);
}

}  // namespace win
