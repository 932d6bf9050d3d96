/*
 * Hands out zero-filled fixed blocks for the monitor's records and copies wide strings into such
 * blocks, so a copied string is released with FreeZeroed.
 */
#include "language_monitor/MonitorMemory.h"

#include <cstring>

#include "platform/globalmem.h"
#include "platform/wstrings.h"

namespace zemvimon {

void* AllocZeroed(std::size_t bytes) { return win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, bytes); }

void FreeZeroed(void* block) { win::GlobalFree(block); }

std::size_t WideLength(const win::WCHAR* text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

win::WCHAR* DuplicateWideString(const win::WCHAR* text) {
    if (text == nullptr) return nullptr;
    std::size_t n = WideLength(text);
    auto* copy = static_cast<win::WCHAR*>(AllocZeroed((n + 1) * sizeof(win::WCHAR)));
    // The terminator comes from the zeroed block, not the copy: 3 characters of text get room for
    // 4.
    if (copy) std::memcpy(copy, text, n * sizeof(win::WCHAR));
    return copy;
}

bool SameTextIgnoringCase(const win::WCHAR* a, const win::WCHAR* b) { return win::lstrcmpiW(a, b) == 0; }

}  // namespace zemvimon
