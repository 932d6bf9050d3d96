// Opening ports, starting and ending jobs: the errors each entry point gives
// and what it asks of the spooler and the port monitor.
#include <cstring>
#include <cstddef>

#include "language_monitor/MonitorEntry.h"
#include "language_monitor/PortEntryPoints.h"
#include "monitor/MonitorHarness.h"
#include "platform/globalmem.h"
#include "platform/osversion.h"
#include "platform/spooler.h"

namespace montest {
namespace {

// Drives the port and job entry points as the spooler would, with a simulated printer and a fake
// spooler behind them. The tests follow a port through open, start, write, end and close, and
// compare return values, last errors and the calls the fakes recorded. Many of them go on to use
// the port after a refused call, to show that the refusal left it usable. Faults are injected by
// removing exports, failing allocations or limiting the printer, and have to be lifted before a
// step that should succeed.
class Ports : public MonitorTest {
protected:
    // Tests that run whole jobs in a loop make a local printer instead, so that the bytes received
    // in one round do not mix with those of the next.
    sim::Printer printer_;
};

TEST_F(Ports, PortMonitorWithoutAJobFunctionIsRefused) {
    using Member = void (*)(win::MONITOR2&);
    // Each entry nulls one member that the monitor needs from the port monitor; a lambda without
    // captures converts to the plain function pointer type.
    const Member clears[] = {
        [](win::MONITOR2& t) { t.pfnOpenPort = nullptr; },   [](win::MONITOR2& t) { t.pfnStartDocPort = nullptr; },
        [](win::MONITOR2& t) { t.pfnWritePort = nullptr; },  [](win::MONITOR2& t) { t.pfnReadPort = nullptr; },
        [](win::MONITOR2& t) { t.pfnClosePort = nullptr; },
    };
    for (Member clear : clears) {
        // Copied afresh each round, so that exactly one member is missing. Otherwise the members
        // cleared earlier would cause the refusal by themselves.
        portTable_ = sim::PortMonitor::Table();
        clear(portTable_);
        win::SetLastError(0);
        EXPECT_EQ(OpenPort(printer_), nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PRINT_MONITOR);
    }
}

TEST_F(Ports, OnlyTheMembersAShortTableHasAreRead) {
    // The ClosePort pointer is still in memory behind the declared end, so the refusal shows that
    // cbSize decides what is present, not the pointer's value.
    portTable_.cbSize = offsetof(win::MONITOR2, pfnClosePort);  // ends before ClosePort
    win::SetLastError(0);
    EXPECT_EQ(OpenPort(printer_), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PRINT_MONITOR);
    // AddPort comes right after ClosePort in the table, so this size still covers the last member
    // the monitor needs, and the open succeeds.
    portTable_.cbSize = offsetof(win::MONITOR2, pfnAddPort);
    EXPECT_NE(OpenPort(printer_), nullptr);
}

TEST_F(Ports, APortOpensOnceInAnyCaseAndAgainAfterCloseOrFailure) {
    win::HANDLE port = OpenPort(printer_, u"USB001");
    ASSERT_NE(port, nullptr);
    win::SetLastError(0);
    // The name differs in letter case only and must match the port that is already open, hence
    // ERROR_BUSY instead of a second record for the same device.
    EXPECT_EQ(OpenPort(printer_, u"usb001"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUSY);
    EXPECT_TRUE(ClosePort(port));
    port = OpenPort(printer_, u"usb001");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(ClosePort(port));

    // Every letter's case counts as the same, not only ASCII ones.
    ASSERT_NE(OpenPort(printer_, u"\u00DCSB-\u0416"), nullptr);
    win::SetLastError(0);
    // These are the lower-case forms of U+00DC and U+0416. Folding only A to Z would take the two
    // names for different ports and let the second open through.
    EXPECT_EQ(OpenPort(printer_, u"\u00FCsb-\u0436"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUSY);

    // An open that fails in the port monitor must leave no record of the name behind, or the retry
    // below would be refused as busy.
    sim::PortMonitor::FailOpenPort(true);
    EXPECT_EQ(OpenPort(printer_, u"USB002"), nullptr);
    sim::PortMonitor::FailOpenPort(false);
    EXPECT_NE(OpenPort(printer_, u"USB002"), nullptr);
}

TEST_F(Ports, ClosingAnUnknownHandleIsAnError) {
    // Holds the signature that a port record begins with, so a check of the first word alone would
    // accept this handle. There is only an int here, with no record behind it.
    int notAPort = 0x4F4A;
    win::SetLastError(0);
    EXPECT_FALSE(table_->pfnClosePort(nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(table_->pfnClosePort(&notAPort));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

// One StartDocPort call that must be refused. A null printerName passes a null pointer, while an
// empty one passes a pointer to an empty string; both must fail.
struct StartCase {
    const char* name;
    int handle;  // 0 null, 1 the port, 2 not a port
    bool docInfo;
    const char16_t* printerName;
    win::DWORD level;
    win::DWORD error;
};

// Each row breaks one argument and keeps the others valid, so the expected error can be tied to
// that argument.
const StartCase kStartErrors[] = {
    {"NullHandle", 0, true, u"QV Printer", 1, win::ERROR_INVALID_PARAMETER},
    {"NotAPort", 2, true, u"QV Printer", 1, win::ERROR_INVALID_PARAMETER},
    {"NoDocInfo", 1, false, u"QV Printer", 1, win::ERROR_INVALID_PARAMETER},
    {"NoPrinterName", 1, true, nullptr, 1, win::ERROR_INVALID_PARAMETER},
    {"EmptyPrinterName", 1, true, u"", 1, win::ERROR_INVALID_PARAMETER},
    {"LevelThree", 1, true, u"QV Printer", 3, win::ERROR_INVALID_LEVEL},
};

TEST_F(Ports, StartDocErrorsLeaveThePortReadyForTheNextJob) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_NE(port, nullptr);
    for (const StartCase& c : kStartErrors) {
        // The 64 words leave room behind the signature, so that a write into the supposed record
        // would land in the array and be seen in notAPort[1].
        int notAPort[64] = {0x4F4A};
        win::HANDLE handle = c.handle == 0 ? nullptr : c.handle == 1 ? port : notAPort;
        win::WString name = c.printerName ? c.printerName : u"";
        win::DOC_INFO_1W info{};
        win::SetLastError(0);
        EXPECT_FALSE(table_->pfnStartDocPort(handle, c.printerName ? name.data() : nullptr, kJobId, c.level,
                                             c.docInfo ? reinterpret_cast<win::BYTE*>(&info) : nullptr))
            << c.name;
        EXPECT_EQ(win::GetLastError(), c.error) << c.name;
        EXPECT_EQ(notAPort[1], 0) << c.name << ": a foreign handle was written to";
        EXPECT_EQ(zemvimon::JobActiveMark.load(), 0u) << c.name;
    }
    // No refused start reached the spooler, so the arguments must be checked before the printer is
    // opened. The normal job that follows shows that the port was not left marked as busy.
    EXPECT_TRUE(win::FakeSpooler::Calls("OpenPrinterW").empty());
    EXPECT_TRUE(StartDoc(port));
    EXPECT_TRUE(EndDoc(port));
}

TEST_F(Ports, ASecondStartOnABusyPortIsRefused) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_TRUE(StartDoc(port));
    win::SetLastError(0);
    // The job number differs, yet the start is refused: what counts is that the port still has a
    // job, not which job it is.
    EXPECT_FALSE(StartDoc(port, kJobId + 1));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUSY);
    EXPECT_TRUE(EndDoc(port));
    EXPECT_TRUE(StartDoc(port, kJobId + 1));
    EXPECT_TRUE(EndDoc(port));
}

TEST_F(Ports, StartFailsWithoutErrorOfItsOwnWhenTheSpoolerOrPortCannotStart) {
    win::HANDLE port = OpenPort(printer_);
    win::ModuleTable::RemoveExport(u"spoolss.dll", "OpenPrinterW");
    win::SetLastError(0);
    EXPECT_FALSE(StartDoc(port));
    // The missing function is reported by the return value alone, and the last error keeps the 0
    // set before the call.
    EXPECT_EQ(win::GetLastError(), 0u);
    win::FakeSpooler::Reset();

    win::FakeSpooler::FailOpenPrinter(true);
    EXPECT_FALSE(StartDoc(port));
    win::FakeSpooler::FailOpenPrinter(false);

    sim::PortMonitor::FailStartDoc(true);
    EXPECT_FALSE(StartDoc(port));
    sim::PortMonitor::FailStartDoc(false);
    EXPECT_TRUE(printer_.received.empty()) << "a port that did not start gets no control packets";
    EXPECT_EQ(zemvimon::JobActiveMark.load(), 0u);

    EXPECT_TRUE(StartDoc(port));
    // The mark is one value outside the port records. It must be set while the started job runs
    // and return to 0 at its end, and the failed starts above must not leave it set.
    EXPECT_EQ(zemvimon::JobActiveMark.load(), zemvimon::kJobActive);
    EXPECT_TRUE(EndDoc(port));
    EXPECT_EQ(zemvimon::JobActiveMark.load(), 0u);
}

TEST_F(Ports, EveryAllocationFailureFailsCleanly) {
    // Leaks are checked when each test ends; here every allocation of an open
    // and a start fails in turn.
    for (int nth = 1; nth < 12; ++nth) {
        // Makes the nth allocation from here on fail. Once nth is larger than the number of
        // allocations an open and a start make, the job starts and takes the other branch below.
        win::FakeGlobalMemory::FailAllocation(nth);
        win::HANDLE port = OpenPort(printer_);
        bool started = port && StartDoc(port);
        // Passing 0 lifts the fault before the cleanup. The last error is read straight after,
        // before EndDoc or ClosePort can change it.
        win::FakeGlobalMemory::FailAllocation(0);
        win::DWORD error = win::GetLastError();
        if (started) {
            EXPECT_TRUE(EndDoc(port));
        } else {
            EXPECT_EQ(error, win::ERROR_NOT_ENOUGH_MEMORY) << nth;
        }
        // The open may have succeeded although the start failed. The port has to be closed then
        // too, or the next round would find the same name busy.
        if (port) {
            EXPECT_TRUE(ClosePort(port));
        }
    }
}

TEST_F(Ports, LongPrinterNameIsCutTo255Characters) {
    win::HANDLE port = OpenPort(printer_);
    // 45 characters over the limit: the start must succeed with the first 255 and not refuse the
    // name.
    win::WString longName(300, u'p');
    ASSERT_TRUE(StartDoc(port, kJobId, longName));
    auto opens = win::FakeSpooler::Calls("OpenPrinterW");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].name, win::WString(255, u'p'));
    EXPECT_TRUE(EndDoc(port));
}

TEST_F(Ports, EndDocClearsThePortStatusAndReleasesTheJob) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_TRUE(StartDoc(port));
    ASSERT_TRUE(EndDoc(port));
    auto setPort = win::FakeSpooler::Calls("SetPortW");
    ASSERT_EQ(setPort.size(), 1u);
    EXPECT_EQ(setPort[0].name, u"USB001");
    // Level 3 is the form of SetPort that carries a port status; status 0 without text removes
    // whatever the port was showing.
    EXPECT_EQ(setPort[0].level, 3u);
    EXPECT_EQ(setPort[0].status, 0u);
    EXPECT_FALSE(setPort[0].hadText);
    auto setJob = win::FakeSpooler::Calls("SetJobW");
    ASSERT_EQ(setJob.size(), 1u);
    EXPECT_EQ(setJob[0].jobId, kJobId);
    // This command tells the spooler that the last page is out, so that it can finish the job. The
    // open count of 0 below shows that the printer handle taken at the start was given back.
    EXPECT_EQ(setJob[0].command, win::JOB_CONTROL_LAST_PAGE_EJECTED);
    EXPECT_EQ(win::FakeSpooler::OpenPrinterCount(), 0);
    std::vector<std::string> calls = sim::PortMonitor::Calls();
    // EndDocPort has to be the port monitor's last recorded call, since nothing may follow through
    // the port once its document has ended.
    EXPECT_EQ(calls.back(), "EndDocPort");
}

TEST_F(Ports, AMissingSpoolerFunctionSkipsOnlyItsStep) {
    const char* names[] = {"SetPortW", "SetJobW"};
    for (const char* name : names) {
        win::FakeSpooler::Reset();
        win::ModuleTable::RemoveExport(u"spoolss.dll", name);
        sim::Printer printer;
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port)) << name;
        // 3000 sweep bytes take two packets, 2048 and 952. The reported count must equal the job's
        // own size, although the monitor sends framing of its own around the job.
        Bytes job = RenderJob(kHostJobId, 3000);
        EXPECT_EQ(WriteJob(port, job, 4096).reported, job.size()) << name;
        EXPECT_TRUE(EndDoc(port)) << name;
        EXPECT_TRUE(ClosePort(port)) << name;
        EXPECT_TRUE(win::FakeSpooler::Calls(name).empty()) << name;
        // One ClosePrinter call shows that the rest of the end still ran after the missing step
        // was passed over.
        EXPECT_EQ(win::FakeSpooler::Calls("ClosePrinter").size(), 1u) << name;
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
    }
}

