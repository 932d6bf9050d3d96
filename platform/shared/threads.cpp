/*
 * Sleeps through a process-wide hook when one is set, otherwise through the system.
 */
#include "platform/threads.h"

#include <memory>
#include <mutex>

#include "platform/shared/system.h"

namespace win {

namespace {
std::mutex hookMutex;
std::shared_ptr<SleepHook> sleepHook;
}  // namespace

void Sleep(std::uint32_t milliseconds) {
    // This copy keeps the hook alive once the lock is dropped, so a hook may run long, or call
    // Sleep or SetSleepHook, without blocking on the mutex.
    std::shared_ptr<SleepHook> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = sleepHook;
    }
    if (hook && *hook) {
        (*hook)(milliseconds);
        return;
    }
    system::Sleep(milliseconds);
}

void SetSleepHook(SleepHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    sleepHook = hook ? std::make_shared<SleepHook>(std::move(hook)) : nullptr;
}

}  // namespace win
