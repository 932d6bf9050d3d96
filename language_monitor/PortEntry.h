// The records of open ports and of the jobs on them, and the port list.
#pragma once

#include <atomic>
#include <cstdint>

#include "language_monitor/MonitorEntry.h"

namespace zemvimon {

struct JobControl;

inline constexpr std::uint32_t kPortSignature = 0x4F4A;

// PortEntry flags.
inline constexpr std::uint32_t kPortBusy = 0x1;
inline constexpr std::uint32_t kErrorShown = 0x8;
inline constexpr std::uint32_t kPrinterCancelled = 0x100;
inline constexpr std::uint32_t kLastWriteFailed = 0x200;

inline constexpr std::size_t kMaxJobPrinterName = 255;

struct JobEntry {
    JobEntry* next;  // older
    WCHAR* printerName;  // into the entry's own tail
    HANDLE printer;
    DWORD jobId;
    std::atomic<std::uint32_t> flags;
};

struct PortEntry {
    std::uint32_t signature;
    PortEntry* next;
    WCHAR* portName;
    std::atomic<std::uint32_t> flags;
    JobEntry* jobs;  // newest first
    HANDLE port;  // the port monitor's handle
    HANDLE monitorPort;  // the port monitor's monitor handle, for reopening
    std::atomic<DWORD> lastPortStatus;  // the port status last given to the spooler
    JobControl* control;
    DWORD deviceIdControlCode;
    // A close or the end of a document waits for writes in progress, and
    // refuses new ones: the write would use the channel they end.
    std::atomic<bool> closing;
    std::atomic<bool> ending;
    std::atomic<int> writesInside;
    win::MONITOR2 portMonitor;
};

// Under the monitor lock: the entry of that name (any case), or null.
PortEntry* FindPortEntry(const WCHAR* portName);
// The entry behind a handle, when the handle is an open port; null otherwise.
PortEntry* LookUpPort(HANDLE handle);

void LinkPortEntry(PortEntry* entry);
void UnlinkPortEntry(PortEntry* entry);

PortEntry* FirstPortEntry();

// The caller holds the monitor lock.
template <typename Visit>
void ForEachPortEntry(Visit visit) {
    for (PortEntry* entry = FirstPortEntry(); entry; entry = entry->next) visit(entry);
}

}  // namespace zemvimon

namespace zemvimon {

// Whether the spooler is deleting the job (GetJobW level 1); false when it
// cannot tell.
bool SpoolerDeletingJob(HANDLE printer, DWORD jobId);
// The newest job of the port, copied under the lock; false when it has none.
struct NewestJobView {
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    bool printerCancelled = false;  // its flag 0x100
};
bool NewestJob(PortEntry* port, NewestJobView* job, win::WString* printerName = nullptr);

}  // namespace zemvimon
