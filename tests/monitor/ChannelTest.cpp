// A job through the monitor to the simulated printer: framing, pacing by
// credits, packets cut by spooler writes, and the printer's faults.
#include <cstring>
#include <ostream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "language_monitor/JobControl.h"
#include "language_monitor/PortEntry.h"
#include "language_monitor/PortEntryPoints.h"
#include "monitor/MonitorHarness.h"
#include "platform/events.h"
#include "platform/spooler.h"
#include "platform/threads.h"

namespace montest {
namespace {

// Far longer than any of these waits takes, short of a test's time-out: a
// regression that makes one endless fails the test here.
constexpr auto kWaitBound = std::chrono::seconds(60);

// Whether `done` came true within the bound.
bool WaitBounded(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kWaitBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread whose end is waited for with the bound.  One that never ends
// cannot be left behind (it uses the test's objects), so the test program
// stops there, saying which.
class BoundedThread {
public:
    template <class Body>
    BoundedThread(const char* what, Body body)
        : what_(what), thread_([this, body = std::move(body)]() mutable {
              body();
              finished_ = true;
          }) {}
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;
    ~BoundedThread() { Join(); }

    void Join() {
        if (!thread_.joinable()) return;
        if (!WaitBounded([this] { return finished_.load(); })) {
            std::fprintf(stderr, "ChannelTest: %s did not end within %lld s\n", what_,
                         static_cast<long long>(kWaitBound.count()));
            std::abort();
        }
        thread_.join();
    }

private:
    const char* what_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// What the status thread does when the user cancels or continues the job.
void RequestCancel(win::HANDLE port) {
    static_cast<zemvimon::PortEntry*>(port)->control->jobState = zemvimon::kJobCancelRequested;
}
void RequestContinue(win::HANDLE port) { static_cast<zemvimon::PortEntry*>(port)->control->continueRequested = 1; }

struct JobCase {
    const char* name;
    std::size_t slice;  // 0: one write of the whole job
    bool flowControl;
    int updateEvery;
    std::uint16_t initialCredit;
};

// Cases print as their names in test listings.
std::ostream& operator<<(std::ostream& out, const JobCase& c) { return out << c.name; }

class PacedJob : public MonitorTest, public ::testing::WithParamInterface<JobCase> {};

// 1 and 7 bytes cut every packet's header; 3096 is one and a half sweep-data
// packets; 64 KB writes carry many whole packets.
const JobCase kJobCases[] = {
    {"OneByte", 1, true, 1, 2},
    {"SevenBytes", 7, true, 1, 2},
    {"PacketAndAHalf", 3096, true, 1, 2},
    {"SixtyFourK", 65536, true, 1, 2},
    {"SixtyFourKOneCreditAtATime", 65536, true, 1, 1},
    {"SixtyFourKCreditsInBatches", 65536, true, 5, 8},
    {"WholeJobPlentyOfCredit", 0, true, 0, 0x7FFF},
    {"OneByteNoFlowControl", 1, false, 0, 0},
    {"SevenBytesNoFlowControl", 7, false, 0, 0},
    {"SixtyFourKNoFlowControl", 65536, false, 0, 0},
};

TEST_P(PacedJob, ReachesThePrinterFramedWholeAndWithinCredits) {
    const JobCase& c = GetParam();
    sim::Options options;
    options.flowControl = c.flowControl;
    options.updateEvery = c.updateEvery;
    options.initialCredit = c.initialCredit;
    sim::Printer printer(options);
    Bytes job = RenderJob(kHostJobId, 40000);

    win::HANDLE port = OpenPort(printer);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(StartDoc(port));
    Outcome outcome = WriteJob(port, job, c.slice ? c.slice : job.size());
    ASSERT_TRUE(EndDoc(port));

    EXPECT_FALSE(outcome.failed);
    EXPECT_FALSE(outcome.overReported);
    EXPECT_EQ(outcome.reported, job.size());
    if (c.flowControl)
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
    else
        ExpectFramedJob(printer, job, kUnpacedStart, kUnpacedEnd);
}

INSTANTIATE_TEST_SUITE_P(Slices, PacedJob, ::testing::ValuesIn(kJobCases),
                         CaseName());

TEST_F(MonitorTest, EveryCutOfTheFirstPacketsIsCarriedWhole) {
    // Two writes, cut at every offset of the job's first 2.5 KB.
    Bytes job = RenderJob(kHostJobId, 3000);
    for (std::size_t cut = 1; cut < 2600; cut += 13) {
        sim::Options options;
        options.initialCredit = 50;
        sim::Printer printer(options);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        win::DWORD first = 0, second = 0;
        Bytes head(job.begin(), job.begin() + static_cast<long>(cut));
        Bytes rest(job.begin() + static_cast<long>(cut), job.end());
        ASSERT_TRUE(table_->pfnWritePort(port, head.data(), static_cast<win::DWORD>(head.size()), &first));
        ASSERT_TRUE(table_->pfnWritePort(port, rest.data(), static_cast<win::DWORD>(rest.size()), &second));
        EXPECT_EQ(first + second, job.size()) << "cut " << cut;
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
        if (HasFailure()) return;
    }
}

TEST_F(MonitorTest, JobStartCutAfterSixBytesIsHeldThenSentWithWhatFollows) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 100);
    // Offset of the job-start packet: two syncs and two sync-completes before it.
    std::size_t jobStart = 2 * (2304 + 16);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(jobStart), &written));
    std::size_t before = printer.received.size();

    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + jobStart, 6, &written));
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(printer.received.size(), before) << "a cut header must not reach the port";

    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + jobStart + 6,
                                     static_cast<win::DWORD>(job.size() - jobStart - 6), &written));
    EXPECT_EQ(written, job.size() - jobStart - 6);
    ASSERT_TRUE(EndDoc(port));
    ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
}

