/*
 * Runs the control side of one print job: named events and registry values through which a status
 * user interface can cancel or continue it, and a thread that keeps the port status current.
 * InitJobControl fills the record, JobControlBegin opens the registry key and the channel, and
 * JobControlEnd stops the thread before it takes either away. Each round of the thread turns
 * registry requests into a job state and passes the channel's status text to ApplyDeviceStatus.
 * DeviceCancelPending and CancelCountdown, shared with the status mapping, decide when a job
 * cancelled at the printer is deleted from the spooler.
 */
#include "language_monitor/JobControl.h"

#include <cstring>
#include <string_view>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "language_monitor/ZemviChannel.h"
#include "platform/events.h"
#include "platform/spooler.h"

namespace zemvimon {

namespace {

constexpr std::size_t kMaxEventName = 260;
constexpr std::size_t kMaxKeyPath = 780;
constexpr DWORD kStatusRoundMs = 100;
constexpr DWORD kExitRoundFailed = 1;

constexpr const WCHAR* kCancelEventPrefix = u"CancelJob";
constexpr const WCHAR* kCancelAckEventPrefix = u"CancelAck";
constexpr const WCHAR* kTerminateEventPrefix = u"Terminate";
constexpr const WCHAR* kCancelValue = u"CnclJb";
constexpr const WCHAR* kContinueValue = u"ContJb";

// The status user interface sets the cancel event; it only waits on the
// other two, so users are given no more than that on them.
DWORD UsersAccess(const WCHAR* prefix) {
    return std::u16string_view(prefix) == kCancelEventPrefix ? win::SYNCHRONIZE | win::EVENT_MODIFY_STATE
                                                             : win::SYNCHRONIZE;
}

// A 4-byte job number the status user interface wrote; false for anything else.
bool ReadJobNumber(win::HKEY key, const WCHAR* name, DWORD* value) {
    DWORD type = 0;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    // Both registry types are accepted as long as the data is exactly four bytes. *value is
    // written only on success.
    if (win::RegQueryValueExW(key, name, &type, bytes, &size) != win::ERROR_SUCCESS || size != sizeof bytes ||
        (type != win::REG_DWORD && type != win::REG_BINARY))
        return false;
    std::memcpy(value, bytes, sizeof bytes);
    return true;
}

DWORD StatusThreadProc(void* parameter);

// Clears the handle as well, so a second call on the same event does nothing.
void CloseEvent(HANDLE& event) {
    if (event) win::CloseHandle(event);
    event = nullptr;
}

}  // namespace

// The name is the prefix followed by the printer name, so "CancelJob" and "Office" give
// "CancelJobOffice"; a null printer name leaves the prefix alone. Names over 260 characters are
// cut.
BOOL CreateNamedJobEvent(const WCHAR* prefix, const WCHAR* printerName, HANDLE* event) {
    *event = nullptr;
    win::WString name = prefix;
    if (printerName) name += printerName;
    if (name.size() > kMaxEventName) name.resize(kMaxEventName);
    win::SECURITY_DESCRIPTOR descriptor{{
        {win::Trustee::AuthenticatedUsers, UsersAccess(prefix)},
        {win::Trustee::LocalSystem, win::EVENT_ALL_ACCESS},
        {win::Trustee::Administrators, win::EVENT_ALL_ACCESS},
    }};
    win::SECURITY_ATTRIBUTES security{sizeof(win::SECURITY_ATTRIBUTES), &descriptor, win::FALSE_};
    // Manual reset: once set, the event stays signalled until someone resets it, which is why
    // StartStatusThread and the thread itself do so.
    HANDLE made = win::CreateEventW(&security, win::TRUE_, win::FALSE_, name.c_str());
    if (made == nullptr) return win::FALSE_;
    // Left over from an earlier job or another process: start from not signalled.
    if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) win::ResetEvent(made);
    *event = made;
    return win::TRUE_;
}

// The event fields must be null or valid handles on entry, because the failure path closes
// whatever they hold. The two names are copies owned by the record and released by
// FreeJobControlParts.
BOOL InitJobControl(JobControl* control, PortEntry* port, const WCHAR* printerName) {
    control->port = port->port;
    control->printerName = DuplicateWideString(printerName);
    control->portName = DuplicateWideString(port->portName);
    control->portStartDoc = port->portMonitor.pfnStartDocPort;
    control->portEndDoc = port->portMonitor.pfnEndDocPort;
    control->portWrite = port->portMonitor.pfnWritePort;
    control->portRead = port->portMonitor.pfnReadPort;
    control->jobState = kJobPrinting;
    control->continueRequested = 0;
    // A null printer name is accepted and stays null; only a copy that failed counts as an error.
    if ((printerName && !control->printerName) || !control->portName) {
        FreeJobControlParts(control);
        win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
        return win::FALSE_;
    }
    // A missing event only costs the status user interface its requests.
    CreateNamedJobEvent(kCancelEventPrefix, control->printerName, &control->cancelEvent);
    CreateNamedJobEvent(kCancelAckEventPrefix, control->printerName, &control->cancelAckEvent);
    CreateNamedJobEvent(kTerminateEventPrefix, control->printerName, &control->terminateEvent);
    return win::TRUE_;
}

