/*
 * Keeps a separate last error code for each thread, initially ERROR_SUCCESS.
 */
#include "platform/wintypes.h"

namespace win {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

void SetLastError(DWORD code) { lastError = code; }
DWORD GetLastError() { return lastError; }

}  // namespace win
