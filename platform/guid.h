// CoCreateGuid as the render modules use it for job ids.  The stand-in draws
// random GUIDs; tests may install a source of fixed ones.
#pragma once

#include <functional>

#include "platform/wintypes.h"

namespace win {

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

HRESULT CoCreateGuid(GUID* guid);

using GuidSource = std::function<GUID()>;
// An empty source restores random GUIDs.
void SetGuidSource(GuidSource source);

}  // namespace win
