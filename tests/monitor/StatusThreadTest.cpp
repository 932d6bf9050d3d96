// The status thread while a job prints: the printer's status reaching the
// spooler's port status, cancel and continue requests of the status user
// interface, and the printer's own cancel deleting the spooler job.
#include <chrono>
#include <cstring>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/JobControl.h"
#include "language_monitor/PortEntry.h"
#include "monitor/MonitorHarness.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace montest {
namespace {

const win::WString kKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Printer\\PrinterDriverData";

std::vector<win::BYTE> Number(win::DWORD value) {
    std::vector<win::BYTE> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// What the status user interface does.
void AskToCancel(win::DWORD jobId) {
    win::FakeRegistry::SetValue(kKey, u"CnclJb", win::REG_DWORD, Number(jobId));
    win::FakeEvents::Set(u"CancelJobQV Printer");
}
void AskToContinue(win::DWORD jobId) {
    win::FakeRegistry::SetValue(kKey, u"ContJb", win::REG_DWORD, Number(jobId));
    win::FakeEvents::Set(u"CancelJobQV Printer");
}

VStatusFields Status(int code, int digit1 = 0) {
    VStatusFields f;
    f.code = code;
    f.digits[0] = digit1;
    return f;
}

std::vector<win::DWORD> PortStatuses() {
    std::vector<win::DWORD> statuses;
    for (const auto& call : win::FakeSpooler::Calls("SetPortW")) statuses.push_back(call.status);
    return statuses;
}

class StatusThread : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        sim::Options options;
        options.initialCredit = 1;  // every write reads the printer's answers
        printer_ = std::make_unique<sim::Printer>(options);
        // Long enough that writes go on for many status rounds, however slow the machine.
        job_ = RenderJob(kHostJobId, 400000);
        port_ = OpenPort(*printer_);
        ASSERT_NE(port_, nullptr);
        ASSERT_TRUE(StartDoc(port_));
        control_ = static_cast<zemvimon::PortEntry*>(port_)->control;
    }
    // The next slice of the job; false when the job is all written.
    bool WriteSome(std::size_t bytes = 2000) {
        if (offset_ >= job_.size()) return false;
        win::DWORD size = static_cast<win::DWORD>(std::min(bytes, job_.size() - offset_));
        win::DWORD written = 0;
        table_->pfnWritePort(port_, job_.data() + offset_, size, &written);
        offset_ += written;
        return true;
    }
    // Writes on until the condition holds (the thread acts every 100 ms).
    bool WriteUntil(const std::function<bool()>& condition) {
        return Eventually([&] {
            WriteSome(100);
            return condition();
        });
    }
    void WriteRest() {
        while (offset_ < job_.size()) {
            std::size_t before = offset_;
            WriteSome(65536);
            if (offset_ == before) break;
        }
    }
    std::unique_ptr<sim::Printer> printer_;
    Bytes job_;
    std::size_t offset_ = 0;
    win::HANDLE port_ = nullptr;
    zemvimon::JobControl* control_ = nullptr;
};

TEST_F(StatusThread, ADoorOpenedAndClosedSetsThePortStatusOncePerChange) {
    WriteSome();
    printer_->ReportStatus(VStatus(Status(0, zemvimon::kDigitDoorOpen)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 1; }));
    printer_->ReportStatus(VStatus(Status(0)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 2; }));
    WriteRest();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // more rounds change nothing
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_EQ(PortStatuses(), (std::vector<win::DWORD>{win::PORT_STATUS_DOOR_OPEN, 0, 0}));
    EXPECT_EQ(win::FakeSpooler::Calls("SetPortW")[0].severity, win::PORT_STATUS_TYPE_ERROR);
    ExpectFramedJob(*printer_, job_, kPacedStart, kPacedEnd);
}