TEST_F(MonitorTest, HostJobIdIsTakenFromAJobStartCutAcrossWrites) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 3000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    // One byte at a time cuts every packet; the last packet never becomes whole.
    EXPECT_EQ(WriteJob(port, Bytes(job.begin(), job.end() - 5), 1).reported, job.size() - 5);
    ASSERT_TRUE(EndDoc(port));
    ExpectEndsWith(printer, CancelThenReset());
    const auto& packets = printer.decoder.packets;
    EXPECT_EQ(packets[packets.size() - 2].commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
}

TEST_F(MonitorTest, ShortPortWritesStillDeliverTheWholeJob) {
    for (std::size_t chunk : {100u, 700u}) {
        sim::Options options;
        options.maxWriteChunk = chunk;
        sim::Printer printer(options);
        Bytes job = RenderJob(kHostJobId, 30000);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        Outcome outcome = WriteJob(port, job, 65536, 1000);
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.reported, job.size());
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
    }
}

// A port that takes only a few bytes per call needs more calls for one sync
// than a single run of port writes makes; it still gets every packet whole,
// and no spooler write that the port took bytes for reports no progress.
TEST_F(MonitorTest, APortTakingAFewBytesPerCallGetsEveryPacketWhole) {
    for (std::size_t chunk : {1u, 5u}) {
        sim::Options options;
        options.maxWriteChunk = chunk;
        sim::Printer printer(options);
        Bytes job = RenderJob(kHostJobId, 6000);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        std::size_t offset = 0;
        for (int call = 0; offset < job.size() && call < 10000; ++call) {
            // Slices of 1000 bytes cut the 2304-byte syncs, which are then held.
            Bytes slice(job.begin() + static_cast<long>(offset),
                        job.begin() + static_cast<long>(std::min(job.size(), offset + 1000)));
            std::size_t before = printer.received.size();
            win::DWORD written = 0;
            table_->pfnWritePort(port, slice.data(), static_cast<win::DWORD>(slice.size()), &written);
            ASSERT_TRUE(written > 0 || printer.received.size() == before)
                << "chunk " << chunk << ": the port took bytes but the write reported none";
            offset += written;
        }
        EXPECT_EQ(offset, job.size()) << chunk;
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
        if (HasFailure()) return;
    }
}

// The port stops taking bytes inside a sweep-data packet, 9000 bytes into the job.
class PortDiesMidJob : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        job_ = RenderJob(kHostJobId, 30000);
        port_ = OpenPort(printer_);
        ASSERT_TRUE(StartDoc(port_));
        printer_.options.acceptBytes = static_cast<long>(printer_.received.size() + 9000);
        first_ = WriteJob(port_, job_, 4096);
        printer_.options.acceptBytes = -1;
    }
    sim::Printer printer_;
    Bytes job_;
    win::HANDLE port_ = nullptr;
    Outcome first_;
};

TEST_F(PortDiesMidJob, OnlyWhatThePortTookCountsAsWrittenAndTheRestFollowsLater) {
    EXPECT_TRUE(first_.failed);
    EXPECT_EQ(first_.reported, 9000u);
    EXPECT_FALSE(first_.overReported);
    EXPECT_TRUE(printer_.violations.empty());

    // The port is back: the cut packet is finished first, then the rest follows.
    Outcome more = WriteJob(port_, Bytes(job_.begin() + 9000, job_.end()), 4096);
    EXPECT_FALSE(more.failed);
    EXPECT_EQ(first_.reported + more.reported, job_.size());
    ASSERT_TRUE(EndDoc(port_));
    ExpectFramedJob(printer_, job_, kPacedStart, kPacedEnd);
}

TEST_F(PortDiesMidJob, AJobGivenUpHasItsCutPacketPaddedWithZerosThenCancelled) {
    ASSERT_TRUE(EndDoc(port_));
    EXPECT_TRUE(printer_.decoder.violations.empty());
    ExpectEndsWith(printer_, CancelThenReset());
    const auto& packets = printer_.decoder.packets;
    EXPECT_EQ(packets[packets.size() - 6].raw.back(), 0);
}

