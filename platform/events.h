// Events, named or not, threads, and waits on them with time-outs.  Named
// events are shared by name within the process, as kernel objects are within a
// session.  A thread's handle is signalled when the thread has ended.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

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
inline constexpr DWORD STILL_ACTIVE = 259;

// Who may do what with an object: the access-allowed entries of its DACL.
enum class Trustee { AuthenticatedUsers, LocalSystem, Administrators };
struct AccessAllowed {
    Trustee trustee;
    DWORD access;
};
struct SECURITY_DESCRIPTOR {
    std::vector<AccessAllowed> dacl;
};
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    SECURITY_DESCRIPTOR* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// An existing name gives a new handle to that event and ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const WCHAR* name);
HANDLE OpenEventW(DWORD access, BOOL inherit, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Any-of waits only; the lowest signalled index wins.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
// Closing the handle of a thread that has ended joins it; one still running
// is left to finish on its own, as the system does.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// A thread that holds the library its start routine lies in for as long as it
// runs.  The hold is taken here, before the thread can run, from the start
// routine's address; the thread gives it back as its very last act (on
// Windows through FreeLibraryAndExitThread, so no code of the library runs
// after it).  The library's unload therefore never waits for such a thread,
// and never takes its code from under it: a thread that outlives the last
// other reference unloads the library as it ends.  The handle is as
// CreateThread's.
HANDLE CreateLibraryThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId);

// The test side.
class FakeEvents {
public:
    static bool Exists(const WString& name);
    static bool IsSignalled(const WString& name);
    static bool Set(const WString& name);
    static int OpenHandleCount();
    // The DACL the event of that name was made with; empty when none was given.
    static std::vector<AccessAllowed> Dacl(const WString& name);
    static bool Inheritable(const WString& name);
    // Threads of CreateLibraryThread that hold their library now.
    static int LibraryHolds();
};

}  // namespace win
