// Zero-filled fixed blocks and wide-string copies for the monitor's records.
#pragma once

#include <cstddef>
#include <new>

#include "platform/wintypes.h"

namespace zemvimon {

// Null on failure.
void* AllocZeroed(std::size_t bytes);
void FreeZeroed(void* block);

// A record whose fields start out zero, in a fixed block; null on failure.
template <typename Record>
Record* NewRecord(std::size_t extraBytes = 0) {
    void* block = AllocZeroed(sizeof(Record) + extraBytes);
    return block ? new (block) Record() : nullptr;
}

template <typename Record>
void DeleteRecord(Record* record) {
    if (record == nullptr) return;
    record->~Record();
    FreeZeroed(record);
}

// A whole copy of the string and its terminator; null for null or on failure.
win::WCHAR* DuplicateWideString(const win::WCHAR* text);
std::size_t WideLength(const win::WCHAR* text);
// Equal with every letter's case folded, as lstrcmpiW compares.
bool SameTextIgnoringCase(const win::WCHAR* a, const win::WCHAR* b);

}  // namespace zemvimon