TEST_F(MonitorTest, LastPacketIncompleteAtEndSendsTheCancelSequenceThenReset) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 4000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    Outcome outcome = WriteJob(port, Bytes(job.begin(), job.end() - 5), 4096);
    EXPECT_EQ(outcome.reported, job.size() - 5);
    ASSERT_TRUE(EndDoc(port));

    ExpectEndsWith(printer, CancelThenReset());
    const auto& packets = printer.decoder.packets;
    // The cancel-job packet names the job the render module started.
    EXPECT_EQ(packets[packets.size() - 2].commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
    EXPECT_TRUE(printer.decoder.violations.empty());
}

TEST_F(MonitorTest, PrinterWithoutStatusAnswersGetsNoStatusReportsOff) {
    sim::Options options;
    options.statusAnswer.clear();
    sim::Printer printer(options);
    Bytes job = RenderJob(kHostJobId, 3000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    WriteJob(port, job, 4096);
    ASSERT_TRUE(EndDoc(port));
    std::vector<PacketKey> end(kPacedEnd.begin() + 1, kPacedEnd.end());
    ExpectFramedJob(printer, job, kPacedStart, end);
}

TEST_F(MonitorTest, PrinterWithoutFlowControlIsProbedThirtyOneTimesThenGetsTheJobAsItComes) {
    sim::Options options;
    options.flowControl = false;
    sim::Printer printer(options);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    EXPECT_EQ(printer.reads, 31);
    EXPECT_EQ(sleptMs_.load(), 31u * 100u);
    // Bytes that are no packets at all still pass: the monitor frames nothing it does not pace.
    Bytes garbage = {'n', 'o', 't', ' ', 'z', 'e', 'm', 'v', 'i'};
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, garbage.data(), static_cast<win::DWORD>(garbage.size()), &written));
    EXPECT_EQ(written, garbage.size());
    ASSERT_TRUE(EndDoc(port));
    std::vector<PacketKey> keys;
    for (const auto& p : printer.decoder.packets) keys.push_back(Key(p));
    std::vector<PacketKey> expected = kUnpacedStart;
    expected.insert(expected.end(), kUnpacedEnd.begin(), kUnpacedEnd.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(printer.decoder.garbageBytes, garbage.size());
}

// Job bytes no printer could take: each write fails with ERROR_INVALID_DATA
// after what went before it, and nothing of the bad packet reaches the port.
struct HostileCase {
    const char* name;
    Bytes bytes;
    std::size_t firstWrite;  // the bytes go in two writes, cut here
};

// Cases print as their names in test listings.
std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

Bytes WithHeader(std::uint16_t headerLength, std::uint16_t dataLength, std::size_t total) {
    Bytes b(total, 0);
    b[0] = '$';
    b[1] = static_cast<std::uint8_t>(headerLength >> 8);
    b[2] = static_cast<std::uint8_t>(headerLength);
    b[4] = 0;
    b[5] = 4;
    b[8] = static_cast<std::uint8_t>(dataLength >> 8);
    b[9] = static_cast<std::uint8_t>(dataLength);
    return b;
}

class HostileJob : public MonitorTest, public ::testing::WithParamInterface<HostileCase> {};

const HostileCase kHostileCases[] = {
    {"ZeroLength", WithHeader(0, 0, 64), 64},
    {"HeaderShorterThanSixteen", WithHeader(12, 0, 64), 64},
    {"ZeroLengthCutInItsHeader", WithHeader(0, 0, 64), 4},
    {"LongerThanAnyBufferCutAcrossWrites", WithHeader(16, 60000, 3000), 3000},
    {"LongerThanAnyBufferCutInItsHeader", WithHeader(16, 60000, 3000), 5},
    {"GarbageWherePacketMustBegin", Bytes(100, 'x'), 100},
};

TEST_P(HostileJob, FailsTheWriteWithoutSendingIt) {
    const HostileCase& c = GetParam();
    sim::Printer printer;
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    std::size_t before = printer.received.size();
    Bytes good = sim::MakePacket(0, 7, 1, {0, 0, 0xFF, 0xFF, 0xFF}, {'h', 'i', 0});
    Bytes stream = good;
    stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    std::size_t cut = good.size() + c.firstWrite;

    win::DWORD written = 0;
    win::BOOL first = table_->pfnWritePort(port, stream.data(), static_cast<win::DWORD>(cut), &written);
    win::DWORD total = written;
    win::BOOL second = win::TRUE_;
    if (first && cut < stream.size()) {
        second = table_->pfnWritePort(port, stream.data() + cut, static_cast<win::DWORD>(stream.size() - cut), &written);
        total += written;
    }
    EXPECT_FALSE(first && second);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_DATA);
    EXPECT_LE(total, cut) << "nothing past the bad packet's head counts as written";
    EXPECT_EQ(Bytes(printer.received.begin() + static_cast<long>(before), printer.received.end()), good);
    ASSERT_TRUE(EndDoc(port));
    EXPECT_TRUE(printer.decoder.violations.empty());
}

INSTANTIATE_TEST_SUITE_P(Bytes, HostileJob, ::testing::ValuesIn(kHostileCases),
                         CaseName());

