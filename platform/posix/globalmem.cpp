/*
 * Backs global memory with malloc, counts the blocks not yet freed and lets a test make one later
 * allocation fail. The failure is decided before malloc is called, so it leaves the count alone.
 */
#include "platform/globalmem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win {

namespace {
std::mutex failMutex;
int failCountdown = 0;
std::atomic<long> outstanding{0};

bool ShouldFail() {
    std::lock_guard<std::mutex> lock(failMutex);
    // The first test stops the countdown at 0, so one setting fails one allocation.
    return failCountdown > 0 && --failCountdown == 0;
}
}  // namespace

void* GlobalAlloc(DWORD flags, std::size_t bytes) {
    if (ShouldFail()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(block, 0, bytes);
    ++outstanding;
    return block;
}

void* GlobalFree(void* block) {
    if (block) {
        std::free(block);
        --outstanding;
    }
    return nullptr;
}

void FakeGlobalMemory::FailAllocation(int nth) {
    std::lock_guard<std::mutex> lock(failMutex);
    failCountdown = nth;
}

long FakeGlobalMemory::Outstanding() { return outstanding.load(); }

}  // namespace win
