/*
 * Maps the portable event, wait and thread calls onto the system's own. Most pass straight
 * through; the work lies in two places. A portable security descriptor is rebuilt as a system one
 * for the length of the create call, and a thread's start routine and parameter travel in a heap
 * record that the new thread takes over and frees. A library thread also carries a reference to
 * the library its start routine lives in, and gives it up as it exits.
 */
#include "platform/win32/windows_api.h"

#include <memory>
#include <vector>

#include "platform/events.h"

namespace win {

namespace {

// Both types hold 16-bit units on Windows, so only the pointer type changes; null stays null and
// still means an unnamed event.
const wchar_t* Wide(const WCHAR* text) { return reinterpret_cast<const wchar_t*>(text); }

::WELL_KNOWN_SID_TYPE SidType(Trustee trustee) {
    switch (trustee) {
        case Trustee::AuthenticatedUsers: return WinAuthenticatedUserSid;
        case Trustee::LocalSystem: return WinLocalSystemSid;
        case Trustee::Administrators: return WinBuiltinAdministratorsSid;
    }
    // Reached only by a value outside the enumeration; the null SID stands for no account, so such
    // an entry gives nobody access.
    return WinNullSid;
}

// A system security descriptor with the given access-allowed entries, alive
// as long as this object.
class SystemSecurity {
public:
    explicit SystemSecurity(const SECURITY_DESCRIPTOR& descriptor) {
        // An upper bound: the list's header, then for each entry its fixed part and the longest
        // possible SID. With 8, 12 and 68 bytes, two entries reserve 8 + 2 * 80 = 168.
        DWORD aclSize = sizeof(::ACL);
        for (std::size_t i = 0; i < descriptor.dacl.size(); ++i) {
            aclSize += sizeof(::ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE;
        }
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<::ACL*>(acl_.data());
        ok_ = ::InitializeSecurityDescriptor(&system_, SECURITY_DESCRIPTOR_REVISION) &&
              ::InitializeAcl(acl, aclSize, ACL_REVISION);
        for (const AccessAllowed& entry : descriptor.dacl) {
            BYTE sid[SECURITY_MAX_SID_SIZE];
            ::DWORD sidSize = sizeof sid;
            // Once a step fails, ok_ stays false and the remaining system calls are skipped. The
            // SID buffer can be local because the call copies it into the list.
            ok_ = ok_ && ::CreateWellKnownSid(SidType(entry.trustee), nullptr, sid, &sidSize) &&
                  ::AddAccessAllowedAce(acl, ACL_REVISION, entry.access, sid);
        }
        // The descriptor only points at the list. With no entries the list is present but empty,
        // which denies everyone, unlike a missing list, which admits everyone.
        ok_ = ok_ && ::SetSecurityDescriptorDacl(&system_, TRUE, acl, FALSE);
    }
    bool Ok() const { return ok_; }
    ::SECURITY_DESCRIPTOR* Get() { return &system_; }

private:
    ::SECURITY_DESCRIPTOR system_{};
    // system_ points into this buffer, so it must not be resized after construction, nor the
    // object copied or moved.
    std::vector<BYTE> acl_;
    bool ok_ = false;
};

struct ThreadStart {
    LPTHREAD_START_ROUTINE start;
    void* parameter;
};

::DWORD WINAPI RunThread(void* argument) {
    // Takes ownership of the record that CreateThread allocated and frees it when the start
    // routine returns.
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    return start->start(start->parameter);
}

struct LibraryThreadStart {
    LPTHREAD_START_ROUTINE start;
    void* parameter;
    ::HMODULE library;
};

::DWORD WINAPI RunLibraryThread(void* argument) {
    // Copied out and freed before the routine runs, since the exit call below never returns and no
    // destructor here would run after it.
    const LibraryThreadStart begin = *static_cast<LibraryThreadStart*>(argument);
    delete static_cast<LibraryThreadStart*>(argument);
    const DWORD code = begin.start(begin.parameter);
    // This call may unload the library that holds this very code: it never
    // returns, and nothing of the library runs after it.
    ::FreeLibraryAndExitThread(begin.library, code);
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    if (security == nullptr) return ::CreateEventW(nullptr, manualReset, initialState, Wide(name));
    ::SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, security->bInheritHandle};
    // Declared outside the block because attributes points into it, and it must live until the
    // system call has returned.
    std::unique_ptr<SystemSecurity> descriptor;
    if (security->lpSecurityDescriptor != nullptr) {
        descriptor = std::make_unique<SystemSecurity>(*security->lpSecurityDescriptor);
        // No event is created when the descriptor cannot be built, rather than one with default
        // access.
        if (!descriptor->Ok()) return nullptr;
        attributes.lpSecurityDescriptor = descriptor->Get();
    }
    return ::CreateEventW(&attributes, manualReset, initialState, Wide(name));
}

// The leading :: picks the system's function; without it these wrappers would call themselves.
HANDLE OpenEventW(DWORD access, BOOL inherit, const WCHAR* name) { return ::OpenEventW(access, inherit, Wide(name)); }
BOOL SetEvent(HANDLE event) { return ::SetEvent(event); }
BOOL ResetEvent(HANDLE event) { return ::ResetEvent(event); }
BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return ::WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// The system calls its start routine with its own calling convention.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId) {
    ::SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, security != nullptr ? security->bInheritHandle : 0};
    auto* begin = new ThreadStart{start, parameter};
    HANDLE thread = ::CreateThread(security != nullptr ? &attributes : nullptr, stackSize, RunThread, begin, flags,
                                   reinterpret_cast<::DWORD*>(threadId));
    // Freed here only when no thread was made; otherwise RunThread owns the record and may already
    // have deleted it.
    if (thread == nullptr) delete begin;
    return thread;
}

HANDLE CreateLibraryThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId) {
    // Held by a unique_ptr so that both failure returns below free it.
    auto begin = std::make_unique<LibraryThreadStart>(LibraryThreadStart{start, parameter, nullptr});
    // Taken by the starting thread, which runs in the library: it cannot be
    // unloaded before the new thread holds it.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<const wchar_t*>(reinterpret_cast<void*>(start)), &begin->library)) {
        return nullptr;
    }
    const ::HMODULE library = begin->library;
    HANDLE thread =
        ::CreateThread(nullptr, 0, RunLibraryThread, begin.get(), 0, reinterpret_cast<::DWORD*>(threadId));
    // No thread will give the library reference back, so it is dropped here.
    if (thread == nullptr) {
        ::FreeLibrary(library);
        return nullptr;
    }
    // Only forgets the pointer without touching the record, which the new thread may have freed by
    // now.
    static_cast<void>(begin.release());  // the thread's now
    return thread;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    // For threads started here this is the start routine's return value, passed on by RunThread or
    // RunLibraryThread.
    return ::GetExitCodeThread(thread, reinterpret_cast<::DWORD*>(exitCode));
}

}  // namespace win
