// The test plays the spooler: it loads the monitor, opens ports on simulated
// printers and drives jobs through the monitor table as the spooler would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "language_monitor/MonitorEntry.h"
#include "language_monitor/ZemviPacket.h"
#include "monitor/MonitorJobs.h"
#include "monitor/SimPortMonitor.h"
#include "monitor/SimPrinter.h"

namespace montest {

using sim::Bytes;

// The packets of a stream, as the simulated printer's decoder sees them.
std::vector<sim::Packet> Decode(const Bytes& stream);

// Test names from each case's own name.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& param) const {
        return param.param.name;
    }
};

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    win::HANDLE OpenPort(sim::Printer& printer, const win::WString& port = u"USB001",
                         const win::WString& printerName = u"QV Printer");
    win::BOOL StartDoc(win::HANDLE port, win::DWORD jobId = kJobId, const win::WString& printerName = u"QV Printer");
    win::BOOL EndDoc(win::HANDLE port);
    win::BOOL ClosePort(win::HANDLE port);

    struct Outcome {
        std::uint64_t reported = 0;  // sum of what the monitor said it wrote
        bool failed = false;         // a write returned FALSE and retries ran out
        bool overReported = false;   // a write claimed more than it was given
    };
    // Offers the job in slices and offers again what a write did not take, as
    // the spooler does; gives up after `retries` fruitless calls in a row.
    Outcome WriteJob(win::HANDLE port, const Bytes& job, std::size_t slice, int retries = 3);

    win::MONITOR2* table_ = nullptr;
    win::MONITOR2 portTable_{};
    std::atomic<std::uint64_t> sleptMs_{0};
    std::atomic<int> spoolerCallsUnderLock_{0};
    std::vector<win::HANDLE> open_;
};

// Asserts the whole conversation: start framing, then the job byte for byte,
// then end framing, with no pacing or framing fault on the way.
void ExpectFramedJob(const sim::Printer& printer, const Bytes& job, const std::vector<PacketKey>& start,
                     const std::vector<PacketKey>& end);

// After this many reads the spooler starts deleting the job, so that a wait
// the monitor should have ended by itself still ends; *reached tells.
void DeleteJobAfterReads(sim::Printer& printer, int reads, bool* reached);

// The last packets the printer decoded are these.
void ExpectEndsWith(const sim::Printer& printer, const std::vector<PacketKey>& keys);

}  // namespace montest