// A printer that grants no credits: the write waits, and each way out ends it.
class CreditWait : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        sim::Options options;
        options.initialCredit = 0;
        options.updateEvery = 0;
        options.statusAnswer.clear();
        printer_ = std::make_unique<sim::Printer>(options);
        port_ = OpenPort(*printer_);
        ASSERT_TRUE(StartDoc(port_));
        job_ = RenderJob(kHostJobId, 3000);
        // The syncs are not command packets and go; the job start then waits.
        syncs_ = 2 * (2304 + 16);
        start_ = printer_->reads;
    }
    win::BOOL Write(win::DWORD* written) {
        return table_->pfnWritePort(port_, job_.data(), static_cast<win::DWORD>(job_.size()), written);
    }
    // Calls `stop` from this thread while a write on another waits for
    // credits; the write gives up with what it had sent, and `stop`'s result
    // is returned.
    win::BOOL StopWaitingWrite(const std::function<win::BOOL()>& stop) {
        std::atomic<bool> waiting{false};
        printer_->onRead = [&](int read) {
            if (read > start_ + 20) waiting = true;
        };
        win::BOOL result = win::TRUE_;
        win::DWORD written = 0;
        BoundedThread writer("the waiting write", [&] { result = Write(&written); });
        EXPECT_TRUE(WaitBounded([&] { return waiting.load(); })) << "the write never waited for credits";
        win::BOOL stopped = stop();
        writer.Join();
        printer_->onRead = nullptr;
        EXPECT_FALSE(result);
        EXPECT_EQ(written, syncs_);
        EXPECT_TRUE(printer_->violations.empty());
        return stopped;
    }
    std::unique_ptr<sim::Printer> printer_;
    win::HANDLE port_ = nullptr;
    Bytes job_;
    std::size_t syncs_ = 0;
    int start_ = 0;  // reads made before the job's first write
};

TEST_F(CreditWait, EndsWhenTheSpoolerDeletesTheJob) {
    printer_->onRead = [this](int read) {
        if (read == start_ + 200) win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
    };
    win::DWORD written = 0;
    EXPECT_TRUE(Write(&written));
    EXPECT_EQ(written, syncs_);
    EXPECT_TRUE(printer_->violations.empty());
    EXPECT_TRUE(EndDoc(port_));
}

TEST_F(CreditWait, EndsWhenTheJobIsCancelled) {
    printer_->onRead = [this](int read) {
        if (read == start_ + 50) {
            // What the status thread does when the user cancels.
            RequestCancel(port_);
        }
    };
    win::DWORD written = 0;
    EXPECT_TRUE(Write(&written));
    EXPECT_EQ(written, job_.size()) << "a cancelled job's bytes are all accounted for";
    EXPECT_TRUE(win::FakeEvents::IsSignalled(u"CancelAckQV Printer"));
    EXPECT_TRUE(EndDoc(port_));
}

TEST_F(CreditWait, EndsWhenThePortCloses) {
    EXPECT_TRUE(StopWaitingWrite([this] { return ClosePort(port_); }));
}

// The spooler may end the document from another thread while a write waits:
// the end waits for the write to give up before it frees the channel.
TEST_F(CreditWait, EndsWhenTheDocumentEnds) {
    EXPECT_TRUE(StopWaitingWrite([this] { return EndDoc(port_); }));
    EXPECT_EQ(sim::PortMonitor::Calls().back(), "EndDocPort");
    win::DWORD later = 0;
    EXPECT_FALSE(Write(&later)) << "no channel is left to write to";
    EXPECT_TRUE(StartDoc(port_, kJobId + 1)) << "the port takes the next job";
    EXPECT_TRUE(EndDoc(port_));
}

TEST_F(CreditWait, EndsWhenThePortStopsAnswering) {
    printer_->onRead = [this](int read) {
        if (read == start_ + 30) printer_->options.failReads = true;
    };
    win::DWORD written = 0;
    EXPECT_FALSE(Write(&written));
    EXPECT_EQ(written, syncs_);
    EXPECT_TRUE(EndDoc(port_));
}

// Without pacing the spooler's writes may end inside a packet: a cancel asked
// for there waits until the printer has the rest of that packet, so that the
// cancel sequence reaches it as packets and not as the cut packet's data.
// A job started on a printer without flow control.
class UnpacedJob : public MonitorTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        sim::Options options;
        options.flowControl = false;
        printer_ = std::make_unique<sim::Printer>(options);
        port_ = OpenPort(*printer_);
        ASSERT_TRUE(StartDoc(port_));
    }
    std::unique_ptr<sim::Printer> printer_;
    win::HANDLE port_ = nullptr;
    Bytes job_ = RenderJob(kHostJobId, 20000);
};

