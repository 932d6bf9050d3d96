/*
 * Fills a GUID with random bits, then forces the version and variant bits.
 */
#include <random>

#include "platform/shared/system.h"

namespace win::system {

// A random (version 4) GUID.
HRESULT NewGuid(GUID* guid) {
    std::random_device random;
    guid->Data1 = random();
    std::uint32_t mid = random();
    guid->Data2 = static_cast<WORD>(mid);
    // For mid 0xABCD1234, Data2 is 0x1234 and Data3 is 0x4BCD.
    guid->Data3 = static_cast<WORD>((mid >> 16 & 0x0FFF) | 0x4000);
    for (BYTE& b : guid->Data4) b = static_cast<BYTE>(random());
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

}  // namespace win::system
