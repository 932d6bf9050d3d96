#include "language_monitor/JobControl.h"

#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "language_monitor/ZemviChannel.h"
#include "platform/events.h"

namespace zemvimon {

namespace {

constexpr std::size_t kMaxEventName = 260;
constexpr std::size_t kMaxKeyPath = 780;

void CloseEvent(HANDLE& event) {
    if (event) win::CloseHandle(event);
    event = nullptr;
}

}  // namespace

BOOL CreateNamedJobEvent(const WCHAR* prefix, const WCHAR* printerName, HANDLE* event) {
    *event = nullptr;
    win::WString name = prefix;
    if (printerName) name += printerName;
    if (name.size() > kMaxEventName) name.resize(kMaxEventName);
    HANDLE made = win::CreateEventW(nullptr, win::TRUE_, win::FALSE_, name.c_str());
    if (made == nullptr) return win::FALSE_;
    // Left over from an earlier job or another process: start from not signalled.
    if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) win::ResetEvent(made);
    *event = made;
    return win::TRUE_;
}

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
    if ((printerName && !control->printerName) || !control->portName) {
        FreeJobControlParts(control);
        win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
        return win::FALSE_;
    }
    // A missing event only costs the status user interface its requests.
    CreateNamedJobEvent(u"CancelJob", control->printerName, &control->cancelEvent);
    CreateNamedJobEvent(u"CancelAck", control->printerName, &control->cancelAckEvent);
    CreateNamedJobEvent(u"Terminate", control->printerName, &control->terminateEvent);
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

win::WString DriverDataKeyPath(const WCHAR* printerName) {
    return win::WString(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + printerName +
           u"\\PrinterDriverData";
}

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
    if (state == kJobCancelled && control->cancelAckEvent) win::SetEvent(control->cancelAckEvent);
}

// Status rounds (device status, cancel and continue requests) are not run yet:
// a job prints without them and no thread is made.
BOOL StartStatusThread(JobControl* control) { return control->statusThread != nullptr ? win::TRUE_ : win::FALSE_; }

void StopStatusThread(JobControl* control) {
    if (control->terminateEvent) win::SetEvent(control->terminateEvent);
    control->statusThread = nullptr;
    control->statusThreadId = 0;
}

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
        DWORD error = win::GetLastError();
        JobControlEnd(control);
        win::SetLastError(error);
        return win::FALSE_;
    }
    return win::TRUE_;
}

void JobControlEnd(JobControl* control) {
    StopStatusThread(control);
    if (control->channel) {
        control->channel->EndDoc();
        ZemviChannel::Destroy(control->channel);
        control->channel = nullptr;
    }
    CloseDriverDataKey(control);
}

}  // namespace zemvimon
