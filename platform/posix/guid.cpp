#include "platform/guid.h"

#include <mutex>
#include <random>

namespace win {

namespace {
std::mutex sourceMutex;
GuidSource& Source() {
    static GuidSource source;
    return source;
}
}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        if (Source()) {
            *guid = Source()();
            return S_OK;
        }
    }
    std::random_device random;
    guid->Data1 = random();
    std::uint32_t mid = random();
    guid->Data2 = static_cast<WORD>(mid);
    guid->Data3 = static_cast<WORD>((mid >> 16 & 0x0FFF) | 0x4000);
    for (BYTE& b : guid->Data4) b = static_cast<BYTE>(random());
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

void SetGuidSource(GuidSource source) {
    std::lock_guard<std::mutex> lock(sourceMutex);
    Source() = std::move(source);
}

}  // namespace win
