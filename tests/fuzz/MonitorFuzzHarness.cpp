/*
 * Drives the print monitor through one job at a time, with fakes in place of the spooler, registry
 * and port. A Session loads the monitor, opens the port and may start a job; Write then feeds it
 * bytes, and the destructor closes everything and checks that nothing is left. The fakes are
 * shared by the whole process, so one Session must end before the next begins.
 */
#include "fuzz/MonitorFuzzHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "language_monitor/PortEntryPoints.h"
#include "monitor/SimPortMonitor.h"
#include "platform/debugout.h"
#include "platform/events.h"
#include "platform/globalmem.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/threads.h"

namespace fuzzmon {

namespace {

// StartDocPort and SetJobStatus must use the same id, or the deletion would not reach this job.
constexpr win::DWORD kJobId = 7;

}  // namespace

// Aborts instead of throwing, so it also works in the destructor, which an exception could not
// leave.
void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "monitor fuzz: %s\n", what);
    std::abort();
}

Session::Session(sim::Printer& printer, int patience, bool startJob) : printer_(printer), started_(startJob) {
    // Clears what an earlier input left in the fakes before the monitor attaches, so that each
    // input gives the same result when run alone.
    win::FakeSpooler::Reset();
    win::FakeRegistry::Reset();
    win::FakeOsVersion::Reset();
    win::FakeGlobalMemory::FailAllocation(0);
    win::DebugOutput::Take();
    sim::PortMonitor::Reset();
    win::SetSleepHook([](std::uint32_t) {});
    Require(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH), "attach failed");
    win::MONITORINIT init{};
    init.cbSize = sizeof init;
    init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
    win::HANDLE monitor = reinterpret_cast<win::HANDLE>(1);
    table_ = zemvimon::InitializePrintMonitor2(&init, &monitor);
    Require(table_ != nullptr, "no monitor table");
    portTable_ = sim::PortMonitor::Table();

    win::WString portName = u"USB001", printerName = u"QV Printer", doc = u"page";
    // The printer must be on the port before OpenPortEx opens that port by the same name.
    sim::PortMonitor::Attach(portName, &printer_);
    Require(table_->pfnOpenPortEx(nullptr, nullptr, portName.data(), printerName.data(), &port_, &portTable_) != 0,
            "OpenPortEx failed");
    // The spooler's patience: a job that keeps the port reading without end
    // is deleted.  Reads of the start sequence count too.
    printer_.onRead = [this, patience](int read) {
        // The flag keeps the status from being set again on later reads, and JobDeleted reports it
        // afterwards.
        if (read >= patience && !deleted_) {
            deleted_ = true;
            win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        }
    };
    // The port stays open without a job; started_ is false then, and the destructor skips
    // EndDocPort.
    if (!startJob) return;
    win::DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    Require(table_->pfnStartDocPort(port_, printerName.data(), kJobId, 1, reinterpret_cast<win::BYTE*>(&info)) != 0,
            "StartDocPort failed");
}

Session::~Session() {
    if (started_) table_->pfnEndDocPort(port_);
    Require(table_->pfnClosePort(port_) != 0, "ClosePort failed");
    // The hook captures this Session, and the printer outlives it.
    printer_.onRead = nullptr;
    zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
    win::SetSleepHook({});
    win::DebugOutput::Take();
    // The counts mean something only now, after the port is closed and the monitor detached.
    Require(win::FakeGlobalMemory::Outstanding() == 0, "monitor memory left behind");
    Require(win::FakeSpooler::OpenPrinterCount() == 0, "printer handles left open");
    Require(win::FakeRegistry::OpenKeyCount() == 0, "registry keys left open");
    Require(win::FakeEvents::OpenHandleCount() == 0, "event handles left open");
    Require(sim::PortMonitor::CallsUnderMonitorLock() == 0, "a port call was made under the monitor lock");
}

Session::Outcome Session::Write(const Bytes& job, std::size_t slice) {
    Outcome outcome;
    std::size_t offset = 0;
    int fruitless = 0;
    while (offset < job.size() && fruitless <= 3) {
        // A slice of 0 counts as 1, since an empty write could never move the offset. A 10-byte
        // job in slices of 4 is offered as 4, 4 and 2.
        const std::size_t end = std::min(job.size(), offset + std::max<std::size_t>(slice, 1));
        Bytes copy(job.begin() + static_cast<std::ptrdiff_t>(offset), job.begin() + static_cast<std::ptrdiff_t>(end));
        const auto size = static_cast<win::DWORD>(copy.size());
        win::DWORD written = 0;
        const win::BOOL ok = table_->pfnWritePort(port_, copy.data(), size, &written);
        // Also keeps offset within the job, which the iterators above depend on.
        Require(written <= size, "a write claimed more bytes than it was given");
        outcome.reported += written;
        offset += written;
        if (!ok) outcome.allWritesSucceeded = false;
        // Only a successful call that took bytes resets the count; a failed one adds to it even if
        // it took some.
        fruitless = ok && written > 0 ? 0 : fruitless + 1;
    }
    // Covers giving up after calls that succeeded but took nothing.
    if (offset < job.size()) outcome.allWritesSucceeded = false;
    return outcome;
}

}  // namespace fuzzmon