// Without the spooler's job query the end refuses before it changes anything;
// the close still ends the job.
TEST_F(Ports, EndDocWithoutGetJobFailsAndTheCloseEndsTheJob) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_TRUE(StartDoc(port));
    win::ModuleTable::RemoveExport(u"spoolss.dll", "GetJobW");
    EXPECT_FALSE(EndDoc(port));
    EXPECT_NE(sim::PortMonitor::Calls().back(), "EndDocPort");
    EXPECT_TRUE(win::FakeSpooler::Calls("SetJobW").empty());
    EXPECT_FALSE(StartDoc(port, kJobId + 1)) << "the job still holds the port";
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUSY);
    EXPECT_TRUE(ClosePort(port));
    EXPECT_EQ(sim::PortMonitor::Calls().back(), "ClosePort");
    // The printer handle must be released by the close even though GetJobW is still missing at
    // this point.
    EXPECT_EQ(win::FakeSpooler::OpenPrinterCount(), 0);
}

// Counts whole blocks of 4096 zeros from offset `from` on. A nonzero byte restarts the run, and so
// does a completed block, so 10000 zeros in a row give 2 and the remaining 1808 are dropped. The
// 2048 zeros of a Sync packet are too few to be mistaken for a block.
int ZeroBlocks(const sim::Printer& printer, std::size_t from) {
    int blocks = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < printer.received.size(); ++i) {
        run = printer.received[i] == 0 ? run + 1 : 0;
        if (run == 4096) {
            ++blocks;
            run = 0;
        }
    }
    return blocks;
}