// The spooler is told the port is clear when the job ends, whatever the
// printer last said, and the next job's first error is told again.
TEST_F(StatusThread, AStatusLeftAtTheJobsEndIsClearedAndToldAgainNextJob) {
    printer_->ReportStatus(VStatus(Status(9)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 1; }));
    WriteRest();
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_EQ(PortStatuses(), (std::vector<win::DWORD>{win::PORT_STATUS_PAPER_OUT, 0}));

    ASSERT_TRUE(StartDoc(port_, kJobId + 1));
    offset_ = 0;
    printer_->ReportStatus(VStatus(Status(9)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 3; }));
    EXPECT_EQ(PortStatuses().back(), win::PORT_STATUS_PAPER_OUT);
    WriteRest();
    ASSERT_TRUE(EndDoc(port_));
}

TEST_F(StatusThread, ACancelFromTheStatusUserInterfaceEndsThePacedJob) {
    for (int i = 0; i < 5; ++i) WriteSome();
    std::size_t packetsBefore = printer_->decoder.packets.size();
    AskToCancel(kJobId);
    ASSERT_TRUE(WriteUntil([] { return win::FakeEvents::IsSignalled(u"CancelAckQV Printer"); }));
    std::size_t afterCancel = printer_->received.size();
    WriteRest();
    EXPECT_EQ(offset_, job_.size()) << "the rest of a cancelled job counts as written";
    EXPECT_EQ(printer_->received.size(), afterCancel) << "and none of it is sent";
    ASSERT_TRUE(EndDoc(port_));

    // Everything before the cancel is whole packets; the cancel names the job.
    EXPECT_TRUE(printer_->decoder.violations.empty());
    EXPECT_TRUE(printer_->violations.empty());
    const auto& packets = printer_->decoder.packets;
    auto cancel = std::find_if(packets.begin() + static_cast<long>(packetsBefore), packets.end(),
                               [](const sim::Packet& p) { return Key(p) == kCancelSequence[0]; });
    ASSERT_LE(cancel + static_cast<long>(kCancelSequence.size()), packets.end());
    for (std::size_t i = 0; i < kCancelSequence.size(); ++i) EXPECT_EQ(Key(cancel[static_cast<long>(i)]), kCancelSequence[i]);
    EXPECT_EQ(cancel[3].commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
    auto ejected = win::FakeSpooler::Calls("SetJobW");
    ASSERT_EQ(ejected.size(), 1u);
    EXPECT_EQ(ejected[0].command, win::JOB_CONTROL_LAST_PAGE_EJECTED);
    EXPECT_TRUE(win::FakeRegistry::Value(kKey, u"CnclJb").has_value()) << "the request stays for the interface";
}

TEST_F(StatusThread, ARequestForAnotherJobChangesNothing) {
    win::FakeRegistry::SetValue(kKey, u"ContJb", win::REG_DWORD, Number(kJobId + 1));
    AskToCancel(kJobId + 1);
    ASSERT_TRUE(Eventually([] { return !win::FakeEvents::IsSignalled(u"CancelJobQV Printer"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(control_->jobState.load(), zemvimon::kJobPrinting);
    EXPECT_EQ(control_->continueRequested.load(), 0u);
    EXPECT_TRUE(win::FakeRegistry::Value(kKey, u"ContJb").has_value());
    WriteRest();
    ASSERT_TRUE(EndDoc(port_));
    ExpectFramedJob(*printer_, job_, kPacedStart, kPacedEnd);
}

TEST_F(StatusThread, AMatchingCancelDropsAPendingContinue) {
    win::FakeRegistry::SetValue(kKey, u"ContJb", win::REG_DWORD, Number(kJobId));
    AskToCancel(kJobId);
    ASSERT_TRUE(Eventually([this] { return control_->jobState == zemvimon::kJobCancelRequested; }));
    EXPECT_FALSE(win::FakeRegistry::Value(kKey, u"ContJb").has_value());
    EXPECT_EQ(control_->continueRequested.load(), 0u);
    ASSERT_TRUE(EndDoc(port_));
}

// Only a 4-byte number is a request.
TEST_F(StatusThread, ValuesThatAreNoJobNumberAreNoRequests) {
    const std::vector<win::BYTE> notNumbers[] = {{7, 0}, {7, 0, 0, 0, 0, 0, 0, 0}};
    for (const auto& value : notNumbers) {
        win::FakeRegistry::SetValue(kKey, u"CnclJb", win::REG_BINARY, value);
        win::FakeEvents::Set(u"CancelJobQV Printer");
        ASSERT_TRUE(Eventually([] { return !win::FakeEvents::IsSignalled(u"CancelJobQV Printer"); }));
    }
    win::FakeRegistry::SetValue(kKey, u"CnclJb", win::REG_SZ, Number(kJobId));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(control_->jobState.load(), zemvimon::kJobPrinting);
    ASSERT_TRUE(EndDoc(port_));
}

TEST_F(StatusThread, ContinueAfterAStopSendsTheContinuePacketOnce) {
    printer_->ReportStatus(VStatus(Status(9)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 1; }));
    AskToContinue(kJobId);
    auto continues = [this] {
        return std::count_if(printer_->decoder.packets.begin(), printer_->decoder.packets.end(),
                             [](const sim::Packet& p) { return Key(p) == kContinue; });
    };
    ASSERT_TRUE(WriteUntil([&] { return continues() == 1; }));
    EXPECT_FALSE(win::FakeRegistry::Value(kKey, u"ContJb").has_value());
    printer_->ReportStatus(VStatus(Status(0)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 2; }));
    WriteRest();
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_EQ(continues(), 1);
    EXPECT_EQ(PortStatuses(), (std::vector<win::DWORD>{win::PORT_STATUS_PAPER_OUT, 0, 0}));
    EXPECT_TRUE(printer_->violations.empty());
}

// The user cancels at the printer after an error: the spooler job is deleted,
// once, and the port's cancel marks go with it.
TEST_F(StatusThread, ACancelAtThePrinterDeletesTheSpoolerJobOnce) {
    auto deletes = [] {
        auto calls = win::FakeSpooler::Calls("SetJobW");
        return std::count_if(calls.begin(), calls.end(), [](const win::SpoolerCall& c) {
            return c.command == win::JOB_CONTROL_DELETE && c.linked && c.jobId == kJobId;
        });
    };
    printer_->ReportStatus(VStatus(Status(0, zemvimon::kDigitDoorOpen)));
    ASSERT_TRUE(WriteUntil([] { return PortStatuses().size() == 1; }));
    printer_->ReportStatus(VStatus(Status(zemvimon::kStatusPrinterCancelled)));
    // The status thread deletes the job first and clears its cancel marks
    // after: wait for the last of them, not the first sign.
    ASSERT_TRUE(WriteUntil([&] { return deletes() == 1 && zemvimon::DeviceCancelPending.load() == 0; }));
    auto* port = static_cast<zemvimon::PortEntry*>(port_);
    EXPECT_FALSE(port->flags & zemvimon::kPrinterCancelled);
    EXPECT_TRUE(port->flags & zemvimon::kPortBusy) << "the job has not ended on the port yet";
    EXPECT_EQ(zemvimon::CancelCountdown.load(), 1);
    EXPECT_EQ(zemvimon::DeviceCancelPending.load(), 0u);
    WriteRest();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_EQ(deletes(), 1);
    EXPECT_EQ(win::FakeSpooler::OpenPrinterCount(), 0);
}

// A second cancel while the first is acted on must not leave the thread
// spinning on a set event, nor hide the job's end from it.
TEST_F(StatusThread, ARepeatedCancelNeitherSpinsNorHoldsTheJobsEnd) {
    AskToCancel(kJobId);
    ASSERT_TRUE(WriteUntil([] { return win::FakeEvents::IsSignalled(u"CancelAckQV Printer"); }));
    for (int i = 0; i < 3; ++i) {
        win::FakeEvents::Set(u"CancelJobQV Printer");
        EXPECT_TRUE(Eventually([] { return !win::FakeEvents::IsSignalled(u"CancelJobQV Printer"); }));
    }
    win::FakeEvents::Set(u"CancelJobQV Printer");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// ---------------------------------------------------------------- events and key

TEST_F(MonitorTest, TheEventsLetUsersSetOnlyTheCancelRequest) {
    sim::Printer printer;
    ASSERT_NE(OpenPort(printer), nullptr);
    const win::DWORD userAccess[] = {win::SYNCHRONIZE | win::EVENT_MODIFY_STATE, win::SYNCHRONIZE, win::SYNCHRONIZE};
    const win::WString names[] = {u"CancelJobQV Printer", u"CancelAckQV Printer", u"TerminateQV Printer"};
    for (int i = 0; i < 3; ++i) {
        auto dacl = win::FakeEvents::Dacl(names[i]);
        ASSERT_EQ(dacl.size(), 3u) << i;
        EXPECT_EQ(dacl[0].trustee, win::Trustee::AuthenticatedUsers);
        EXPECT_EQ(dacl[0].access, userAccess[i]);
        EXPECT_EQ(dacl[1].trustee, win::Trustee::LocalSystem);
        EXPECT_EQ(dacl[1].access, win::EVENT_ALL_ACCESS);
        EXPECT_EQ(dacl[2].trustee, win::Trustee::Administrators);
        EXPECT_EQ(dacl[2].access, win::EVENT_ALL_ACCESS);
        EXPECT_FALSE(win::FakeEvents::Inheritable(names[i]));
    }
}

TEST_F(MonitorTest, AnEventLeftSetByAnEarlierUserIsTakenBackAtOpen) {
    win::HANDLE earlier = win::CreateEventW(nullptr, win::TRUE_, win::TRUE_, u"CancelJobQV Printer");
    sim::Printer printer;
    ASSERT_NE(OpenPort(printer), nullptr);
    EXPECT_FALSE(win::FakeEvents::IsSignalled(u"CancelJobQV Printer"));
    win::CloseHandle(earlier);
}

TEST_F(MonitorTest, APrinterNameTooLongForTheKeyPathPrintsWithoutRegistryValues) {
    std::size_t room = 780 - zemvimon::DriverDataKeyPath(u"").size();
    for (std::size_t length : {room - 1, room}) {
        sim::Printer printer;
        win::WString name(length, u'n');
        win::HANDLE port = OpenPort(printer, u"USB001", name);
        ASSERT_TRUE(StartDoc(port, kJobId, name));
        EXPECT_EQ(win::FakeRegistry::OpenKeyCount(), length < room ? 1 : 0) << length;
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
    }
}

}  // namespace
}  // namespace montest

namespace montest {
namespace {

// The unload runs under the loader's lock, which a thread needs to end: it
// tells the status threads to stop and waits for none.  Here the monitor lock
// stands in for the loader's: the thread cannot finish a round while the
// unload holds it, so an unload that waited would never return.
TEST_F(StatusThread, UnloadingTheMonitorWaitsForNoStatusThread) {
    ASSERT_NE(control_->statusThread, nullptr);
    EXPECT_EQ(win::FakeEvents::LibraryHolds(), 1) << "the status thread holds the monitor's library";
    {
        zemvimon::MonitorLock held;
        zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
    }
    EXPECT_TRUE(Eventually([&] {
        win::DWORD code = 0;
        return win::GetExitCodeThread(control_->statusThread, &code) && code != win::STILL_ACTIVE;
    }, std::chrono::seconds(10)));
    EXPECT_EQ(win::FakeEvents::LibraryHolds(), 0) << "and gave it back as it ended";
    ASSERT_TRUE(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH));
    ASSERT_TRUE(EndDoc(port_));
}

TEST_F(StatusThread, ClosingThePortMidJobStopsTheThread) {
    WriteSome();
    EXPECT_TRUE(ClosePort(port_));
    EXPECT_FALSE(win::FakeEvents::Exists(u"TerminateQV Printer")) << "its events are gone with the port";
}

}  // namespace
}  // namespace montest
