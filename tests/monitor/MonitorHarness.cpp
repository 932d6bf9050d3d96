/*
 * Runs the print monitor in-process and acts as its caller. SetUp clears the fakes, installs hooks
 * that count sleeps and calls under the lock, attaches the monitor and gets the function table
 * that the port helpers call through. OpenPort ties a simulated printer to a port name and records
 * the handle in open_, and the document helpers then take that handle. TearDown closes what is
 * still recorded, detaches, and turns leftovers into test failures.
 */
#include "monitor/MonitorHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "language_monitor/PortEntryPoints.h"
#include "platform/debugout.h"
#include "platform/events.h"
#include "platform/globalmem.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/threads.h"

namespace montest {

std::vector<sim::Packet> Decode(const Bytes& stream) {
    sim::StreamDecoder decoder;
    decoder.Feed(stream.data(), stream.size());
    // EXPECT rather than ASSERT, because a fatal assertion needs a void function; packets decoded
    // despite a violation are still returned.
    EXPECT_TRUE(decoder.violations.empty());
    return decoder.packets;
}

void MonitorTest::SetUp() {
    win::FakeSpooler::Reset();
    win::FakeRegistry::Reset();
    win::FakeOsVersion::Reset();
    win::FakeGlobalMemory::FailAllocation(0);
    win::DebugOutput::Take();
    sim::PortMonitor::Reset();
    win::SetSleepHook([this](std::uint32_t ms) { sleptMs_ += ms; });
    spoolerCallsUnderLock_ = 0;
    // The counter is atomic, so this hook may run on whichever thread makes the spooler call.
    win::FakeSpooler::OnEveryCall([this] {
        if (zemvimon::MonitorLockHeldHere()) ++spoolerCallsUnderLock_;
    });
    ASSERT_TRUE(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH));
    win::MONITORINIT init{};
    init.cbSize = sizeof init;
    init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
    win::HANDLE monitor = reinterpret_cast<win::HANDLE>(1);
    table_ = zemvimon::InitializePrintMonitor2(&init, &monitor);
    ASSERT_NE(table_, nullptr);
    portTable_ = sim::PortMonitor::Table();
}

// Ports close before the detach, and leaks are counted after it, so what either step releases is
// not reported. Both hooks capture this fixture and must be removed before it is destroyed.
void MonitorTest::TearDown() {
    for (win::HANDLE port : open_) zemvimon::MonClosePort(port);
    open_.clear();
    zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
    win::SetSleepHook({});
    win::FakeGlobalMemory::FailAllocation(0);
    EXPECT_EQ(win::FakeGlobalMemory::Outstanding(), 0) << "monitor memory left behind";
    EXPECT_EQ(win::FakeSpooler::OpenPrinterCount(), 0) << "printer handles left open";
    EXPECT_EQ(win::FakeRegistry::OpenKeyCount(), 0) << "registry keys left open";
    EXPECT_EQ(win::FakeEvents::OpenHandleCount(), 0) << "event handles left open";
    EXPECT_EQ(sim::PortMonitor::CallsUnderMonitorLock(), 0) << "a port call was made under the monitor lock";
    win::FakeSpooler::OnEveryCall({});
    EXPECT_EQ(spoolerCallsUnderLock_.load(), 0) << "a spooler call was made under the monitor lock";
}

win::HANDLE MonitorTest::OpenPort(sim::Printer& printer, const win::WString& port, const win::WString& printerName) {
    sim::PortMonitor::Attach(port, &printer);
    win::WString portCopy = port, printerCopy = printerName;
    win::HANDLE handle = nullptr;
    if (!table_->pfnOpenPortEx(nullptr, nullptr, portCopy.data(), printerCopy.data(), &handle, &portTable_))
        return nullptr;
    open_.push_back(handle);
    return handle;
}

win::BOOL MonitorTest::StartDoc(win::HANDLE port, win::DWORD jobId, const win::WString& printerName) {
    win::WString name = printerName;
    win::WString doc = u"page";
    win::DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    return table_->pfnStartDocPort(port, name.data(), jobId, 1, reinterpret_cast<win::BYTE*>(&info));
}

win::BOOL MonitorTest::EndDoc(win::HANDLE port) { return table_->pfnEndDocPort(port); }

win::BOOL MonitorTest::ClosePort(win::HANDLE port) {
    // Forgotten before the call, whatever that returns, so TearDown does not close the handle
    // again.
    open_.erase(std::remove(open_.begin(), open_.end(), port), open_.end());
    return table_->pfnClosePort(port);
}

// With 10 bytes and slice 4, the slices end at 4, 8 and 10; if a write takes 3 of the first 4, the
// next call offers the remaining 1. slice must be at least 1, as 0 would never advance offset.
MonitorTest::Outcome MonitorTest::WriteJob(win::HANDLE port, const Bytes& job, std::size_t slice, int retries) {
    Outcome outcome;
    std::size_t offset = 0;
    while (offset < job.size()) {
        std::size_t end = std::min(job.size(), offset + slice);
        int fruitless = 0;
        while (offset < end) {
            win::DWORD size = static_cast<win::DWORD>(end - offset);
            win::DWORD written = 0;
            Bytes copy(job.begin() + static_cast<long>(offset), job.begin() + static_cast<long>(end));
            win::BOOL ok = table_->pfnWritePort(port, copy.data(), size, &written);
            // Clamped so that offset cannot pass end; overReported keeps the evidence.
            if (written > size) {
                outcome.overReported = true;
                written = size;
            }
            outcome.reported += written;
            offset += written;
            // FALSE counts as fruitless even when bytes were taken, and so does TRUE with none
            // taken. With retries at 3, the fourth such call in a row within a slice fails the
            // job.
            if (ok && written > 0) {
                fruitless = 0;
                continue;
            }
            if (++fruitless > retries) {
                outcome.failed = true;
                return outcome;
            }
        }
    }
    return outcome;
}

void ExpectFramedJob(const sim::Printer& printer, const Bytes& job, const std::vector<PacketKey>& start,
                     const std::vector<PacketKey>& end) {
    std::string fault = FramingFault(printer, job, start, end);
    EXPECT_TRUE(fault.empty()) << fault;
}

// The callback keeps the reached pointer, so the flag must outlive it. With reads at 5, read 6
// sets the status, and the flag stops later reads from setting it again.
void DeleteJobAfterReads(sim::Printer& printer, int reads, bool* reached) {
    *reached = false;
    printer.onRead = [reads, reached](int read) {
        if (read > reads && !*reached) {
            *reached = true;
            win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        }
    };
}

void ExpectEndsWith(const sim::Printer& printer, const std::vector<PacketKey>& keys) {
    const auto& packets = printer.decoder.packets;
    // Without this guard the unsigned subtraction below would wrap when there are fewer packets
    // than keys.
    ASSERT_GE(packets.size(), keys.size());
    std::vector<PacketKey> tail;
    for (std::size_t i = packets.size() - keys.size(); i < packets.size(); ++i) tail.push_back(Key(packets[i]));
    EXPECT_EQ(tail, keys);
}

}  // namespace montest
