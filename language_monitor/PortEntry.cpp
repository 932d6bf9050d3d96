/*
 * Keeps the open ports in a singly linked list, newest first, and answers questions about their
 * jobs. Searching, linking and unlinking each take the monitor lock, which is re-entrant, so a
 * caller can hold it across a search and the use of its result. FirstPortEntry takes no lock, so
 * whoever walks from it must.
 */
#include "language_monitor/PortEntry.h"

#include <cstring>

#include "language_monitor/MonitorMemory.h"

namespace zemvimon {

namespace {
PortEntry* portList = nullptr;
}

PortEntry* FindPortEntry(const WCHAR* portName) {
    if (portName == nullptr || *portName == 0) return nullptr;
    MonitorLock lock;
    for (PortEntry* entry = portList; entry; entry = entry->next)
        if (entry->portName && SameTextIgnoringCase(entry->portName, portName)) return entry;
    return nullptr;
}

// A handle is only trusted once it is found in the list: the caller's pointer
// is never read before that.
PortEntry* LookUpPort(HANDLE handle) {
    if (handle == nullptr) return nullptr;
    MonitorLock lock;
    for (PortEntry* entry = portList; entry; entry = entry->next)
        if (entry == handle) return entry->signature == kPortSignature ? entry : nullptr;
    return nullptr;
}

PortEntry* FirstPortEntry() { return portList; }

void LinkPortEntry(PortEntry* entry) {
    MonitorLock lock;
    entry->next = portList;
    portList = entry;
}

void UnlinkPortEntry(PortEntry* entry) {
    MonitorLock lock;
    // Walks the pointers rather than the entries, so removing the head needs no case of its own;
    // an entry that isn't listed changes nothing.
    for (PortEntry** link = &portList; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            entry->next = nullptr;
            return;
        }
    }
}

}  // namespace zemvimon

#include "platform/spooler.h"

namespace zemvimon {

namespace {
constexpr DWORD kMaxJobInfoSize = 64 * 1024;
}

bool SpoolerDeletingJob(HANDLE printer, DWORD jobId) {
    auto getJob = GetSpoolerFunction<win::GetJobWFn>("GetJobW");
    if (getJob == nullptr) return false;
    DWORD needed = 0;
    // Called without a buffer just to learn the size; its result is ignored and needed alone is
    // judged.
    getJob(printer, jobId, 1, nullptr, 0, &needed);
    if (needed < sizeof(win::JOB_INFO_1W) || needed > kMaxJobInfoSize) return false;
    auto* buffer = static_cast<BYTE*>(AllocZeroed(needed));
    if (buffer == nullptr) return false;
    win::JOB_INFO_1W info{};
    bool ok = getJob(printer, jobId, 1, buffer, needed, &needed) != 0;
    // The copy's string pointers still lead into the buffer freed next, so only plain fields such
    // as Status may be read afterwards.
    if (ok) std::memcpy(&info, buffer, sizeof info);
    FreeZeroed(buffer);
    return ok && (info.Status & win::JOB_STATUS_DELETING);
}

bool NewestJob(PortEntry* port, NewestJobView* job, win::WString* printerName) {
    MonitorLock lock;
    if (port == nullptr || port->jobs == nullptr) return false;
    // The printer handle is copied as a value and still belongs to the job entry.
    job->printer = port->jobs->printer;
    job->jobId = port->jobs->jobId;
    job->printerCancelled = (port->jobs->flags & kPrinterCancelled) != 0;
    if (printerName) *printerName = port->jobs->printerName;
    return true;
}

}  // namespace zemvimon