void FreeJobControlParts(JobControl* control) {
    CloseEvent(control->cancelEvent);
    CloseEvent(control->cancelAckEvent);
    CloseEvent(control->terminateEvent);
    FreeZeroed(control->printerName);
    FreeZeroed(control->portName);
    control->printerName = nullptr;
    control->portName = nullptr;
}

// The name must not be null, as it is appended as a terminated string; OpenDriverDataKey checks
// that first.
win::WString DriverDataKeyPath(const WCHAR* printerName) {
    return win::WString(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + printerName +
           u"\\PrinterDriverData";
}

// TRUE does not promise an open key: without a printer name there is no record at all, and a
// registry failure leaves the record without one. PollCancelContinueRequests then finds no key and
// does nothing.
BOOL OpenDriverDataKey(JobControl* control) {
    control->driverData = nullptr;
    if (control->printerName == nullptr) return win::TRUE_;
    win::WString path = DriverDataKeyPath(control->printerName);
    if (path.size() >= kMaxKeyPath) return win::FALSE_;
    control->driverData = NewRecord<DriverDataKey>();
    if (control->driverData == nullptr) return win::FALSE_;
    win::HKEY key = nullptr;
    DWORD disposition = 0;
    if (win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), win::REG_OPTION_NON_VOLATILE,
                             win::KEY_QUERY_VALUE | win::KEY_SET_VALUE, &key, &disposition) == win::ERROR_SUCCESS)
        control->driverData->key = key;
    return win::TRUE_;
}

void CloseDriverDataKey(JobControl* control) {
    if (control->driverData == nullptr) return;
    if (control->driverData->key) win::RegCloseKey(control->driverData->key);
    DeleteRecord(control->driverData);
    control->driverData = nullptr;
}

void SetJobState(JobControl* control, std::uint32_t state) {
    control->jobState = state;
    // The state is stored before the event is set, so whoever wakes on the acknowledgement already
    // sees the job as cancelled.
    if (state == kJobCancelled && control->cancelAckEvent) win::SetEvent(control->cancelAckEvent);
}

// While a thread handle is held, another call succeeds without touching the events. The thread
// works on the record itself, so the record must outlive it.
BOOL StartStatusThread(JobControl* control) {
    if (control->statusThread) return win::TRUE_;
    // Reset here, before the thread runs, so that a terminate set by a job
    // that ends at once is never taken back.
    if (control->cancelEvent) win::ResetEvent(control->cancelEvent);
    if (control->terminateEvent) win::ResetEvent(control->terminateEvent);
    control->statusThread = win::CreateLibraryThread(&StatusThreadProc, control, &control->statusThreadId);
    return control->statusThread ? win::TRUE_ : win::FALSE_;
}

void AskStatusThreadToStop(JobControl* control) {
    if (control->terminateEvent) win::SetEvent(control->terminateEvent);
}

// The thread sees the terminate event within one round: every wait of its is
// 100 ms and terminate is the first thing it looks at.
void StopStatusThread(JobControl* control) {
    // Must not run on the status thread, which would then wait for itself. If either of its two
    // events is missing the thread returns at once, so the endless wait below still finishes.
    AskStatusThreadToStop(control);
    if (control->statusThread) {
        win::WaitForSingleObject(control->statusThread, win::INFINITE);
        win::CloseHandle(control->statusThread);
    }
    control->statusThread = nullptr;
    control->statusThreadId = 0;
}

// A request counts only if it names this job: with job 12 printing, a cancel value of 12 is taken
// and one of 11 is ignored.
void PollCancelContinueRequests(JobControl* control) {
    win::HKEY key = control->driverData ? control->driverData->key : nullptr;
    if (key == nullptr || control->channel == nullptr) return;
    DWORD jobId = control->channel->SpoolerJobId();
    DWORD value = 0;
    // The exchange moves the state only from printing to cancel requested, so a state set
    // meanwhile by another thread is not overwritten. After that the continue branch no longer
    // applies to this job.
    std::uint32_t printing = kJobPrinting;
    if (ReadJobNumber(key, kCancelValue, &value) && value == jobId &&
        control->jobState.compare_exchange_strong(printing, kJobCancelRequested))
        win::RegDeleteValueW(key, kContinueValue);  // the cancel request stays for the user interface to see
    if (ReadJobNumber(key, kContinueValue, &value) && value == jobId && control->jobState == kJobPrinting) {
        control->continueRequested = 1;
        // Removed once taken, so that one request is not acted on again in the next round.
        win::RegDeleteValueW(key, kContinueValue);
    }
}

