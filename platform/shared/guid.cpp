/*
 * Hands out GUIDs from a replaceable source, or from the system while no source is set.
 */
#include "platform/guid.h"

#include <mutex>

#include "platform/shared/system.h"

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
        // The source runs with this lock held, so it must not call CoCreateGuid or SetGuidSource
        // itself.
        std::lock_guard<std::mutex> lock(sourceMutex);
        if (Source()) {
            *guid = Source()();
            return S_OK;
        }
    }
    return system::NewGuid(guid);
}

void SetGuidSource(GuidSource source) {
    std::lock_guard<std::mutex> lock(sourceMutex);
    Source() = std::move(source);
}

}  // namespace win