TEST_F(Ports, EndDocOfADeletedJobPadsThePrinterWithZeros) {
    struct Case {
        win::DWORD major, minor;
        long failAfter;  // the port fails after this many zero bytes; -1 never
        int blocks;
    };
    // Version 6.1 sends five blocks, 20480 bytes in all, and 5.0 sends none. In the last case the
    // printer takes 4196 more bytes: one block gets through, the other 100 bytes do not make a
    // second, and EndDoc must still return true.
    const Case cases[] = {{6, 1, -1, 5}, {5, 0, -1, 0}, {6, 1, 4096 + 100, 1}};
    for (const Case& c : cases) {
        sim::Options options;
        options.flowControl = false;
        sim::Printer printer(options);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        // Taken after the start, so that its framing is left out of the count. It is also the base
        // for acceptBytes, which limits the total received and not just what is still to come.
        std::size_t before = printer.received.size();
        // Set only once the job is running: the padding depends on the version found at the end of
        // the job, not on the one it was started under.
        win::FakeOsVersion::Set(win::VER_PLATFORM_WIN32_NT, c.major, c.minor);
        win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        if (c.failAfter >= 0) printer.options.acceptBytes = static_cast<long>(before) + c.failAfter;
        EXPECT_TRUE(EndDoc(port));
        EXPECT_EQ(ZeroBlocks(printer, before), c.blocks) << c.major << "." << c.minor;
        ASSERT_TRUE(ClosePort(port));
        win::FakeSpooler::SetJobStatus(kJobId, 0);
        win::FakeOsVersion::Reset();
    }
}