// Returns 1, which ends the thread, only when there is no port handle; otherwise 0.
int ApplyStatusRound(JobControl* control) {
    if (control->port == nullptr) return 1;
    char text[ZemviChannel::kStatusTextSize + 1] = {};
    {
        // JobControlEnd clears the channel pointer under the same lock. Only the copy is made
        // while holding it; the parsing and the spooler calls below run on the local text.
        MonitorLock lock;
        if (control->channel) control->channel->CopyStatusText(text);
    }
    if (text[0] != 0) ApplyDeviceStatus(control->printerName, FindPortEntry(control->portName), text, sizeof text);

    // Looked up after the status was applied, since that step may just have set kPrinterCancelled
    // on the port.
    PortEntry* port = FindPortEntry(control->portName);
    NewestJobView job;
    if (port == nullptr || !(port->flags & kPrinterCancelled) || !NewestJob(port, &job)) return 0;
    std::int32_t two = 2;
    // Lowers the countdown only from 2 to 1. The step to 0 comes from SetPortStatusFromDevice when
    // it handles code 5, and the test below can then succeed in the same round. Afterwards the
    // countdown returns to 1 and the pending mark is cleared, so one cancel asks for one deletion.
    CancelCountdown.compare_exchange_strong(two, 1);
    if (job.printerCancelled && CancelCountdown == 0 && DeviceCancelPending == 1) {
        DeleteSpoolerJob(control);
        CancelCountdown = 1;
        DeviceCancelPending = 0;
    }
    return 0;
}

void DeleteSpoolerJob(JobControl* control) {
    PortEntry* port = FindPortEntry(control->portName);
    NewestJobView job;
    win::WString printerName;
    // Works on a copy of the newest job's data. The port's flags are reduced to the busy bit even
    // if the printer cannot be opened, which also clears kPrinterCancelled and ends the cancel
    // handling in later rounds.
    if (port == nullptr || !NewestJob(port, &job, &printerName)) return;
    HANDLE printer = nullptr;
    if (win::linked::OpenPrinterW(printerName.data(), &printer, nullptr)) {
        win::linked::SetJobW(printer, job.jobId, 0, nullptr, win::JOB_CONTROL_DELETE);
        win::linked::ClosePrinter(printer);
    }
    // Busy stays: the spooler has not ended the job on this port yet.
    port->flags &= kPortBusy;
}

namespace {

// The thread's loop. Exceptions are turned into an exit code here, because one that left a thread
// procedure would end the whole process.
DWORD StatusThreadProc(void* parameter) {
    auto* control = static_cast<JobControl*>(parameter);
    try {
        if (control->terminateEvent == nullptr || control->cancelEvent == nullptr) return 0;
        // Terminate first: a cancel event left set can never hide it.
        const HANDLE events[2] = {control->terminateEvent, control->cancelEvent};
        for (;;) {
            DWORD woke = win::WaitForMultipleObjects(2, events, win::FALSE_, kStatusRoundMs);
            if (woke == win::WAIT_OBJECT_0) return 0;
            if (woke == win::WAIT_FAILED) return win::GetLastError();
            if (woke != win::WAIT_OBJECT_0 + 1 && woke != win::WAIT_TIMEOUT) return 0;
            // Done on timeouts too, so a request written without setting the event is still seen
            // in a later round. It also covers an event set between this poll and the reset below.
            if (control->jobState == kJobPrinting) PollCancelContinueRequests(control);
            // Always taken back, so that a second request while one is acted on cannot make the wait spin.
            if (woke == win::WAIT_OBJECT_0 + 1) win::ResetEvent(control->cancelEvent);
            if (ApplyStatusRound(control) != 0) return kExitRoundFailed;
        }
    } catch (...) {
        return kExitRoundFailed;
    }
}

}  // namespace

// The registry key is optional: its result is not checked, and without it the job prints but sees
// no requests. On any other failure JobControlEnd undoes the steps taken so far.
BOOL JobControlBegin(JobControl* control, PortEntry* port, WCHAR* printerName, DWORD jobId, DWORD level,
                     BYTE* docInfo) {
    control->jobState = kJobPrinting;
    control->continueRequested = 0;
    OpenDriverDataKey(control);
    control->channel = ZemviChannel::Create(control, port);
    if (control->channel == nullptr) {
        JobControlEnd(control);
        win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
        return win::FALSE_;
    }
    if (!control->channel->StartDoc(printerName, jobId, level, docInfo)) {
        // Saved first, because the calls made during the clean-up can replace the last error.
        DWORD error = win::GetLastError();
        JobControlEnd(control);
        win::SetLastError(error);
        return win::FALSE_;
    }
    return win::TRUE_;
}

// The thread is stopped first because it uses the channel and the registry key, in part without
// the lock. Each later step checks its own pointer, so this also works after a JobControlBegin
// that got only part of the way.
void JobControlEnd(JobControl* control) {
    StopStatusThread(control);
    if (control->channel) {
        control->channel->EndDoc();
        ZemviChannel* channel = control->channel;
        {
            // The pointer is cleared under the lock before the channel is destroyed, so code that
            // reads it under the lock finds either a live channel or null.
            MonitorLock lock;
            control->channel = nullptr;
        }
        ZemviChannel::Destroy(channel);
    }
    CloseDriverDataKey(control);
}

}  // namespace zemvimon
