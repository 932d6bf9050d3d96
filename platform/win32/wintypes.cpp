#include "platform/win32/windows_api.h"

#include "platform/wintypes.h"

namespace win {

// The system's own per-thread code, so the spooler and other callers see it.
void SetLastError(DWORD code) { ::SetLastError(code); }
DWORD GetLastError() { return ::GetLastError(); }

}  // namespace win
