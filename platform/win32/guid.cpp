/*
 * Has the system's COM library make a new GUID and copies it out only on a zero result, leaving
 * *guid untouched otherwise.
 */
#include "platform/win32/windows_api.h"

#include <cstring>

#include "platform/shared/system.h"

namespace win::system {

static_assert(sizeof(GUID) == sizeof(::GUID));

HRESULT NewGuid(GUID* guid) {
    ::GUID made{};
    const ::HRESULT result = ::CoCreateGuid(&made);
    if (result != 0) return static_cast<HRESULT>(result);
    std::memcpy(guid, &made, sizeof made);
    return S_OK;
}

}  // namespace win::system
