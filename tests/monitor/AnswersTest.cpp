// The printer's answers: registry values for the status user interface,
// credit tables and updates, and answers that are broken or hostile.
#include <cstring>
#include <random>
#include <ostream>
#include "language_monitor/JobControl.h"
#include "monitor/MonitorHarness.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace montest {
namespace {

using namespace zemvimon::wire;

const win::WString kKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Printer\\PrinterDriverData";

// A missing value and an empty one both come back as empty bytes, so tests that must tell them
// apart ask the fake registry directly.
Bytes Value(const win::WString& name) {
    auto value = win::FakeRegistry::Value(kKey, name);
    if (!value) return {};
    EXPECT_EQ(value->type, win::REG_BINARY);
    return value->data;
}

// The bytes are in the order of the machine running the test, so negative numbers compare as their
// stored 32-bit pattern.
Bytes Int32(std::int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Answers : public MonitorTest {
protected:
    // Starts a job with the printer answering as given, and ends it.
    void RunJob(sim::Options options) {
        // The printer lives only as long as this call, so the port is closed and the violations
        // are copied out before it returns. A failed ASSERT leaves just this helper; the calling
        // test goes on with its own checks.
        sim::Printer printer(options);
        win::HANDLE port = OpenPort(printer);
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(StartDoc(port));
        Bytes job = RenderJob(kHostJobId, 3000);
        EXPECT_EQ(WriteJob(port, job, 4096).reported, job.size());
        ASSERT_TRUE(EndDoc(port));
        ASSERT_TRUE(ClosePort(port));
        violations_ = printer.violations;
    }
    // Filled at the end of RunJob, so after two runs it holds those of the second.
    std::vector<std::string> violations_;
};

// The second text is the shorter one on purpose: if it were written over the first, 20 of the 40
// A's would remain behind the B's.
TEST_F(Answers, StatusTextReplacesTheLastOneWhole) {
    sim::Options options;
    options.statusAnswer = Concat({sim::StatusText(std::string(40, 'A')), sim::StatusText(std::string(20, 'B'))});
    RunJob(options);
    EXPECT_EQ(Value(u"QVSTSSTR"), Bytes(20, 'B'));
}

TEST_F(Answers, StatusTextIsCutAt512BytesAndAtItsFirstZero) {
    sim::Options options;
    options.statusAnswer = sim::StatusText(std::string(600, 'S'), kRefStatusText);
    RunJob(options);
    EXPECT_EQ(Value(u"QVSTSSTR"), Bytes(512, 'S'));

    // The zero is appended as a character because building the string from one literal would stop
    // at it. "VSTATUS:0" has 9 characters, so 9 bytes are expected and "tail" is dropped.
    std::string withZero = "VSTATUS:0";
    withZero += '\0';
    withZero += "tail";
    options.statusAnswer = sim::StatusText(withZero, kRefStatusTextAlt);
    RunJob(options);
    EXPECT_EQ(Value(u"QVSTSSTR"), Bytes(withZero.begin(), withZero.begin() + 9));
}

// The first data byte, 3, is the pair count. Pair (0, 63) sets the colour value, which stays 63
// because it is below 64. Pair (1, 64) would give the black value 64 - 256 = -192, but (2, 255)
// comes later and makes it -1.
TEST_F(Answers, QueryAnswersBecomeCartridgeAndPrinterValues) {
    sim::Options options;
    // pairs (kind, value): kind 0 to the colour value, any other kind to the black one; later pairs win.
    options.query0EAnswer = sim::MakePacket(kTypeDataAnswer, 0, kRefCartridgeQuery, {}, {3, 0, 63, 1, 64, 2, 255});
    options.query0FAnswer = sim::MakePacket(kTypeDataAnswerAlt, 0, kRefPrinterValueQuery, {}, {9, 8, 7, 6, 5});
    RunJob(options);
    EXPECT_EQ(Value(u"QVCMYHCA"), Int32(63));
    EXPECT_EQ(Value(u"QVKCMHCA"), Int32(-1)) << "255 counts as 255 - 256";
    EXPECT_EQ(Value(u"QVPAVAL"), (Bytes{9, 8, 7, 6, 5}));

    // A single pair this time, so nothing overrides the black value and the lowest number that
    // counts as negative can be seen: -192.
    options.query0EAnswer = sim::MakePacket(kTypeDataAnswer, 0, kRefCartridgeQuery, {}, {1, 1, 64});
    RunJob(options);
    EXPECT_EQ(Value(u"QVKCMHCA"), Int32(64 - 256)) << "64 and above count as negative";
}

// The count claims 200 pairs but one follows. That pair, (0, 5), must still count, and the black
// value must stay unwritten instead of being made from bytes behind the data.
TEST_F(Answers, PairCountBeyondTheDataReadsOnlyWhatIsThere) {
    sim::Options options;
    options.query0EAnswer = sim::MakePacket(kTypeDataAnswer, 0, kRefCartridgeQuery, {}, {200, 0, 5});
    RunJob(options);
    EXPECT_EQ(Value(u"QVCMYHCA"), Int32(5));
    EXPECT_TRUE(Value(u"QVKCMHCA").empty());
}

// One way of spoiling the stream. A zero in readChunk or overReport leaves that fault out, so each
// case below shows one or two faults at a time.
struct BrokenCase {
    const char* name;
    std::size_t readChunk;
    Bytes before;  // bytes the printer sends ahead of its status answer
    std::uint32_t overReport;
};

// Cases print as their names in test listings.
std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

// Deriving from Answers gives each case RunJob and the violations it collects.
class BrokenAnswers : public Answers, public ::testing::WithParamInterface<BrokenCase> {};

// Lengths are stored high byte first: 0xEA x 256 + 0x60 = 60000. No data follows, so a reader that
// waited for it would never get to the good answer behind.
Bytes ImpossibleLength() {
    Bytes b = sim::MakePacket(kTypeDataAnswer, 0, kRefStatusTextReport, {}, {});
    b[8] = 0xEA;  // claims 60000 data bytes
    b[9] = 0x60;
    return b;
}

// The first 12 bytes of an answer that claims 40 data bytes.
Bytes TruncatedHead() {
    // The cut falls after the data length in bytes 8 and 9, so the head still promises 40 bytes
    // that never come.
    Bytes b = sim::MakePacket(kTypeDataAnswer, 0, kRefStatusTextReport, {}, Bytes(40, 'T'));
    return Bytes(b.begin(), b.begin() + 12);
}

// A header length of zero would keep a reader that steps by packet length on the same spot. The
// doubled '$' makes the first marker a false start, with reads of 5 bytes cutting the garbage as
// well. In the truncated case another status text follows the head directly, and its bytes could
// be mistaken for the missing data.
const BrokenCase kBroken[] = {
    {"SplitAcrossReads", 3, {}, 0},
    {"GarbageBeforeTheMarker", 0, {'x', 'y', 0, 0xFF, 'z'}, 0},
    {"ImpossibleLength", 0, ImpossibleLength(), 0},
    {"HeaderLengthZero", 0, {'$', 0, 0, 0, 16, 0, 0xFF, 0xFD, 0, 0, 1, 2, 3, 4, 5, 6}, 0},
    {"GarbageSplitAcrossReads", 5, {'$', '$', 'q', 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"ReadCountBeyondTheBuffer", 0, {}, 100000},
    {"TruncatedPacket", 0, Concat({TruncatedHead(), sim::StatusText(std::string(60, 'x'))}), 0},
};

// The good text always goes last, so finding it in the registry proves that the reader found its
// place again after the spoiled bytes.
TEST_P(BrokenAnswers, AreSkippedAndLaterAnswersStillCount) {
    const BrokenCase& c = GetParam();
    sim::Options options;
    options.readChunk = c.readChunk;
    options.overReport = c.overReport;
    options.statusAnswer = Concat({c.before, sim::StatusText("VSTATUS:fine")});
    RunJob(options);
    EXPECT_EQ(Value(u"QVSTSSTR"), Bytes({'V', 'S', 'T', 'A', 'T', 'U', 'S', ':', 'f', 'i', 'n', 'e'}));
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(violations_.empty()) << violations_.front();
}

INSTANTIATE_TEST_SUITE_P(Printer, BrokenAnswers, ::testing::ValuesIn(kBroken),
                         CaseName());

// During the pacing probe only the credit table counts: an answer ahead of it is not acted on.
TEST_F(Answers, ThePacingProbeHandlesOnlyTheCreditTable) {
    // The status answer is cleared so that the one text the printer can send is the one ahead of
    // the table. Any QVSTSSTR value would therefore have come from the probe.
    sim::Options options;
    options.tableAnswer = Concat({sim::StatusText("VSTATUS:probe"), sim::CreditTable(std::vector<std::uint16_t>(16, 4))});
    options.statusAnswer.clear();
    RunJob(options);
    EXPECT_FALSE(win::FakeRegistry::Value(kKey, u"QVSTSSTR").has_value());
}

// RunJob's own checks still apply here, so the job must print in full even though its values have
// nowhere to go.
TEST_F(Answers, NoRegistryValuesWithoutTheDriverDataKey) {
    win::FakeRegistry::FailCreate(true);
    RunJob({});
    EXPECT_FALSE(win::FakeRegistry::Value(kKey, u"QVSTSSTR").has_value());
}

TEST_F(Answers, DriverDataKeyAsksOnlyForReadAndWrite) {
    RunJob({});
    // The comparison is exact: asking for any further right fails the test just as a missing one
    // does.
    EXPECT_EQ(win::FakeRegistry::LastAccess(), win::KEY_QUERY_VALUE | win::KEY_SET_VALUE);
}

// Credit bookkeeping seen from the wire: a packet goes only with a credit.
class Credits : public MonitorTest {
protected:
    // Credits come from the given table and from the updates a test queues, since the printer's
    // own updates and status answers are turned off. That makes the balance of each entry
    // predictable.
    void Start(Bytes table) {
        sim::Options options;
        options.tableAnswer = std::move(table);
        options.updateEvery = 0;
        options.statusAnswer.clear();
        printer_ = std::make_unique<sim::Printer>(options);
        port_ = OpenPort(*printer_);
        ASSERT_TRUE(StartDoc(port_));
    }
    // Writes one command packet; the spooler deletes the job after `patience` reads.
    bool Sent(std::uint8_t command, int patience = 100) {
        // Without a credit the write would keep reading, so the hook marks the job as deleted once
        // `patience` reads have passed and the write gives up. The answer is taken from the
        // printer's decoder, not from the write's result: the command counts as sent when one more
        // packet has arrived.
        Bytes packet = sim::MakePacket(0, command, 1, {0, 0, 0xFF, 0xFF, 0xFF});
        std::size_t before = printer_->decoder.packets.size();
        int start = printer_->reads;
        printer_->onRead = [start, patience](int read) {
            if (read == start + patience) win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        };
        win::DWORD written = 0;
        table_->pfnWritePort(port_, packet.data(), static_cast<win::DWORD>(packet.size()), &written);
        // The deleted mark would otherwise still be there for the next write and for the end of
        // the job.
        win::FakeSpooler::SetJobStatus(kJobId, 0);
        printer_->onRead = nullptr;
        return printer_->decoder.packets.size() > before;
    }
    std::unique_ptr<sim::Printer> printer_;
    win::HANDLE port_ = nullptr;
};

// The command number picks the table entry, so three values serve commands 0 to 2.
TEST_F(Credits, ACommandBeyondTheTableWaits) {
    Start(sim::CreditTable({1, 1, 1}));
    EXPECT_FALSE(Sent(3)) << "no entry 3 in a table of 3";
    EXPECT_TRUE(Sent(2));
    EXPECT_FALSE(Sent(2)) << "its one credit is used";
    EXPECT_TRUE(EndDoc(port_));
}

// Entry 4 starts at 1 and is spent. The update of 5 leaves entries 0 to 4, and the update of 8
// then adds to those alone, so entry 4 is back at 1. Commands 5 and 6 stay blocked although the
// first table gave each a credit and the second update offered another.
TEST_F(Credits, UpdateWithASmallerCountShrinksTheTableForGood) {
    Start(sim::CreditTable({1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(Sent(4));
    printer_->QueueAnswer(sim::CreditUpdate(5, {0, 0, 0, 0, 0}));
    EXPECT_FALSE(Sent(4)) << "the update added nothing";
    printer_->QueueAnswer(sim::CreditUpdate(8, {1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(Sent(4)) << "entry 4 got the update's credit";
    EXPECT_FALSE(Sent(6)) << "a larger count does not grow the table again";
    EXPECT_FALSE(Sent(5));
    EXPECT_TRUE(EndDoc(port_));
}

// Entry 0 runs 1, 0 after the send, -1 after 0xFFFF, then 1 after adding 2, which pays for exactly
// one more command.
TEST_F(Credits, NegativeDeltasTakeCreditsAway) {
    Start(sim::CreditTable({1, 0x8001}));
    EXPECT_FALSE(Sent(1)) << "0x8001 is -32767";
    EXPECT_TRUE(Sent(0));
    printer_->QueueAnswer(sim::CreditUpdate(2, {0xFFFF, 0}));
    EXPECT_FALSE(Sent(0));
    printer_->QueueAnswer(sim::CreditUpdate(2, {2, 0}));
    EXPECT_TRUE(Sent(0)) << "-1 + 2 leaves one";
    EXPECT_FALSE(Sent(0));
    EXPECT_TRUE(EndDoc(port_));
}

// Command 0 can go at the end only if 0x8000 counts as +32768, unlike 0x8001 in the test above.
// 70000 x 32768 = 2293760000 is more than a signed 32-bit count holds (2147483647); a wrapped sum
// would be negative and block the command.
TEST_F(Credits, CreditsStopAtTheLargestCountInsteadOfOverflowing) {
    Start(sim::CreditTable({0x8000, 0}));
    Bytes updates;
    for (int i = 0; i < 70000; ++i) {
        Bytes update = sim::CreditUpdate(2, {0x8000, 0});
        updates.insert(updates.end(), update.begin(), update.end());
    }
    printer_->QueueAnswer(updates);
    // Entry 1 gets nothing from any update, so this write keeps reading until its patience ends.
    // It is given 1000 reads instead of 100 to get through the long queue.
    EXPECT_FALSE(Sent(1, 1000)) << "waiting for command 1 reads every update";
    EXPECT_TRUE(Sent(0));
    EXPECT_TRUE(EndDoc(port_));
}

// Bytes at a '$' that cannot begin an answer must not make the reader wait for
// the length they seem to give: the credit update behind them still counts.
TEST_F(Credits, AStrayAnswerHeadDoesNotHoldBackTheUpdatesBehindIt) {
    const Bytes statusHead = sim::MakePacket(kTypeDataAnswer, 0, kRefStatusText, {}, Bytes(40, 'T'));
    // The heads claim a 16-byte header and 40 data bytes. A reader that waited for those 56 bytes
    // would take the following update for part of them.
    const Bytes heads[] = {
        Bytes(statusHead.begin(), statusHead.begin() + 10),  // header cut after its lengths
        Bytes(statusHead.begin(), statusHead.begin() + 12),
        {'$', 0, 16, 7, kTypeDataAnswer, 0, 0xFF, 0xFF, 0, 40},  // unit 7
    };
    Start(sim::CreditTable({1, 1, 1, 1, 1}));
    EXPECT_TRUE(Sent(4));
    // Each round starts with entry 4 empty and ends with it empty again: the update adds one
    // credit and the second Sent spends it. The next head is thus tested from the same state.
    for (const Bytes& head : heads) {
        EXPECT_FALSE(Sent(4, 5)) << "its one credit is used";
        printer_->QueueAnswer(Concat({head, sim::CreditUpdate(5, {0, 0, 0, 0, 1})}));
        EXPECT_TRUE(Sent(4)) << "the update behind a stray head of " << head.size() << " bytes";
    }
    EXPECT_TRUE(EndDoc(port_));
}

TEST_F(Credits, TruncatedTableReadsOnlyTheValuesPresent) {
    // The first byte is the entry count, then come 16-bit values, high byte first: entries 0 and 1
    // get one credit each. Command 2 lies within the claimed 8 but has no value, so it must wait.
    Bytes table = sim::MakePacket(32, 0, 0, {8, 0, 1, 0, 1});  // claims 8 entries, carries 2
    Start(table);
    EXPECT_TRUE(Sent(1));
    EXPECT_FALSE(Sent(2));
    EXPECT_TRUE(EndDoc(port_));
}

}  // namespace
}  // namespace montest

namespace montest {
namespace {

// A mix of whole answers of every kind, answers cut short, stray heads and
// random bytes.
Bytes RandomAnswers(std::mt19937& random) {
    Bytes out;
    auto randomBytes = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(random());
        return b;
    };
    // 0x1234 stands beside the named references to mix in an answer of another kind.
    const std::uint16_t refs[] = {kRefStatusText, kRefStatusTextReport, kRefStatusTextAlt, kRefCartridgeQuery,
                                  kRefPrinterValueQuery, 0x1234};
    int pieces = static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
        Bytes piece;
        switch (random() % 6) {
        // Up to 699 data bytes, so some texts are longer than the 512 that are kept.
        case 0:
            piece = sim::MakePacket(random() % 2 ? kTypeDataAnswer : kTypeDataAnswerAlt, 0, refs[random() % 6], {},
                                    randomBytes(random() % 700));
            break;
        // The count byte is drawn separately from the number of values, so an update often claims
        // more or fewer than it carries.
        case 1:
            piece = sim::CreditUpdate(static_cast<std::uint8_t>(random()),
                                      std::vector<std::uint16_t>(random() % 20, static_cast<std::uint16_t>(random())));
            break;
        case 2:
            piece = sim::CreditTable(std::vector<std::uint16_t>(random() % 20, static_cast<std::uint16_t>(random())));
            break;
        case 3:
            piece = randomBytes(random() % 40);
            break;
        // Two of the six draws, 4 and 5, land here, which makes status texts the most frequent
        // piece.
        default:
            // The literal has 19 characters, so the index 0 to 18 never reaches its closing zero.
            piece = sim::StatusText("VSTATUS:" + std::string(random() % 50, "0123456789ABCDEFS:;"[random() % 19]));
            // One time in three the text is cut to a shorter length, possibly 0. The piece holds
            // at least "VSTATUS:", so the remainder is never taken by zero.
            piece.resize(random() % 3 ? piece.size() : random() % piece.size());  // sometimes cut short
            break;
        }
        // Pieces follow each other without a gap, so the claimed length of a cut one runs into the
        // next.
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// Whatever the printer answers, the monitor reads it within its buffers, and
// every job ends; the sanitizer build watches every access.
TEST_F(MonitorTest, AnyPrinterAnswersAreReadWithinTheirBounds) {
    // The seed is fixed, so a failing round comes back when the same build runs again.
    std::mt19937 random(2024);
    Bytes job = RenderJob(kHostJobId, 6000);
    for (int i = 0; i < 120; ++i) {
        sim::Options options;
        // With 0 to 2 credits at the start many writes have to wait, and so read the random
        // answers while packets are held back.
        options.initialCredit = static_cast<std::uint16_t>(random() % 3);
        options.readChunk = random() % 2 ? 0 : 1 + random() % 64;
        options.statusAnswer = RandomAnswers(random);
        options.query0EAnswer = RandomAnswers(random);
        options.query0FAnswer = RandomAnswers(random);
        sim::Printer printer(options);
        bool stuck = false;
        // Random answers may never grant the credit a write needs; deleting the job after 2500
        // reads lets that round end.
        DeleteJobAfterReads(printer, 2500, &stuck);
        win::HANDLE port = OpenPort(printer);
        ASSERT_NE(port, nullptr);
        // Queued before the document starts, these bytes are there for the pacing probe; the later
        // batch meets the job's writes.
        printer.QueueAnswer(RandomAnswers(random));
        // Random answers may also spoil the start, in which case there is no document to end and
        // the port is just closed.
        if (StartDoc(port)) {
            printer.QueueAnswer(RandomAnswers(random));
            // The outcome is not checked, because a deleted job may be taken only in part. What
            // must hold is that the document ends and the port closes.
            WriteJob(port, job, 1 + random() % 5000, 2);
            EXPECT_TRUE(EndDoc(port));
        }
        ASSERT_TRUE(ClosePort(port));
        // Each round uses the same job id, so a deletion left in place would stop the next one
        // early.
        win::FakeSpooler::SetJobStatus(kJobId, 0);
    }
}

}  // namespace
}  // namespace montest
