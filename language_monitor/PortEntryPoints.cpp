/*
 * Carries a port from open to close for the spooler and runs each document on it through a
 * channel. Opening lists a new entry whose address becomes the handle; starting a document marks
 * the port busy, lists a job and begins job control. Writes then go to the channel, while reads go
 * straight to the port monitor. Ending a document and closing the port first set a mark that
 * refuses new writes, then wait for the writes inside, and only then take the channel down.
 */
#include "language_monitor/PortEntryPoints.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/JobControl.h"
#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "language_monitor/ZemviChannel.h"
#include "platform/spooler.h"

namespace zemvimon {

namespace {

constexpr std::size_t kZeroFlushBlock = 4096;
constexpr int kZeroFlushWrites = 5;

// Takes null or a partly filled entry, as a failed open leaves it. A listed entry must be unlinked
// first, since the list would otherwise lead to freed memory.
void FreePortEntry(PortEntry* entry) {
    if (entry == nullptr) return;
    if (entry->control) {
        // Frees what the control record holds but not the record, which is deleted separately on
        // the next line.
        FreeJobControlParts(entry->control);
        DeleteRecord(entry->control);
    }
    FreeZeroed(entry->portName);
    entry->signature = 0;
    DeleteRecord(entry);
}

// Each entry is told its last page is out and its printer is closed; the
// spooler is called with the monitor lock released.
void CloseJobEntries(JobEntry* jobs, bool lastPageEjected) {
    while (jobs) {
        // Read now because the entry is gone by the end of the round.
        JobEntry* next = jobs->next;
        if (lastPageEjected) {
            if (auto setJob = GetSpoolerFunction<win::SetJobWFn>("SetJobW"))
                setJob(jobs->printer, jobs->jobId, 0, nullptr, win::JOB_CONTROL_LAST_PAGE_EJECTED);
        }
        if (auto closePrinter = GetSpoolerFunction<win::ClosePrinterFn>("ClosePrinter"))
            if (jobs->printer) closePrinter(jobs->printer);
        // The printer name lies in the entry's own block and goes with it.
        DeleteRecord(jobs);
        jobs = next;
    }
}

// The oldest entry of the job and every older one leave the list.
JobEntry* UnlinkJobEntries(PortEntry* port, DWORD jobId) {
    MonitorLock lock;
    JobEntry** cut = nullptr;
    // No break on a match: the list runs newest to oldest, so the last match is the oldest. With
    // jobs 9, 7, 7, 4 and jobId 7, the cut falls at the second 7; 7 and 4 are removed, 9 and 7
    // stay.
    for (JobEntry** link = &port->jobs; *link; link = &(*link)->next)
        if ((*link)->jobId == jobId) cut = link;
    if (cut == nullptr) return nullptr;
    JobEntry* removed = *cut;
    *cut = nullptr;
    return removed;
}

// Takes out this one entry and leaves the older ones, for a start that failed. A job that was
// never listed is simply not found.
void UnlinkJobEntry(PortEntry* port, JobEntry* job) {
    MonitorLock lock;
    for (JobEntry** link = &port->jobs; *link; link = &(*link)->next) {
        if (*link == job) {
            *link = job->next;
            // CloseJobEntries follows next, so a link left here would make it close the older jobs
            // too.
            job->next = nullptr;
            return;
        }
    }
}

// A write still waiting for credits sees the stop within one round.
void WaitForWrites(PortEntry* port) {
    while (port->writesInside > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

template <typename Body>
BOOL Guarded(Body body) {
    // An exception must not pass into the spooler that called, so it becomes a plain FALSE; no
    // error code is set for it.
    try {
        return body();
    } catch (...) {
        return win::FALSE_;
    }
}

}  // namespace

BOOL MonOpenPortEx(HANDLE, HANDLE monitorPort, WCHAR* portName, WCHAR* printerName, HANDLE* port,
                   win::MONITOR2* portMonitor) {
    return Guarded([&]() -> BOOL {
        CancelCountdown = 1;
        DeviceCancelPending = 1;
        // An older port monitor's table may be shorter than ours: only what it has is read.
        win::MONITOR2 table{};
        if (portMonitor)
            std::memcpy(&table, portMonitor, std::min<std::size_t>(portMonitor->cbSize, sizeof table));
        if (!table.pfnOpenPort || !table.pfnStartDocPort || !table.pfnWritePort || !table.pfnReadPort ||
            !table.pfnClosePort) {
            win::SetLastError(win::ERROR_INVALID_PRINT_MONITOR);
            return win::FALSE_;
        }
        if (portName == nullptr || *portName == 0 || port == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }

        PortEntry* entry = nullptr;
        {
            // One hold of the lock covers both the search for the name and the linking, so two
            // opens of the same port cannot both find it free.
            MonitorLock lock;
            if (FindPortEntry(portName)) {
                win::SetLastError(win::ERROR_BUSY);
                return win::FALSE_;
            }
            entry = NewRecord<PortEntry>();
            if (entry) {
                entry->signature = kPortSignature;
                entry->portName = DuplicateWideString(portName);
                entry->control = NewRecord<JobControl>();
            }
            if (!entry || !entry->portName || !entry->control) {
                FreePortEntry(entry);
                win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
                return win::FALSE_;
            }
            LinkPortEntry(entry);
        }

        // The lock is released by now, but the entry is already listed, so another open of this
        // name gets ERROR_BUSY while this call runs.
        BOOL opened = table.pfnOpenPort(monitorPort, portName, &entry->port);
        JobActiveMark = 0;
        if (!opened) {
            UnlinkPortEntry(entry);
            FreePortEntry(entry);
            return win::FALSE_;
        }

        entry->portMonitor = table;
        entry->monitorPort = monitorPort;
        if (!InitJobControl(entry->control, entry, printerName)) {
            // The port was opened above, so this failure must also close it, unlike the one
            // before.
            table.pfnClosePort(entry->port);
            UnlinkPortEntry(entry);
            FreePortEntry(entry);
            return win::FALSE_;
        }
        entry->deviceIdControlCode = GetDeviceIdControlCode(GetOsKind(), entry->portName);
        *port = entry;
        return win::TRUE_;
    });
}

BOOL MonStartDocPort(HANDLE handle, WCHAR* printerName, DWORD jobId, DWORD level, BYTE* docInfo) {
    return Guarded([&]() -> BOOL {
        auto openPrinter = GetSpoolerFunction<win::OpenPrinterWFn>("OpenPrinterW");
        if (openPrinter == nullptr) return win::FALSE_;
        PortEntry* port = LookUpPort(handle);
        if (port == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }
        // Sets the flag and tests its old value in one step, so of two simultaneous starts just
        // one goes on. The loser returns directly rather than through fail, which would clear the
        // winner's flag.
        if (port->flags.fetch_or(kPortBusy) & kPortBusy) {
            win::SetLastError(win::ERROR_BUSY);
            return win::FALSE_;
        }
        JobActiveMark = kJobActive;

        JobEntry* job = nullptr;
        // Undoes whatever has been done so far: job is null until its record exists, and unlinking
        // does nothing before it is listed. An error of 0 means no code is set here.
        auto fail = [&](DWORD error) -> BOOL {
            if (job) {
                UnlinkJobEntry(port, job);
                CloseJobEntries(job, false);
            }
            port->flags &= ~kPortBusy;
            JobActiveMark = 0;
            if (error) win::SetLastError(error);
            return win::FALSE_;
        };
        if (docInfo == nullptr || printerName == nullptr || *printerName == 0)
            return fail(win::ERROR_INVALID_PARAMETER);
        if (level != 1 && level != 2) return fail(win::ERROR_INVALID_LEVEL);
        job = NewRecord<JobEntry>((kMaxJobPrinterName + 1) * sizeof(WCHAR));
        if (job == nullptr) return fail(win::ERROR_NOT_ENOUGH_MEMORY);
        // The name's room begins right behind the record: 256 characters, already zero. A name of
        // 300 characters is cut to 255, and the last zero ends it.
        job->printerName = reinterpret_cast<WCHAR*>(job + 1);
        std::size_t nameLength = std::min(WideLength(printerName), kMaxJobPrinterName);
        std::memcpy(job->printerName, printerName, nameLength * sizeof(WCHAR));
        job->jobId = jobId;
        if (!openPrinter(job->printerName, &job->printer, nullptr)) return fail(0);

        // Listed before the channel starts, so that a wait inside the start
        // sequence can see the spooler deleting this job.
        {
            MonitorLock lock;
            job->next = port->jobs;
            port->jobs = job;
        }
        if (!JobControlBegin(port->control, port, printerName, jobId, level, docInfo)) return fail(0);
        return win::TRUE_;
    });
}

BOOL MonWritePort(HANDLE handle, BYTE* buffer, DWORD size, DWORD* written) {
    if (written) *written = 0;
    PortEntry* port = nullptr;
    {
        // The marks are checked and the write counted under the lock that ending and closing hold
        // to set their marks. A write is therefore either counted before the mark and waited for,
        // or it sees the mark and is refused.
        MonitorLock lock;
        port = LookUpPort(handle);
        if (port && !port->closing && !port->ending) ++port->writesInside;
        else port = nullptr;
    }
    if (port == nullptr || written == nullptr || (buffer == nullptr && size != 0)) {
        // A non-null port here means the write was counted, so the refusal must take it back or
        // WaitForWrites would never return.
        if (port) --port->writesInside;
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    BOOL result = Guarded([&]() -> BOOL {
        JobControl* control = port->control;
        if (control->channel == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }
        // The data of a cancelled job is reported as fully written but goes nowhere, so the
        // spooler can run through the rest of the document without an error.
        if (control->jobState == kJobCancelled) {
            *written = size;
            return win::TRUE_;
        }
        return control->channel->Write(buffer, size, written);
    });
    if (result)
        port->flags &= ~kLastWriteFailed;
    else
        port->flags |= kLastWriteFailed;
    // Must be the last use of port: once the count reaches zero, a waiting MonClosePort may free
    // the entry.
    --port->writesInside;
    return result;
}

BOOL MonReadPort(HANDLE handle, BYTE* buffer, DWORD size, DWORD* read) {
    return Guarded([&]() -> BOOL {
        PortEntry* port = LookUpPort(handle);
        if (port == nullptr || port->port == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }
        return port->portMonitor.pfnReadPort(port->port, buffer, size, read);
    });
}

BOOL MonEndDocPort(HANDLE handle) {
    return Guarded([&]() -> BOOL {
        ++CancelCountdown;
        if (GetSpoolerFunction<win::GetJobWFn>("GetJobW") == nullptr) return win::FALSE_;
        PortEntry* port = nullptr;
        {
            MonitorLock lock;
            port = LookUpPort(handle);
            if (port) port->ending = true;
        }
        if (port == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }
        // Clears the mark on every way out, exceptions included; left set, it would refuse all
        // writes of later documents.
        struct EndingMark {
            PortEntry* port;
            ~EndingMark() { port->ending = false; }
        } ending{port};
        WaitForWrites(port);
        NewestJobView job;
        bool haveJob = NewestJob(port, &job);
        // Read before the channel ends, while the job is still listed. The zeros go directly to
        // the port monitor, past the channel: at most 5 blocks of 4096, 20480 bytes, stopping at
        // the first failed write. Kind 4, NT 5.0, is left out.
        if (haveJob && SpoolerDeletingJob(job.printer, job.jobId) && GetOsKind() != 4) {
            // Pads out whatever packet the printer was cut off in.
            BYTE zeros[kZeroFlushBlock] = {};
            for (int i = 0; i < kZeroFlushWrites; ++i) {
                DWORD written = 0;
                if (!port->portMonitor.pfnWritePort(port->port, zeros, sizeof zeros, &written)) break;
            }
        }
        // The status thread stops first, so that no round of it sets the port
        // status again after it is cleared.
        StopStatusThread(port->control);
        port->lastPortStatus = 0;
        if (auto setPort = GetSpoolerFunction<win::SetPortWFn>("SetPortW")) {
            win::PORT_INFO_3W info{0, nullptr, 0};
            setPort(nullptr, port->portName, 3, reinterpret_cast<BYTE*>(&info));
        }
        JobControlEnd(port->control);
        // Older entries left on the port are closed along with this job, and each is reported as
        // having its last page out.
        if (haveJob) CloseJobEntries(UnlinkJobEntries(port, job.jobId), true);
        port->flags &= ~kPortBusy;
        JobActiveMark = 0;
        return win::TRUE_;
    });
}

BOOL MonClosePort(HANDLE handle) {
    return Guarded([&]() -> BOOL {
        PortEntry* port = nullptr;
        {
            MonitorLock lock;
            port = LookUpPort(handle);
            // Unlike the ending mark, this one is not cleared again, because the entry is freed
            // below.
            if (port) port->closing = true;
        }
        if (port == nullptr) {
            win::SetLastError(win::ERROR_INVALID_PARAMETER);
            return win::FALSE_;
        }
        WaitForWrites(port);
        // A channel still present means a document was started and not ended, so its job control
        // is ended here, before the port monitor's port is closed.
        if (port->control->channel) JobControlEnd(port->control);
        port->portMonitor.pfnClosePort(port->port);
        JobEntry* jobs = nullptr;
        {
            // The jobs are detached under the lock and closed after it is released, since closing
            // them calls the spooler.
            MonitorLock lock;
            UnlinkPortEntry(port);
            jobs = port->jobs;
            port->jobs = nullptr;
        }
        CloseJobEntries(jobs, false);
        FreePortEntry(port);
        return win::TRUE_;
    });
}

void AskAllStatusThreadsToStop() {
    // The lock keeps the list still during the walk. Holding it is acceptable because each visit
    // only sets an event and waits for no thread.
    MonitorLock lock;
    ForEachPortEntry([](PortEntry* port) { AskStatusThreadToStop(port->control); });
}

}  // namespace zemvimon
