// Text for an attached debugger, through the system.
#include "platform/debugout.h"

#include <windows.h>

namespace win {

void OutputDebugStringA(const char* text) { ::OutputDebugStringA(text); }

}  // namespace win
