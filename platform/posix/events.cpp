/*
 * Events and threads are one kind of object here, so a single wait routine serves both: a thread
 * is an object that becomes signalled when its routine returns. A handle is a small heap cell,
 * listed in a set, that shares ownership of its object. Calls take the one mutex in State, check
 * the handle against that set, then read or change the object. A set event or an ended thread
 * wakes every waiter, and each looks at its own handles again. Names map to weak pointers, so a
 * named event lasts only as long as some handle to it.
 */
#include "platform/events.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace win {

namespace {

struct EventObject {
    bool signalled = false;
    // Thread objects keep this default, so an ended thread satisfies any number of waits.
    bool manualReset = true;
    std::vector<AccessAllowed> dacl;
    bool inheritable = false;
    // Threads only: signalled when the thread has ended.
    std::thread thread;
    DWORD exitCode = STILL_ACTIVE;
};

// Each create or open makes its own cell, so two handles to one event differ in address and are
// closed separately.
struct EventHandle {
    std::shared_ptr<EventObject> event;
};

// One lock and one condition for every event keeps multi-object waits simple.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::u16string, std::weak_ptr<EventObject>> named;
    std::set<EventHandle*> handles;
    DWORD nextThreadId = 1000;
    int libraryHolds = 0;
};

State& S() {
    static State state;
    return state;
}

// The address is searched for in the set before it is dereferenced, so null or an unlisted pointer
// yields null. The caller holds the mutex, and uses the result only while it does.
EventObject* Lookup(HANDLE handle) {
    auto* h = static_cast<EventHandle*>(handle);
    return S().handles.count(h) ? h->event.get() : nullptr;
}

HANDLE NewHandle(std::shared_ptr<EventObject> event) {
    auto* handle = new EventHandle{std::move(event)};
    S().handles.insert(handle);
    return handle;
}

// An entry whose event is gone locks to null, so its name counts as free; the stale entry stays
// until the name is created again.
std::shared_ptr<EventObject> FindNamed(const WString& name) {
    auto found = S().named.find(name);
    return found == S().named.end() ? nullptr : found->second.lock();
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (name != nullptr && *name != 0) {
        if (auto existing = FindNamed(name)) {
            // The caller still gets a working handle; the error code is how it learns that its
            // reset mode, initial state and security were ignored in favour of the existing
            // event's.
            SetLastError(ERROR_ALREADY_EXISTS);
            return NewHandle(existing);
        }
    }
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset != 0;
    event->signalled = initialState != 0;
    if (security) {
        if (security->lpSecurityDescriptor) event->dacl = security->lpSecurityDescriptor->dacl;
        event->inheritable = security->bInheritHandle != 0;
    }
    if (name != nullptr && *name != 0) S().named[name] = event;
    // Clears any older code, so that ERROR_ALREADY_EXISTS after a success can only mean an
    // existing event.
    SetLastError(ERROR_SUCCESS);
    return NewHandle(event);
}

// The access and inheritance arguments are ignored. An empty name finds nothing, since
// CreateEventW never stores one.
HANDLE OpenEventW(DWORD, BOOL, const WCHAR* name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto existing = name ? FindNamed(name) : nullptr;
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return NewHandle(existing);
}

BOOL SetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> lock(S().mutex);
    EventObject* event = Lookup(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    event->signalled = true;
    // Waiters for different events share this condition, so waking just one might pick a thread
    // that waits for something else.
    S().changed.notify_all();
    return TRUE_;
}

BOOL ResetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> lock(S().mutex);
    EventObject* event = Lookup(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    event->signalled = false;
    return TRUE_;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<EventObject> object;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto* h = static_cast<EventHandle*>(handle);
        if (S().handles.erase(h) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE_;
        }
        // The object is taken out of the cell so that it outlives the lock; for the last handle of
        // an event, it is destroyed on return.
        object = std::move(h->event);
        ended = object->signalled;
        delete h;
    }
    // Outside the lock: a thread takes it to say it has ended.
    if (object->thread.joinable()) {
        // A joinable std::thread must be joined or detached before it is destroyed. An ended one
        // has only to leave its last block, so the join is short; a running one is detached, and
        // its own reference keeps the object alive until it finishes.
        if (ended)
            object->thread.join();
        else
            object->thread.detach();
    }
    return TRUE_;
}

