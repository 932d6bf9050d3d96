// Text for an attached debugger, through the system.
#include "platform/debugout.h"

#include "platform/win32/windows_api.h"

namespace win {

void OutputDebugStringA(const char* text) { ::OutputDebugStringA(text); }

}  // namespace win