TEST_P(UnpacedJob, ACancelOrContinueWaitsForThePacketThePrinterIsIn) {
    std::size_t boundary = 0, packetsInCut = 0;
    const std::vector<sim::Packet> jobPackets = Decode(job_);
    for (const auto& packet : jobPackets) {
        boundary += packet.raw.size();
        ++packetsInCut;
        if (boundary >= job_.size() / 2) break;
    }
    const std::size_t cut = boundary - 700;  // inside the packet that ends at `boundary`
    const bool cancel = GetParam();
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port_, job_.data(), static_cast<win::DWORD>(cut), &written));
    const std::size_t packetsBefore = printer_->decoder.packets.size();

    if (cancel)
        RequestCancel(port_);
    else
        RequestContinue(port_);
    const auto rest = static_cast<win::DWORD>(job_.size() - cut);
    ASSERT_TRUE(table_->pfnWritePort(port_, job_.data() + cut, rest, &written));
    EXPECT_EQ(written, rest);
    EXPECT_EQ(win::FakeEvents::IsSignalled(u"CancelAckQV Printer"), cancel);
    ASSERT_TRUE(EndDoc(port_));

    EXPECT_TRUE(printer_->decoder.violations.empty());
    const auto& packets = printer_->decoder.packets;
    const std::vector<PacketKey> sent = cancel ? kCancelSequence : std::vector<PacketKey>{kContinue};
    ASSERT_GE(packets.size(), packetsBefore + 1 + sent.size());
    EXPECT_EQ(packets[packetsBefore].raw, jobPackets[packetsInCut - 1].raw) << "the cut packet arrives whole";
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Key(packets[packetsBefore + 1 + i]), sent[i]) << i;
    if (cancel) {
        EXPECT_EQ(packets[packetsBefore + 4].commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
    } else {
        EXPECT_EQ(packets[packetsBefore + 2].raw, jobPackets[packetsInCut].raw) << "the job goes on after it";
    }
}
INSTANTIATE_TEST_SUITE_P(CancelOrContinue, UnpacedJob, ::testing::Bool());

TEST_F(MonitorTest, CancelSendsTheCancelSequenceWithTheHostJobIdThenSwallowsTheJob) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 20000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    std::size_t half = 0;  // a packet boundary near the middle
    for (const auto& packet : Decode(job)) {
        if (half >= job.size() / 2) break;
        half += packet.raw.size();
    }
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(half), &written));
    std::size_t packetsBefore = printer.decoder.packets.size();

    RequestCancel(port);
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + half, 100, &written));
    EXPECT_EQ(written, 100u);
    EXPECT_TRUE(win::FakeEvents::IsSignalled(u"CancelAckQV Printer"));
    std::size_t afterCancel = printer.received.size();
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + half + 100, 5000, &written));
    EXPECT_EQ(written, 5000u);
    EXPECT_EQ(printer.received.size(), afterCancel) << "a cancelled job sends nothing more";
    ASSERT_TRUE(EndDoc(port));

    const auto& packets = printer.decoder.packets;
    ASSERT_GE(packets.size(), packetsBefore + kCancelSequence.size());
    std::size_t at = packets.size();
    for (std::size_t i = packetsBefore; i < packets.size(); ++i)
        if (Key(packets[i]) == kCancelSequence[0]) {
            at = i;
            break;
        }
    ASSERT_LT(at + kCancelSequence.size(), packets.size() + 1);
    for (std::size_t i = 0; i < kCancelSequence.size(); ++i) EXPECT_EQ(Key(packets[at + i]), kCancelSequence[i]);
    EXPECT_EQ(packets[at + 3].commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
    // The printer is still taken out of pacing and reset after a cancel.
    ExpectEndsWith(printer, kPacedEnd);
    EXPECT_TRUE(printer.violations.empty());
    EXPECT_TRUE(printer.decoder.violations.empty());
}

TEST_F(UnpacedJob, ACancelStillNamesTheHostJob) {
    sim::Printer& printer = *printer_;
    Bytes& job = job_;
    win::HANDLE port = port_;
    WriteJob(port, Bytes(job.begin(), job.begin() + 9000), 7);
    RequestCancel(port);
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + 9000, 100, &written));
    ASSERT_TRUE(EndDoc(port));
    const auto& packets = printer.decoder.packets;
    auto cancelJob = std::find_if(packets.begin(), packets.end(),
                                  [](const sim::Packet& p) { return Key(p) == kCancelJob; });
    ASSERT_NE(cancelJob, packets.end());
    EXPECT_EQ(cancelJob->commandBytes, (Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5}));
}

TEST_F(MonitorTest, CancelWaitsForAHalfSentPacketToBecomeWhole) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 4000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    std::size_t cut = job.size() - 1000;  // inside a sweep-data packet
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(cut), &written));
    RequestCancel(port);
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + cut, static_cast<win::DWORD>(job.size() - cut), &written));
    ASSERT_TRUE(EndDoc(port));
    EXPECT_TRUE(printer.decoder.violations.empty()) << "the held packet went out whole before the cancel";
    EXPECT_TRUE(printer.violations.empty());
}