namespace {

// Here a library is never unloaded under a thread: the hold is a count that
// tests read, dropped just before the thread's handle says it has ended, as
// the system's is.
HANDLE StartThread(LPTHREAD_START_ROUTINE start, void* parameter, bool holdsLibrary, DWORD* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<EventObject>();
    // Held until the handle exists: the new thread needs this mutex to report its end, so even a
    // routine that returns at once cannot do so before the thread member and the handle are in
    // place.
    std::lock_guard<std::mutex> lock(S().mutex);
    if (holdsLibrary) ++S().libraryHolds;
    try {
        object->thread = std::thread([object, start, parameter, holdsLibrary] {
            // Runs without the mutex, so the routine can itself set, wait for or close events.
            DWORD code = start(parameter);
            std::lock_guard<std::mutex> ended(S().mutex);
            if (holdsLibrary) --S().libraryHolds;
            // Stored before the signal and under the same lock, so whoever sees the thread as
            // ended also reads its final code.
            object->exitCode = code;
            object->signalled = true;
            S().changed.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread was started to drop the hold, so it is taken back here.
        if (holdsLibrary) --S().libraryHolds;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = NewHandle(object);
    // Incremented before use, so the first id handed out is 1001.
    if (threadId) *threadId = ++S().nextThreadId;
    return handle;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD,
                    DWORD* threadId) {
    return StartThread(start, parameter, false, threadId);
}

HANDLE CreateLibraryThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId) {
    return StartThread(start, parameter, true, threadId);
}

// A thread that is still running reports STILL_ACTIVE, the value its object starts with.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    std::lock_guard<std::mutex> lock(S().mutex);
    EventObject* object = Lookup(thread);
    if (object == nullptr || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    *exitCode = object->exitCode;
    return TRUE_;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE_, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(S().mutex);
    // Only waits for any one of the handles are supported; a wait for all is refused rather than
    // treated as something weaker.
    if (count == 0 || handles == nullptr || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Fixed once, so wake-ups caused by other events do not lengthen the wait. With INFINITE it is
    // computed but not used.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool timedOut = false;
    for (;;) {
        // The handles are scanned in order after each wake-up, so the lowest signalled index wins:
        // with the first unset and the second set, the result is WAIT_OBJECT_0 + 1. A handle
        // closed by another thread during the wait makes the next scan fail.
        for (DWORD i = 0; i < count; ++i) {
            EventObject* event = Lookup(handles[i]);
            if (!event) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            if (event->signalled) {
                // Cleared under the same lock that saw it set, so one signal of an auto-reset
                // event releases one waiter.
                if (!event->manualReset) event->signalled = false;
                return WAIT_OBJECT_0 + i;
            }
        }
        // The look after a time-out is the last: a set that raced it still counts.
        if (timedOut) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE)
            S().changed.wait(lock);
        else
            timedOut = S().changed.wait_until(lock, deadline) == std::cv_status::timeout;
    }
}

bool FakeEvents::Exists(const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindNamed(name) != nullptr;
}

bool FakeEvents::IsSignalled(const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto event = FindNamed(name);
    return event && event->signalled;
}

// Works by name without opening a handle, so the count of open handles does not change.
bool FakeEvents::Set(const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto event = FindNamed(name);
    if (!event) return false;
    event->signalled = true;
    S().changed.notify_all();
    return true;
}

std::vector<AccessAllowed> FakeEvents::Dacl(const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto event = FindNamed(name);
    return event ? event->dacl : std::vector<AccessAllowed>{};
}

bool FakeEvents::Inheritable(const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto event = FindNamed(name);
    return event && event->inheritable;
}

int FakeEvents::LibraryHolds() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().libraryHolds;
}

int FakeEvents::OpenHandleCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().handles.size());
}

}  // namespace win
