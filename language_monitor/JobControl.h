// Per-port job control: the printer and port names, the port monitor's job
// functions, the named events of the status user interface, the job state it
// drives, the printer's registry key and the job's channel.
#pragma once

#include <atomic>
#include <cstdint>

#include "language_monitor/MonitorEntry.h"
#include "platform/registry.h"

namespace zemvimon {

class ZemviChannel;
struct PortEntry;

// Job states.
inline constexpr std::uint32_t kJobPrinting = 0;
inline constexpr std::uint32_t kJobCancelRequested = 1;
inline constexpr std::uint32_t kJobCancelled = 2;

struct DriverDataKey {
    win::HKEY key;  // null when it could not be opened
};

struct JobControl {
    HANDLE port;
    WCHAR* printerName;
    WCHAR* portName;
    win::StartDocPortFn portStartDoc;
    win::EndDocPortFn portEndDoc;
    win::WritePortFn portWrite;
    win::ReadPortFn portRead;
    HANDLE cancelEvent;
    HANDLE cancelAckEvent;
    HANDLE terminateEvent;
    HANDLE statusThread;
    DWORD statusThreadId;
    std::atomic<std::uint32_t> jobState;
    std::atomic<std::uint32_t> continueRequested;
    DriverDataKey* driverData;
    ZemviChannel* channel;
};
static_assert(sizeof(void*) != 8 || sizeof(JobControl) == 120);

// Names, port functions, job state and the events; FALSE when a copy of a
// name could not be made.
BOOL InitJobControl(JobControl* control, PortEntry* port, const WCHAR* printerName);
// Closes the events and frees the copies; the record itself stays the caller's.
void FreeJobControlParts(JobControl* control);

// Key, channel and the channel's start; FALSE with nothing left behind on failure.
BOOL JobControlBegin(JobControl* control, PortEntry* port, WCHAR* printerName, DWORD jobId, DWORD level,
                     BYTE* docInfo);
// Stops the status thread, ends and frees the channel, closes the key.
void JobControlEnd(JobControl* control);

void SetJobState(JobControl* control, std::uint32_t state);

// "CancelJob", "CancelAck", "Terminate" + printer name; an existing event is reused, reset.
BOOL CreateNamedJobEvent(const WCHAR* prefix, const WCHAR* printerName, HANDLE* event);
BOOL OpenDriverDataKey(JobControl* control);
void CloseDriverDataKey(JobControl* control);
// The registry path of a printer's driver data, below HKEY_LOCAL_MACHINE.
win::WString DriverDataKeyPath(const WCHAR* printerName);

// The status thread runs from the channel's start sequence to JobControlEnd.
// It holds the monitor's library while it runs, so that an unload never has
// to wait for it.
BOOL StartStatusThread(JobControl* control);
// Sets the terminate event and waits until the thread has ended.
void StopStatusThread(JobControl* control);
// Sets the terminate event only: for the library's unload, where nothing may wait.
void AskStatusThreadToStop(JobControl* control);

// One status round's parts: requests of the status user interface ("CnclJb",
// "ContJb"), the printer's last status text mapped to the port, and the
// deletion of a spooler job the printer cancelled.  ApplyStatusRound gives 1
// when the thread must end.
void PollCancelContinueRequests(JobControl* control);
int ApplyStatusRound(JobControl* control);
void DeleteSpoolerJob(JobControl* control);

}  // namespace zemvimon