TEST_F(MonitorTest, ContinueRequestSendsTheContinuePacketOnce) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 6000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    RequestContinue(port);
    WriteJob(port, job, 1000);
    ASSERT_TRUE(EndDoc(port));
    int continues = 0;
    for (const auto& p : printer.decoder.packets)
        if (Key(p) == kContinue) ++continues;
    EXPECT_EQ(continues, 1);
    EXPECT_TRUE(printer.violations.empty());
    EXPECT_TRUE(printer.decoder.violations.empty());
}

}  // namespace
}  // namespace montest

namespace montest {
namespace {

// ---------------------------------------------------------------- the monitor's own bytes

// A port that takes 1000 bytes a call and fails twice once the first 1000 bytes
// of a packet of ours went out: the packet is finished before anything else.
TEST_F(MonitorTest, OwnPacketsCutByAPortThatFailsAWhileAreFinishedFirst) {
    struct Cut {
        const char* name;
        bool atEnd;  // in the end sequence instead of the start sync
    };
    for (const Cut& cut : {Cut{"StartSync", false}, Cut{"EndSequence", true}}) {
        sim::Options options;
        options.maxWriteChunk = 1000;
        if (!cut.atEnd) {
            options.failAt = 1000;
            options.failCalls = 2;
        }
        sim::Printer printer(options);
        Bytes job = RenderJob(kHostJobId, 6000);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port)) << cut.name;
        EXPECT_EQ(WriteJob(port, job, 4096, 100).reported, job.size()) << cut.name;
        if (cut.atEnd) {
            printer.options.failAt = static_cast<long>(printer.received.size()) + 5;  // inside status reports off
            printer.options.failCalls = 2;
        }
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
        EXPECT_EQ(printer.options.failCalls, 0) << cut.name;
    }
}

TEST_F(MonitorTest, APortGoneInsideOurPacketGetsNothingMoreAndTheJobFails) {
    sim::Options options;
    options.maxWriteChunk = 1000;
    options.failAt = 1000;
    options.failCalls = 1000000;
    sim::Printer printer(options);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port)) << "the port started; only the printer cannot be reached";
    Bytes job = RenderJob(kHostJobId, 3000);
    win::DWORD written = 77;
    win::SetLastError(0);
    EXPECT_FALSE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(job.size()), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_WRITE_FAULT);
    EXPECT_TRUE(EndDoc(port));
    EXPECT_EQ(printer.received.size(), 1000u) << "nothing follows the cut sync";
    EXPECT_EQ(1000000 - printer.options.failCalls, 61) << "the port is given up after 61 fruitless calls";
    EXPECT_EQ(sim::PortMonitor::Calls().back(), "EndDocPort");
}

// ---------------------------------------------------------------- cancel and continue

TEST_F(PortDiesMidJob, AContinueWaitsForTheCutPacketAndIsSentOnce) {
    RequestContinue(port_);
    // The spooler offers the rest in pieces smaller than what the port still owes.
    Outcome more = WriteJob(port_, Bytes(job_.begin() + 9000, job_.end()), 7);
    EXPECT_FALSE(more.failed);
    ASSERT_TRUE(EndDoc(port_));
    int continues = 0;
    for (const auto& p : printer_.decoder.packets)
        if (Key(p) == kContinue) ++continues;
    EXPECT_EQ(continues, 1);
    EXPECT_TRUE(printer_.decoder.violations.empty());
}

TEST_F(MonitorTest, ACancelDuringAHeldPacketLetsThatPacketGoWholeFirst) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 4000);
    std::vector<sim::Packet> packets = Decode(job);
    std::size_t cut = job.size() - 1000, offset = 0;
    Bytes held;  // the packet the cut falls in
    for (const auto& p : packets) {
        if (offset + p.raw.size() > cut) {
            held = p.raw;
            break;
        }
        offset += p.raw.size();
    }
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    win::DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(cut), &written));
    EXPECT_EQ(written, cut);
    RequestCancel(port);
    // The first write does not yet finish the held packet; the second does.
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + cut, 100, &written));
    EXPECT_EQ(written, 100u);
    EXPECT_FALSE(win::FakeEvents::IsSignalled(u"CancelAckQV Printer")) << "not while a packet is held";
    ASSERT_TRUE(table_->pfnWritePort(port, job.data() + cut + 100, static_cast<win::DWORD>(job.size() - cut - 100),
                                     &written));
    EXPECT_EQ(written, job.size() - cut - 100);
    EXPECT_TRUE(win::FakeEvents::IsSignalled(u"CancelAckQV Printer"));
    ASSERT_TRUE(EndDoc(port));

    const auto& got = printer.decoder.packets;
    auto at = std::find_if(got.begin(), got.end(), [&](const sim::Packet& p) { return p.raw == held; });
    ASSERT_NE(at, got.end()) << "the held packet reached the printer";
    ASSERT_GE(got.end() - at, 1 + static_cast<long>(kCancelSequence.size()));
    for (std::size_t i = 0; i < kCancelSequence.size(); ++i) EXPECT_EQ(Key(at[1 + static_cast<long>(i)]), kCancelSequence[i]);
    EXPECT_TRUE(printer.violations.empty());
}

