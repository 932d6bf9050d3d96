#include "platform/threads.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace win {

namespace {
std::mutex hookMutex;
std::shared_ptr<SleepHook> sleepHook;
}  // namespace

void Sleep(std::uint32_t milliseconds) {
    std::shared_ptr<SleepHook> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = sleepHook;
    }
    if (hook && *hook) {
        (*hook)(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepHook(SleepHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    sleepHook = hook ? std::make_shared<SleepHook>(std::move(hook)) : nullptr;
}

}  // namespace win
