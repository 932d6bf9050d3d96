#include "platform/win32/windows_api.h"

#include "platform/debugout.h"

namespace win {

// To the attached debugger; nothing is kept, so there is nothing to take.
void OutputDebugStringA(const char* text) { ::OutputDebugStringA(text != nullptr ? text : ""); }

std::vector<std::string> DebugOutput::Take() { return {}; }

}  // namespace win
