// Events, named or not, and waits on them with time-outs.  Named events are
// shared by name within the process, as kernel objects are within a session.
#pragma once

#include "platform/wintypes.h"

namespace win {

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;

// An existing name gives a new handle to that event and ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const WCHAR* name);
HANDLE OpenEventW(DWORD access, BOOL inherit, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Any-of waits only; the lowest signalled index wins.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// The test side.
class FakeEvents {
public:
    static bool Exists(const WString& name);
    static bool IsSignalled(const WString& name);
    static bool Set(const WString& name);
    static int OpenHandleCount();
};

}  // namespace win
