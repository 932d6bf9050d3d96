/*
 * Runs jobs through a render module into a recording stream, parses the bytes back into packets
 * and checks their order, reference numbers, fields and loss reporting. The JobStream tests start
 * from QuietPlatform, whose fixed clock, fixed GUID and missing printers turn dates, GUID fields
 * and packet lists into constants. LiveModule exercises the real writer from end to end, while
 * RecordedModule shows what StartJob hands to a writer. The CZemviJobWriter tests leave the module
 * out and drive a writer that WriterFixture has opened at page level. Several tests fail a write
 * or leave a job open on purpose.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "dalmor/CDalmorJobWriter.h"
#include "dalmor/DalmorProfile.h"
#include "frame/LiveModule.h"
#include "kestrin/KestrinProfile.h"
#include "zemvi_encap/CZemviJobWriter.h"

namespace {

// Most significant byte first, with no bounds check: the vector needs at least at + 4 bytes.
std::uint32_t BE32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
}

const std::vector<std::string> kOpening = {"sync", "sync complete", "sync", "sync complete", "job start"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The page's sweep packets left out: how many a page takes is its print
// mode's business.
std::vector<std::string> WithoutSweeps(std::vector<std::string> kinds) {
    std::erase_if(kinds, [](const std::string& k) { return k == "load sweep" || k == "sweep pens" || k == "sweep data"; });
    return kinds;
}

}  // namespace

class JobStream : public QuietPlatform {};

TEST_F(JobStream, OneJobOnePage) {
    // SetUp leaves this program without a version. Giving it one is what adds the comment packet
    // to the list below.
    win::SetFileVersion(u"/opt/host/render-host", win::FileVersion{1, 2, 3, 4});
    LiveModule m;
    ASSERT_EQ(m.module.StartJob(), 0);
    m.Page();
    ASSERT_EQ(m.module.EndJob(), 0);

    std::vector<ZemviPacket> packets = Parse(m.stream.Bytes());
    EXPECT_EQ(WithoutSweeps(Kinds(packets)),
              Join(kOpening, {"comment", "date", "load page", "eject page", "end job", "end job mode"}));
    EXPECT_EQ(Kinds(packets)[8], "load sweep");
    // References count from 0 without a gap across the packet types, the syncs included.
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].reference, i);
    ASSERT_GT(packets.size(), 11u);
    std::string comment(packets[5].data.begin(), packets[5].data.end());
    EXPECT_EQ(comment, std::string("Driver Version=1.2.3.4") + '\0');
    // The fixed clock read as month, day, year: 12 * 1000000 + 14 * 10000 + 2026. tm_mon 11 counts
    // from 0 and tm_year 126 from 1900.
    EXPECT_EQ(BE32(packets[6].payload, 1), 12142026u);
    // The time the same way: 9 * 10000 + 5 * 100 + 7 for 09:05:07.
    EXPECT_EQ(BE32(packets[6].payload, 5), 90507u);
    // First field of the GUID that SetUp supplies; the end of the job has to repeat it.
    EXPECT_EQ(BE32(packets[4].payload, 1), 0xCAFEF00Du);
    EXPECT_EQ(BE32(packets[packets.size() - 2].payload, 1), 0xCAFEF00Du);  // end job
    // Load page: one black plane, Letter at 600 dpi in 1/2400 inch.
    EXPECT_EQ(packets[7].headerLength, 45 + 13);
    // A dot at 600 dpi is 2400 / 600 = 4 units, and Letter is 8.5 * 600 = 5100 dots wide and 11 *
    // 600 = 6600 high.
    EXPECT_EQ(BE32(packets[7].payload, 5), 4u * 5100);
    EXPECT_EQ(BE32(packets[7].payload, 9), 4u * 6600);
}

// Everything up to the page end goes through the spooler's thread; the job's
// closing packets are written on the caller's.
TEST_F(JobStream, ClosingPacketsAreWrittenDirectly) {
    LiveModule m;
    m.module.StartJob();
    m.Page();
    m.module.EndJob();
    std::vector<RecordingStream::Call> calls = m.stream.Calls();
    // One write for everything up to the page end, then one for each closing packet.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[1].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[2].thread, std::this_thread::get_id());
    EXPECT_EQ(Kinds(Parse(calls[1].bytes)), std::vector<std::string>{"end job"});
}

TEST_F(JobStream, JobWithoutPagesAndEmptyPage) {
    LiveModule m;
    m.module.StartJob();
    m.module.EndJob();
    m.properties = FakeProperties::EmptyPage();
    // EmptyPage replaces the whole set, so the resolution the print mode takes, 1200 for this
    // profile, is put in afterwards; another would be refused.
    m.properties.ints[1985] = m.properties.ints[1986] = PrintModeDpi(OrvelProfile());
    m.module.StartJob();
    m.module.StartPage();
    m.module.EndPage();
    m.module.EndJob();
    std::vector<ZemviPacket> packets = Parse(m.stream.Bytes());
    // A job without pages still gets its date and closing packets; an empty page adds a load and
    // an eject with no sweep between them.
    EXPECT_EQ(Kinds(packets), Join(Join(Join(kOpening, {"date", "end job", "end job mode"}), kOpening),
                                   {"date", "load page", "eject page", "end job", "end job mode"}));
    // The second job continues the reference numbers of the first.
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].reference, i);
}

TEST_F(JobStream, FilePortJobHasNoDateAndMarksThePenMap) {
    InstallFixedPrinter(u"FILE:", std::nullopt);
    LiveModule m;
    m.module.StartJob();
    m.module.EndJob();
    EXPECT_EQ(Kinds(Parse(m.stream.Bytes())), Join(kOpening, {"end job", "end job mode"}));
    EXPECT_TRUE(m.module.GetPenMap().Changed());
}

struct JobStartCase {
    const char* name;
    std::optional<win::WString> port;
    std::optional<std::uint32_t> compression;
    std::uint32_t level;
    bool dated;
};

TEST_F(JobStream, JobStartReadsThePrinterOfTheSetting) {
    // Level is the stored value's low 16 bits, 0x00010002 giving 2. A stored 0 is kept, while a
    // missing printer or value gives 1. The file port drops the date.
    const std::vector<JobStartCase> cases = {
        {"no printer", std::nullopt, std::nullopt, 1, true},
        {"printer without the value", u"USB001", std::nullopt, 1, true},
        {"low 16 bits of the value", u"USB001", 0x00010002u, 2, true},
        {"level 0", u"USB001", 0u, 0, true},
        {"file port", u"FILE:", 7u, 7, false},
    };
    for (const JobStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        winspool::RemoveAllPrinters();
        if (c.port) InstallFixedPrinter(*c.port, c.compression);
        RecordedModule m;
        m.Connect();
        m.module->StartJob();
        EXPECT_EQ(m.log->compressionLevel, c.level);
        EXPECT_EQ(m.log->dated, c.dated);
    }
    // Another queue name in the setting: the default printer is not read.
    SetJobStartPrinterName(u"Office");
    // The last case left a FILE: printer with level 7 under the default name. Level 1 and a date
    // show that it was not consulted.
    RecordedModule m;
    m.Connect();
    m.module->StartJob();
    EXPECT_EQ(m.log->compressionLevel, 1u);
    EXPECT_TRUE(m.log->dated);
}

TEST_F(JobStream, VersionTextNeedsAVersionResource) {
    RecordedModule m;
    m.Connect();
    m.module->StartJob();
    EXPECT_FALSE(m.log->version);
    win::SetFileVersion(u"/opt/host/render-host", win::FileVersion{10, 0, 65535, 7});
    // The version is looked up at each StartJob, so the same module picks up one set after its
    // first job.
    m.module->StartJob();
    EXPECT_EQ(m.log->version, "Driver Version=10.0.65535.7");
}

struct OptionsCase {
    const ModuleProfile* profile;
    std::optional<std::uint32_t> option;
    JobOptions expected;
};

TEST_F(JobStream, JobOptionsDefaults) {
    // An option of 0 counts as not set for Orvel, which then uses its defaults. A value of 5 or 16
    // fills the first word and leaves the rest 0. The other two profiles default to zeros.
    const OptionsCase cases[] = {
        {&OrvelProfile(), std::nullopt, kDefaultJobOptions},
        {&OrvelProfile(), 0u, kDefaultJobOptions},
        {&OrvelProfile(), 5u, {{5, 0, 0, 0, 0, 0}}},
        {&KestrinProfile(), std::nullopt, {}},
        {&KestrinProfile(), 16u, {{16, 0, 0, 0, 0, 0}}},
        {&DalmorProfile(), 0u, {}},
    };
    for (const OptionsCase& c : cases) {
        LiveModule m(*c.profile);
        if (c.option) m.module.SetEngineOption(*c.option);
        m.module.StartJob();
        auto* writer = dynamic_cast<const CZemviJobWriter*>(m.module.GetJobWriter());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->Options().words, c.expected.words) << c.profile->moduleName;
        m.module.EndJob();
    }
}

TEST_F(JobStream, DalmorOpensWithCommand11AndItsOwnLayouts) {
    LiveModule m(DalmorProfile());
    // Its colour pens take rows at half the black's vertical resolution.
    m.source.groups[0] = FakeGroup{.present = true, .verticalResolution = 300, .planes = 3, .rows = 2};
    m.module.StartJob();
    m.Page();
    m.module.EndJob();
    std::vector<ZemviPacket> packets = Parse(m.stream.Bytes());
    // Command 11 follows the job start: the syncs bring the printer into step
    // first.  The page's sweeps come between its load and its eject.
    std::vector<std::string> kinds = Kinds(packets);
    const auto sweepPacket = [](const std::string& k) { return k == "load sweep" || k == "sweep data"; };
    // Checked before the sweep packets are taken out, since the list compared below no longer
    // shows them.
    EXPECT_TRUE(std::count(kinds.begin(), kinds.end(), "load sweep") > 0);
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), sweepPacket), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"sync", "sync complete", "sync", "sync complete", "job start",
                                               "command 11", "date", "load page", "eject page", "end job",
                                               "end job mode"}));
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].reference, i);
    EXPECT_EQ(packets[4].headerLength, 16);
    EXPECT_EQ(BE32(packets[4].payload, 1), 0xCAFEF00Du);
    EXPECT_EQ(packets[7].headerLength, 34 + 13 * 4);  // planes 0 to 3
    EXPECT_EQ(packets[7].payload[21] << 8 | packets[7].payload[22], 0x000F);
}

// Lost output is never reported as success, and nothing follows the hole.
TEST_F(JobStream, LostOutputFailsThePageAndTheJob) {
    LiveModule m;
    // Write 0 is the spooler's, holding everything up to the page end, so the failure first shows
    // in EndPage.
    m.stream.FailWrite(0);
    m.module.StartJob();
    m.module.StartPage();
    m.module.RenderBand(true);
    // 29 is 0x1D: EndPage throws the bare code, and EndJob returns it as the HRESULT 0x8007001D.
    EXPECT_EQ(ThrownCode([&] { m.module.EndPage(); }), 29);
    EXPECT_EQ(m.module.EndJob(), static_cast<win::HRESULT>(0x8007001Du));
    // The closing packets are withheld too, though only write 0 was set to fail.
    EXPECT_EQ(m.stream.CallCount(), 0u);
    // A new job on a working stream starts clean.
    m.module.StartJob();
    EXPECT_EQ(m.module.EndJob(), 0);
}

TEST_F(JobStream, LostDirectWriteFailsTheJob) {
    LiveModule m;
    m.stream.FailWrite(1);  // the end-job packet
    m.module.StartJob();
    m.Page();
    EXPECT_EQ(m.module.EndJob(), static_cast<win::HRESULT>(0x8007001Du));
    EXPECT_EQ(m.stream.CallCount(), 1u);
}

// A job the host never ended loses what its open spooler could not write:
// the next StartJob reports it and starts nothing; the one after starts clean.
TEST_F(JobStream, StartJobReportsWhatAnUnfinishedJobLost) {
    LiveModule m;
    m.stream.FailWrite(0);
    // Succeeds although its output is to be lost; that shows at the next call.
    ASSERT_EQ(m.module.StartJob(), 0);
    EXPECT_EQ(m.module.StartJob(), static_cast<win::HRESULT>(0x8007001Du));
    EXPECT_EQ(m.stream.CallCount(), 0u);
    EXPECT_EQ(ThrownCode([&] { m.module.StartPage(); }), 87);  // no job is open
    ASSERT_EQ(m.module.StartJob(), 0);
    m.Page();
    EXPECT_EQ(m.module.EndJob(), 0);
    EXPECT_EQ(WithoutSweeps(Kinds(Parse(m.stream.Bytes()))),
              Join(kOpening, {"date", "load page", "eject page", "end job", "end job mode"}));
}

// An earlier job abandoned without loss: the next StartJob simply opens a job.
TEST_F(JobStream, StartJobAfterAnUnfinishedJobWithoutLoss) {
    LiveModule m;
    ASSERT_EQ(m.module.StartJob(), 0);
    ASSERT_EQ(m.module.StartJob(), 0);
    EXPECT_EQ(m.module.EndJob(), 0);
    // The abandoned job's packets still reach the stream ahead of the new job's, without any
    // closing packets.
    EXPECT_EQ(Kinds(Parse(m.stream.Bytes())),
              Join(Join(kOpening, {"date"}), Join(kOpening, {"date", "end job", "end job mode"})));
}

namespace {

// Model 3's print mode takes 600 dpi rows.
constexpr int kSixHundredDpiModel = 3;

struct WriterFixture {
    WriterFixture() : writer(OrvelProfile(), kSixHundredDpiModel, 1), format() {
        PlaneTable table{};
        table[0] = {1, 600, 600, 0, 0};
        format.Set(1, table, 0);
        page.horizontalResolution = page.verticalResolution = 600;
        writer.StartJob(&stream, 1, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
        writer.StartPage(0, &page, 0, format);
    }
    void AddOneBand() {
        CRasterBandList list;
        list.Append(std::make_unique<CRasterBand>(format, 80));
        writer.AddRasters(&list);
    }
    // Declared before the writer, as is the pen map, so both are destroyed after it.
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer;
    RasterFormat format;
    PageInfo page{};
};

}  // namespace

TEST(CZemviJobWriter, BlankRowsBecomeEmptyBandsUpToTheLimitOnceDataCame) {
    WriterFixture f;
    EXPECT_EQ(f.writer.BlankBandLimit(), 336u);
    // Before any data, blank rows move the row counter but make no bands.
    f.writer.BlankLines(50);
    EXPECT_EQ(f.writer.SwathManager().BandRows(), 0u);
    f.AddOneBand();
    f.writer.BlankLines(400);
    // Of 400 blank rows 336 become bands, the limit, next to the one real row; the counter still
    // takes all of them, 50 + 1 + 400 = 451.
    EXPECT_EQ(f.writer.SwathManager().BandRows(), 1u + 336);
    EXPECT_EQ(f.writer.SwathManager().RowCounter(), 50u + 1 + 400);
    f.writer.EndPage();
    f.writer.EndJob();
}

TEST(CZemviJobWriter, SweepDataGoesInChunksOf2048) {
    // 5000 is 2048 + 2048 + 904. An exact multiple ends without an empty packet, and no data sends
    // none.
    const std::pair<std::size_t, std::vector<std::uint16_t>> cases[] = {
        {5000, {2048, 2048, 904}}, {4096, {2048, 2048}}, {10, {10}}, {0, {}}};
    for (const auto& [size, chunks] : cases) {
        WriterFixture f;
        // Brings the page's own packets into the stream first, so that those from index before
        // onward come from SendSweepData.
        f.writer.EndPage();
        std::size_t before = Parse(f.stream.Bytes()).size();
        std::vector<std::uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        f.writer.SendSweepData(data);
        std::vector<ZemviPacket> packets = Parse(f.stream.Bytes());
        std::vector<std::uint16_t> lengths;
        std::vector<std::uint8_t> joined;
        for (std::size_t i = before; i < packets.size(); ++i) {
            EXPECT_EQ(Kind(packets[i]), "sweep data");
            lengths.push_back(packets[i].dataLength);
            // The chunk's length is also the first two payload bytes, high byte first.
            EXPECT_EQ(packets[i].payload[0] << 8 | packets[i].payload[1], packets[i].dataLength);
            joined.insert(joined.end(), packets[i].data.begin(), packets[i].data.end());
        }
        EXPECT_EQ(lengths, chunks) << size;
        EXPECT_EQ(joined, data);
    }
}

TEST_F(JobStream, DalmorCoderFollowsTheLowByteOfCompressionLevel) {
    // 0x0100 has a low byte of 0, which turns the coder off; 0x0102 leaves 2, which turns it on.
    // With no printer the level is 1.
    const std::pair<std::optional<std::uint32_t>, bool> cases[] = {
        {std::nullopt, true}, {1u, true}, {0u, false}, {0x0100u, false}, {0x0102u, true}};
    for (const auto& [level, on] : cases) {
        winspool::RemoveAllPrinters();
        if (level) InstallFixedPrinter(u"USB001", *level);
        LiveModule m(DalmorProfile());
        m.module.StartJob();
        auto* writer = dynamic_cast<const CDalmorJobWriter*>(m.module.GetJobWriter());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->CompressionOn(), on) << (level ? *level : 1u);
        m.module.EndJob();
    }
}
