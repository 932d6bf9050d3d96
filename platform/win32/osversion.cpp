// The system's version report.  Without a manifest naming later systems it
// reports 6.2 at most, which the monitor treats as any 6.x.
#include "platform/osversion.h"

#include "platform/win32/windows_api.h"

namespace win {

BOOL GetVersionExW(OSVERSIONINFOW* info) { return ::GetVersionExW(reinterpret_cast<::OSVERSIONINFOW*>(info)); }

}  // namespace win