// The host job id is the one of a job start the printer has read: a job start
// the port never took leaves the cancel naming no job; one it cut inside its
// header counts once the rest has followed.
TEST_F(MonitorTest, TheHostJobIdCountsOnlyOnceTheJobStartReachedThePrinter) {
    struct Case {
        std::size_t intoJobStart;
        Bytes cancelJob;
    };
    const std::size_t syncs = 2 * (2304 + 16);
    for (const Case& c : {Case{0, {0x02, 0, 0, 0, 0}}, Case{5, {0x02, 0x5E, 0xC0, 0xD1, 0xA5}}}) {
        sim::Printer printer;
        Bytes job = RenderJob(kHostJobId, 3000);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        std::size_t cut = syncs + c.intoJobStart;
        printer.options.acceptBytes = static_cast<long>(printer.received.size() + cut);
        win::DWORD written = 0;
        EXPECT_FALSE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(job.size()), &written));
        EXPECT_EQ(written, cut);
        printer.options.acceptBytes = -1;
        RequestCancel(port);
        ASSERT_TRUE(
            table_->pfnWritePort(port, job.data() + cut, static_cast<win::DWORD>(job.size() - cut), &written));
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        const auto& packets = printer.decoder.packets;
        auto cancelJob =
            std::find_if(packets.begin(), packets.end(), [](const sim::Packet& p) { return Key(p) == kCancelJob; });
        ASSERT_NE(cancelJob, packets.end());
        EXPECT_EQ(cancelJob->commandBytes, c.cancelJob) << c.intoJobStart;
        EXPECT_TRUE(printer.decoder.violations.empty());
    }
}

// ---------------------------------------------------------------- waits

// Every 60 reads in a row rest 50 ms, so a wait for credits never spins.
TEST_F(CreditWait, RestsFiftyMillisecondsAfterEverySixtyReads) {
    std::vector<int> restsAtRead;
    win::SetSleepHook([&](std::uint32_t ms) {
        if (ms == 50) restsAtRead.push_back(printer_->reads);
    });
    printer_->onRead = [this](int read) {
        if (read == start_ + 400) win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
    };
    win::DWORD written = 0;
    EXPECT_TRUE(Write(&written));
    ASSERT_GE(restsAtRead.size(), 5u);
    for (std::size_t i = 1; i < restsAtRead.size(); ++i) EXPECT_EQ(restsAtRead[i] - restsAtRead[i - 1], 61) << i;
    EXPECT_TRUE(EndDoc(port_));
}

// A printer that never grants a credit for our settings holds neither the
// job's start nor its end for more than a bounded number of reads.
TEST_F(MonitorTest, OurPacketsWaitABoundedNumberOfReadsForACredit) {
    sim::Options options;
    std::vector<std::uint16_t> credits(16, 8);
    credits[zemvimon::wire::kCommandSetting] = 0;
    options.tableAnswer = sim::CreditTable(credits);
    sim::Printer printer(options);
    bool unbounded = false;
    DeleteJobAfterReads(printer, 5000, &unbounded);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    EXPECT_FALSE(unbounded);
    // Setting 01 on and setting 04 on each wait their 600 reads and are given up.
    EXPECT_GE(printer.reads, 1200);
    EXPECT_LE(printer.reads, 1300);
    for (const auto& p : printer.decoder.packets) EXPECT_NE(p.command, zemvimon::wire::kCommandSetting);
    int before = printer.reads;
    ASSERT_TRUE(EndDoc(port));
    EXPECT_FALSE(unbounded);
    EXPECT_LE(printer.reads - before, 1300);
}

// ---------------------------------------------------------------- flags and counters

// The printer cancelled the job: the write asks the spooler every round, and
// leaves as soon as the spooler deletes the job even while credits flow.
TEST_F(MonitorTest, APortMarkedCancelledByThePrinterLeavesTheWriteOnceTheJobIsDeleted) {
    for (bool printerCancelled : {false, true}) {
        sim::Printer printer;
        Bytes job = RenderJob(kHostJobId, 20000);
        win::HANDLE port = OpenPort(printer);
        ASSERT_TRUE(StartDoc(port));
        auto* entry = static_cast<zemvimon::PortEntry*>(port);
        if (printerCancelled) entry->flags |= zemvimon::kPrinterCancelled;
        win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        zemvimon::CancelCountdown = 5;
        win::DWORD written = 0;
        EXPECT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(job.size()), &written));
        if (printerCancelled) {
            EXPECT_LT(written, job.size());
            EXPECT_EQ(zemvimon::CancelCountdown.load(), 1);
        } else {
            EXPECT_EQ(written, job.size()) << "credits kept coming: nothing made the write ask";
            EXPECT_EQ(zemvimon::CancelCountdown.load(), 5);
        }
        entry->flags &= ~zemvimon::kPrinterCancelled;
        win::FakeSpooler::SetJobStatus(kJobId, 0);
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
    }
}

