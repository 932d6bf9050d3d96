// Threads, critical sections and Sleep as the modules use them.  Sleep goes
// through a replaceable hook so tests can run paced code without real delays.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace win {

// Re-entrant, like a Win32 critical section.
class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

// A thread that is always joined before it is destroyed.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) : thread_(std::move(body)) {}
    ~Thread() { Join(); }
    Thread(Thread&&) = default;
    Thread& operator=(Thread&& other) {
        Join();
        thread_ = std::move(other.thread_);
        return *this;
    }

    bool Joinable() const { return thread_.joinable(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

using SleepHook = std::function<void(std::uint32_t milliseconds)>;

void Sleep(std::uint32_t milliseconds);
// Replaces the sleep for the whole process; an empty hook restores real sleeps.
void SetSleepHook(SleepHook hook);

}  // namespace win
