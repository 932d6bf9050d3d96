/*
 * Serves global memory from malloc while tests steer failures and read how many blocks are still
 * held. Each request asks ShouldFail first, so an injected failure reaches neither the heap nor
 * the count.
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
bool failAll = false;
std::atomic<long> outstanding{0};

bool ShouldFail() {
    std::lock_guard<std::mutex> lock(failMutex);
    if (failAll) return true;
    // The countdown fires once and then rests at 0: after FailAllocation(2) the next call takes it
    // from 2 to 1 and goes on, and the one after reaches 0 and fails.
    if (failCountdown > 0 && --failCountdown == 0) return true;
    return false;
}
}  // namespace

void* GlobalAlloc(DWORD flags, std::size_t bytes) {
    if (ShouldFail()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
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
    failAll = false;
}

void FakeGlobalMemory::FailAll() {
    std::lock_guard<std::mutex> lock(failMutex);
    failAll = true;
}

long FakeGlobalMemory::Outstanding() { return outstanding.load(); }

}  // namespace win