TEST_F(MonitorTest, AFailedWriteMarksThePortUntilTheNextWriteSucceeds) {
    sim::Printer printer;
    Bytes job = RenderJob(kHostJobId, 3000);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    auto* entry = static_cast<zemvimon::PortEntry*>(port);
    Bytes garbage(20, 'x');
    win::DWORD written = 0;
    EXPECT_FALSE(table_->pfnWritePort(port, garbage.data(), static_cast<win::DWORD>(garbage.size()), &written));
    EXPECT_TRUE(entry->flags & zemvimon::kLastWriteFailed);
    EXPECT_TRUE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(job.size()), &written));
    EXPECT_FALSE(entry->flags & zemvimon::kLastWriteFailed);
    EXPECT_TRUE(EndDoc(port));
}

TEST_F(MonitorTest, CancelBookkeepingFollowsPortsAndJobs) {
    sim::Printer printer;
    zemvimon::CancelCountdown = 9;
    zemvimon::DeviceCancelPending = 0;
    win::HANDLE port = OpenPort(printer);
    EXPECT_EQ(zemvimon::CancelCountdown.load(), 1) << "opening a port";
    EXPECT_EQ(zemvimon::DeviceCancelPending.load(), 1u) << "opening a port";
    for (int job = 1; job <= 2; ++job) {
        ASSERT_TRUE(StartDoc(port, kJobId + static_cast<win::DWORD>(job)));
        EXPECT_EQ(zemvimon::JobActiveMark.load(), zemvimon::kJobActive);
        ASSERT_TRUE(EndDoc(port));
        EXPECT_EQ(zemvimon::CancelCountdown.load(), 1 + job) << "each job's end";
        EXPECT_EQ(zemvimon::JobActiveMark.load(), 0u);
    }
    EXPECT_EQ(zemvimon::DeviceCancelPending.load(), 1u);
}

// Credits taken for packets that a cut port write never began are given back:
// a printer that grants exactly what the job needs still gets all of it.
TEST_F(MonitorTest, CreditsOfPacketsACutWriteNeverBeganAreGivenBack) {
    sim::Options options;
    options.updateEvery = 0;
    options.initialCredit = 10;  // exactly the job's ten sweep-data packets
    sim::Printer printer(options);
    Bytes job = RenderJob(kHostJobId, 20480);
    bool stalled = false;
    DeleteJobAfterReads(printer, 3000, &stalled);
    win::HANDLE port = OpenPort(printer);
    ASSERT_TRUE(StartDoc(port));
    printer.options.acceptBytes = static_cast<long>(printer.received.size() + 9000);
    win::DWORD written = 0;
    EXPECT_FALSE(table_->pfnWritePort(port, job.data(), static_cast<win::DWORD>(job.size()), &written));
    EXPECT_EQ(written, 9000u);
    printer.options.acceptBytes = -1;
    Outcome rest = WriteJob(port, Bytes(job.begin() + 9000, job.end()), job.size());
    EXPECT_FALSE(stalled) << "the monitor waited for credits the printer had already given";
    EXPECT_EQ(written + rest.reported, job.size());
    ASSERT_TRUE(EndDoc(port));
    ExpectFramedJob(printer, job, kPacedStart, kPacedEnd);
}

// ---------------------------------------------------------------- two ports at once

TEST_F(MonitorTest, TwoPortsPrintTwoJobsAtOnceOnTwoThreads) {
    sim::Options options;
    options.initialCredit = 2;
    sim::Printer first(options), second(options);
    Bytes firstJob = RenderJob(0x11111111, 60000), secondJob = RenderJob(0x22222222, 50000);
    win::HANDLE firstPort = OpenPort(first, u"USB001", u"QV Printer A");
    win::HANDLE secondPort = OpenPort(second, u"USB002", u"QV Printer B");
    ASSERT_NE(firstPort, nullptr);
    ASSERT_NE(secondPort, nullptr);
    auto print = [this](win::HANDLE port, win::DWORD jobId, const win::WString& printer, const Bytes& job,
                        std::size_t slice, Outcome* outcome, bool* ended) {
        if (!StartDoc(port, jobId, printer)) return;
        *outcome = WriteJob(port, job, slice);
        *ended = EndDoc(port) != 0;
    };
    Outcome firstOutcome, secondOutcome;
    bool firstEnded = false, secondEnded = false;
    {
        BoundedThread a("the first port's job", [&] {
            print(firstPort, 21, u"QV Printer A", firstJob, 1000, &firstOutcome, &firstEnded);
        });
        BoundedThread b("the second port's job", [&] {
            print(secondPort, 22, u"QV Printer B", secondJob, 777, &secondOutcome, &secondEnded);
        });
    }
    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(firstOutcome.reported, firstJob.size());
    EXPECT_EQ(secondOutcome.reported, secondJob.size());
    ExpectFramedJob(first, firstJob, kPacedStart, kPacedEnd);
    ExpectFramedJob(second, secondJob, kPacedStart, kPacedEnd);
}

}  // namespace
}  // namespace montest