// A handle that is no open port, even one that begins with the signature, is
// refused by every job entry point and its memory is left alone.
TEST_F(Ports, JobEntryPointsRefuseHandlesThatAreNoPort) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_TRUE(StartDoc(port));
    std::uint32_t notAPort[64] = {0x4F4A, 0x1};
    const std::uint32_t untouched[2] = {0x4F4A, 0x1};
    Bytes bytes(16, '$');
    for (win::HANDLE handle : {static_cast<win::HANDLE>(nullptr), static_cast<win::HANDLE>(notAPort)}) {
        // 77 is a marker. The refused write must set the count to 0 itself, or a caller could take
        // an old number for bytes written.
        win::DWORD written = 77;
        win::SetLastError(0);
        EXPECT_FALSE(table_->pfnWritePort(handle, bytes.data(), 16, &written));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(written, 0u);
        win::SetLastError(0);
        EXPECT_FALSE(table_->pfnEndDocPort(handle));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(notAPort[0], untouched[0]);
        EXPECT_EQ(notAPort[1], untouched[1]);
    }
    // The real port's job is still running and still busy.
    win::SetLastError(0);
    EXPECT_FALSE(StartDoc(port, kJobId + 1));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUSY);
    EXPECT_TRUE(EndDoc(port));
}

TEST_F(Ports, WritesNeedAStartedJob) {
    win::HANDLE port = OpenPort(printer_);
    Bytes bytes(16, '$');
    win::DWORD written = 77;
    win::SetLastError(0);
    // The handle is an open port this time, so it is the missing job that is refused, with the
    // same error as an unknown handle and again with the count set to 0.
    EXPECT_FALSE(table_->pfnWritePort(port, bytes.data(), 16, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(table_->pfnWritePort(nullptr, bytes.data(), 16, &written));
}

TEST_F(Ports, ReadPortForwardsToThePortMonitor) {
    win::HANDLE port = OpenPort(printer_);
    // Three bytes for a buffer of eight: a short read is a success that reports 3. It also works
    // with no job started, unlike a write.
    printer_.QueueAnswer({1, 2, 3});
    Bytes buffer(8);
    win::DWORD read = 0;
    EXPECT_TRUE(table_->pfnReadPort(port, buffer.data(), 8, &read));
    EXPECT_EQ(read, 3u);
    EXPECT_FALSE(table_->pfnReadPort(nullptr, buffer.data(), 8, &read));
}

TEST_F(Ports, ClosingAPortMidJobEndsTheJobFirst) {
    win::HANDLE port = OpenPort(printer_);
    ASSERT_TRUE(StartDoc(port));
    EXPECT_TRUE(ClosePort(port));
    std::vector<std::string> calls = sim::PortMonitor::Calls();
    ASSERT_GE(calls.size(), 2u);
    // The order is the point: closing the port before its document had ended would leave the port
    // monitor with a job nobody ends. The size check above keeps this index in range.
    EXPECT_EQ(calls[calls.size() - 2], "EndDocPort");
    EXPECT_EQ(calls.back(), "ClosePort");
}

}  // namespace
}  // namespace montest
