// Buffers of the masker, the mask packer and the nozzle replacer.  They come
// from a non-throwing allocation: a buffer that cannot be had is a null
// pointer, which the step turns into "no mask" with nothing left behind.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace maskalloc {

// True when the test hook wants this allocation to fail.
bool Refused();

}  // namespace maskalloc

// Uninitialised array of `count` elements, or null.
template <class T>
std::unique_ptr<T[]> TryAllocate(std::size_t count) {
    if (maskalloc::Refused()) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Zero-filled array of `count` elements, or null.
template <class T>
std::unique_ptr<T[]> TryAllocateZeroed(std::size_t count) {
    if (maskalloc::Refused()) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// Test hook, per thread: the allocation after `successes` more successful
// ones fails (once); -1 turns the hook off.
void FailMaskAllocationAfter(int successes);
