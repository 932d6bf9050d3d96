// One module object printing job after job, and jobs whose pages change
// quality, media or paper, as a host that keeps its module object does.
// Each job's stream must be the one a fresh object writes for it, packet for
// packet (the reference numbers aside: they go on counting across jobs), and
// the printer model must print each of its pages dot for dot as it prints the
// fresh object's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "kestrin/KestrinProfile.h"
#include "orvel/OrvelProfile.h"
#include "platform/guid.h"
#include "platform/local_time.h"
#include "printer/StreamPrinter.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/CRenderModule.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/JobSettings.h"
#include "zemvi_encap/ZemviPackets.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubermcache.h"

namespace {

constexpr int kOrvelPrinterModel = 2;  // the printer model orvelmod's job writer serves

enum class Ink { Grey, Colour };

// Small sheets keep the printer model's page bitmaps small.
struct Paper {
    double width;  // inches
    double height;
};
constexpr Paper kCard{0.75, 0.5};
constexpr Paper kSlip{1.0, 0.375};

struct PageSpec {
    Ink ink;
    int quality;  // the host's setting, 0 to 5
    int media;
    Paper paper = kCard;
};
using JobSpec = std::vector<PageSpec>;

const ModuleProfile& ProfileOf(const std::string& module) {
    if (module == "kestrin") return KestrinProfile();
    if (module == "dalmor") return DalmorProfile();
    return OrvelProfile();
}

// The planes a page goes out in, as zemvi-render sends them: a grey page as
// the black plane; a colour page as three colour planes, or on the photo-pen
// printer as black and three colours (six on photo media 3 and 5) whose rows
// are every other black row.
struct PageLayout {
    int black = 0;
    int colour = 0;
    int colourRowStep = 1;
};

PageLayout LayoutOf(const std::string& module, const PageSpec& page) {
    if (page.ink == Ink::Grey) return {1, 0, 1};
    if (module != "dalmor") return {0, 3, 1};
    return {1, page.media == 3 || page.media == 5 ? 6 : 3, 2};
}

// Ink in blocks with blank runs between them, grain inside: every plane its
// own pattern, so a plane printed at the wrong place or scale shows.
std::uint8_t InkByte(int plane, int row, int column) {
    if (row % 97 >= 80) return 0;
    const std::uint32_t n = std::uint32_t(column) * 2654435761u ^ std::uint32_t(row) * 40503u ^
                            std::uint32_t(plane + 1) * 2246822519u;
    return static_cast<std::uint8_t>((n >> 11) & ((row / 7 + plane) % 3 == 0 ? 0xFF : 0x5A));
}

void SetPageProperties(HostProperties& properties, const PageSpec& page) {
    properties.ints[HostProperty::Media] = page.media;
    properties.enums[HostProperty::PrintQuality] = page.quality;
    properties.floats[HostProperty::PaperWidth] = static_cast<float>(page.paper.width);
    properties.floats[HostProperty::PaperHeight] = static_cast<float>(page.paper.height);
    properties.enums[HostProperty::PlaneLayout] = 2;
}

// One module object with a host around it.
class Host {
public:
    explicit Host(const std::string& module) : name_(module), module_(ProfileOf(module)) {
        module_.SetHost(&properties_, &stream_);
    }

    // The bytes the job wrote, each page rendered at the resolution its print
    // mode takes; empty, with a failure added, when the module refused it.
    std::vector<std::uint8_t> Job(const JobSpec& job);

    CRenderModule& Module() { return module_; }

private:
    void Page(const PageSpec& spec, bool first);

    std::string name_;
    HostProperties properties_;
    JobSettings settings_;
    RecordingStream stream_;
    CRenderModule module_;
};

// The raster resolution the print mode of a page takes, found as
// zemvi-render finds it: the first of the usual ones whose blank band a
// fresh object takes.
Resolution ModeResolution(const std::string& module, const PageSpec& page) {
    static std::map<std::tuple<std::string, int, int, int>, Resolution> found;
    const auto key = std::make_tuple(module, static_cast<int>(page.ink), page.quality, page.media);
    if (const auto at = found.find(key); at != found.end()) return at->second;
    const int own = module == "orvel" ? 1200 : 600;
    const Resolution candidates[] = {{own, own},   {1200, 1200}, {600, 600}, {300, 600},
                                     {600, 1200}, {1200, 600},  {300, 300}, {2400, 1200}};
    const PageLayout layout = LayoutOf(module, page);
    for (const Resolution& dpi : candidates) {
        HostProperties properties;
        SetPageProperties(properties, page);
        JobSettings settings;
        RecordingStream stream;
        PageRasterSource source(layout.black, layout.colour, 8, layout.colourRowStep, dpi, layout.colourRowStep,
                                layout.colourRowStep);
        CRenderModule probe(ProfileOf(module));
        try {
            probe.SetHost(&properties, &stream);
            probe.Attach(&settings, &source);
            if (probe.StartJob() != win::S_OK || probe.StartPage() != 0) continue;
            source.SelectBand(layout.colourRowStep);
            probe.RenderBand(true);
        } catch (const CZeltException&) {
            continue;
        }
        return found[key] = dpi;
    }
    ADD_FAILURE() << module << " has no print mode for quality " << page.quality << " on media " << page.media;
    return found[key] = Resolution{own, own};
}

void Host::Page(const PageSpec& spec, bool first) {
    const PageLayout layout = LayoutOf(name_, spec);
    const Resolution dpi = ModeResolution(name_, spec);
    const int width = static_cast<int>(spec.paper.width * dpi.horizontal * 3 / 4) / 8 * 8;
    const int height = static_cast<int>(spec.paper.height * dpi.vertical * 3 / 4) / 2 * 2;
    const int rowBytes = width / 8;
    PageRasterSource source(layout.black, layout.colour, rowBytes, height, dpi, 64, layout.colourRowStep);
    SetPageProperties(properties_, spec);
    module_.Attach(&settings_, &source);
    if (first) {
        ASSERT_EQ(module_.StartJob(), win::S_OK);
    }
    ASSERT_EQ(module_.StartPage(), 0);
    for (int row = 0; row < height; row += source.BandCapacity()) {
        const int rows = std::min(source.BandCapacity(), height - row);
        for (int plane = 0; plane < source.Planes(); ++plane) {
            for (int r = 0; r < rows; ++r) {
                std::uint8_t* line = source.BandRow(plane, r);
                for (int b = 0; b < rowBytes; ++b) line[b] = InkByte(plane, row + r, b);
            }
        }
        source.SelectBand(rows);
        module_.RenderBand(row + rows >= height);
    }
    module_.EndPage();
}

std::vector<std::uint8_t> Host::Job(const JobSpec& job) {
    const std::size_t before = stream_.Bytes().size();
    try {
        for (std::size_t i = 0; i < job.size(); ++i) {
            Page(job[i], i == 0);
            if (::testing::Test::HasFatalFailure()) return {};
        }
        EXPECT_EQ(module_.EndJob(), win::S_OK);
    } catch (const CZeltException& e) {
        ADD_FAILURE() << name_ << " refused the job with error " << e.GetErrorCode();
        return {};
    }
    const std::vector<std::uint8_t> all = stream_.Bytes();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

// The first difference between two streams other than the packets' reference
// numbers; empty when there is none.
std::string StreamDifference(const std::vector<ZemviPacket>& a, const std::vector<ZemviPacket>& b) {
    if (a.size() != b.size()) return std::to_string(a.size()) + " packets against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ZemviPacket& p = a[i];
        const ZemviPacket& q = b[i];
        if (p.headerLength != q.headerLength || p.unit != q.unit || p.type != q.type || p.command != q.command ||
            p.dataLength != q.dataLength || p.payload != q.payload || p.data != q.data) {
            return "packet " + std::to_string(i) + " (command " + std::to_string(p.command) + ", offsets " +
                   std::to_string(p.offset) + " and " + std::to_string(q.offset) + ")";
        }
    }
    return {};
}

std::vector<ZemviPacket> Packets(const std::vector<std::uint8_t>& stream) {
    const ZemviParseResult parsed = ParseZemviStream(stream);
    EXPECT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
    return parsed.packets;
}

// The packets of each page: its load page through its eject.
std::vector<std::vector<ZemviPacket>> PagePackets(const std::vector<ZemviPacket>& packets) {
    std::vector<std::vector<ZemviPacket>> pages;
    bool inPage = false;
    for (const ZemviPacket& p : packets) {
        if (p.type == zemvi::kTypeCommand && p.command == zemvi::command::kLoadPage) {
            pages.emplace_back();
            inPage = true;
        }
        if (inPage) pages.back().push_back(p);
        if (p.type == zemvi::kTypeCommand && p.command == zemvi::command::kEjectPage) inPage = false;
    }
    return pages;
}

std::vector<printer::PrintedPage> Print(const std::string& module, const std::vector<std::uint8_t>& stream) {
    printer::StreamPrinter printer(module, kOrvelPrinterModel);
    EXPECT_TRUE(printer.Run(stream)) << printer.Error();
    return printer.Pages();
}

std::uint64_t InkedDots(const printer::PrintedPage& page) {
    std::uint64_t dots = 0;
    for (const auto& [slot, plane] : page.planes) {
        dots += static_cast<std::uint64_t>(std::count_if(plane.fired.begin(), plane.fired.end(),
                                                         [](std::uint8_t n) { return n != 0; }));
    }
    return dots;
}

// The pen slots of a page, dot for dot.
void ExpectSameDots(const printer::PrintedPage& got, const printer::PrintedPage& want, const std::string& what) {
    EXPECT_TRUE(got.ejected) << what;
    EXPECT_EQ(got.dotsOutsidePage, 0u) << what;
    EXPECT_EQ(got.dotsOutsideData, 0u) << what;
    EXPECT_EQ(got.mediaCode, want.mediaCode) << what;
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
    EXPECT_GT(InkedDots(want), 0u) << what << ": the page alone prints nothing";
    EXPECT_EQ(InkedDots(got), InkedDots(want)) << what;
    ASSERT_EQ(got.planes.size(), want.planes.size()) << what;
    for (const auto& [slot, plane] : want.planes) {
        const auto found = got.planes.find(slot);
        ASSERT_NE(found, got.planes.end()) << what << ": pen slot " << slot;
        const printer::PrintedPlane& mine = found->second;
        EXPECT_EQ(mine.xResolution, plane.xResolution) << what << ": pen slot " << slot;
        EXPECT_EQ(mine.yResolution, plane.yResolution) << what << ": pen slot " << slot;
        EXPECT_TRUE(mine.width == plane.width && mine.height == plane.height && mine.fired == plane.fired)
            << what << ": pen slot " << slot << " prints other dots";
    }
}

class ModuleReuse : public ::testing::Test {
protected:
    // Job ids and dates as fixed as a fresh object's can be compared with.
    void SetUp() override {
        win::SetGuidSource([] { return win::GUID{0x35353535, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}; });
        win::SetLocalClock([](std::tm* out) {
            *out = std::tm{};
            out->tm_year = 126;
            out->tm_mon = 11;
            out->tm_mday = 18;
            out->tm_hour = 12;
            return true;
        });
    }
    void TearDown() override {
        win::SetGuidSource({});
        win::SetLocalClock({});
    }
};

struct Sequence {
    const char* name;
    const char* module;
    std::vector<JobSpec> jobs;
};

// Jobs one after another on one object, each changing what the job before
// printed with: quality, media, paper, grey or colour.  The first four are
// sequences that printed a wrong page or failed when an object kept the
// planes of earlier jobs.
const std::vector<Sequence>& Sequences() {
    static const std::vector<Sequence> sequences = {
        {"kestrin colour at 300 dpi across, then grey", "kestrin",
         {{{Ink::Colour, 2, 8}}, {{Ink::Grey, 1, 8}}}},
        {"orvel grey on media 5, then colour on media 2", "orvel",
         {{{Ink::Grey, 5, 5}}, {{Ink::Colour, 2, 2}}}},
        {"dalmor photo colour, then normal quality", "dalmor",
         {{{Ink::Colour, 3, 3}}, {{Ink::Colour, 1, 3}}, {{Ink::Colour, 1, 0}}}},
        {"dalmor colour, then grey draft", "dalmor",
         {{{Ink::Colour, 1, 0}}, {{Ink::Grey, 0, 0}}}},
        {"kestrin grey, colour, grey again on other paper", "kestrin",
         {{{Ink::Grey, 0, 0}}, {{Ink::Colour, 3, 0, kSlip}}, {{Ink::Grey, 0, 0, kSlip}}}},
        {"orvel two-page jobs on alternating media, twice", "orvel",
         {{{Ink::Grey, 2, 0}, {Ink::Grey, 2, 0}}, {{Ink::Colour, 1, 0, kSlip}}, {{Ink::Grey, 2, 0}, {Ink::Grey, 2, 0}}}},
        {"orvel colour, then grey on other paper", "orvel",
         {{{Ink::Colour, 1, 0}}, {{Ink::Grey, 0, 0, kSlip}}, {{Ink::Colour, 3, 0}}}},
        {"dalmor grey, then photo colour on media 5", "dalmor",
         {{{Ink::Grey, 1, 0, kSlip}}, {{Ink::Colour, 3, 5}}, {{Ink::Grey, 1, 0}}}},
    };
    return sequences;
}

void ExpectJobsAsOnFreshObjects(const Sequence& sequence) {
    Host used(sequence.module);
    for (std::size_t j = 0; j < sequence.jobs.size(); ++j) {
        const std::string what = std::string(sequence.name) + ", job " + std::to_string(j + 1);
        const std::vector<std::uint8_t> reused = used.Job(sequence.jobs[j]);
        const std::vector<std::uint8_t> fresh = Host(sequence.module).Job(sequence.jobs[j]);
        ASSERT_FALSE(reused.empty() || fresh.empty()) << what;
        EXPECT_EQ(StreamDifference(Packets(reused), Packets(fresh)), "") << what;
        const std::vector<printer::PrintedPage> got = Print(sequence.module, reused);
        const std::vector<printer::PrintedPage> want = Print(sequence.module, fresh);
        ASSERT_EQ(got.size(), sequence.jobs[j].size()) << what;
        ASSERT_EQ(want.size(), got.size()) << what;
        for (std::size_t p = 0; p < got.size(); ++p) {
            ExpectSameDots(got[p], want[p], what + ", page " + std::to_string(p + 1));
        }
    }
}

TEST_F(ModuleReuse, EachJobOnAUsedObjectIsTheJobOnAFreshOne) {
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.name);
        ExpectJobsAsOnFreshObjects(sequence);
    }
}

// A page whose quality or media is not the page before's prints as it would
// alone, load page and all; both pages are rendered at the resolution each
// one's mode takes.
TEST_F(ModuleReuse, APageOfOtherSettingsPrintsAsItWouldAlone) {
    struct Case {
        const char* name;
        const char* module;
        JobSpec pages;
    };
    const Case cases[] = {
        {"kestrin quality 2 colour, then quality 1 grey", "kestrin", {{Ink::Colour, 2, 8}, {Ink::Grey, 1, 8}}},
        {"kestrin grey on media 0, then colour on media 8", "kestrin", {{Ink::Grey, 1, 0}, {Ink::Colour, 2, 8}}},
        {"orvel media 5 grey, then media 2 colour", "orvel", {{Ink::Grey, 5, 5}, {Ink::Colour, 2, 2}}},
        {"dalmor photo media, then plain media", "dalmor", {{Ink::Colour, 3, 3}, {Ink::Colour, 1, 0}}},
        {"dalmor colour, then grey draft", "dalmor", {{Ink::Colour, 1, 0}, {Ink::Grey, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages as one job, and each page as a job of its own on a fresh
        // object.
        const std::vector<std::uint8_t> stream = Host(c.module).Job(c.pages);
        const std::vector<std::vector<std::uint8_t>> alone = {Host(c.module).Job({c.pages[0]}),
                                                             Host(c.module).Job({c.pages[1]})};
        ASSERT_FALSE(stream.empty());
        const auto pages = PagePackets(Packets(stream));
        ASSERT_EQ(pages.size(), 2u);
        const std::vector<printer::PrintedPage> printed = Print(c.module, stream);
        ASSERT_EQ(printed.size(), 2u);
        for (std::size_t p = 0; p < 2; ++p) {
            const auto own = PagePackets(Packets(alone[p]));
            ASSERT_EQ(own.size(), 1u);
            EXPECT_EQ(StreamDifference(pages[p], own[0]), "") << "page " << p + 1;
            const std::vector<printer::PrintedPage> single = Print(c.module, alone[p]);
            ASSERT_EQ(single.size(), 1u);
            ExpectSameDots(printed[p], single[0], std::string(c.name) + ", page " + std::to_string(p + 1));
        }
    }
}

// Pages of one job at the same quality and media: a later page's load page
// still lists the planes the earlier ones had, and each page prints as it
// would alone.  The next job lists only its own.
TEST_F(ModuleReuse, APageOfTheSameSettingsListsTheEarlierPlanes) {
    const struct {
        const char* module;
        PageSpec colour;
        PageSpec grey;
    } cases[] = {
        {"orvel", {Ink::Colour, 1, 0}, {Ink::Grey, 1, 0, kSlip}},
        {"kestrin", {Ink::Colour, 0, 0}, {Ink::Grey, 0, 0}},
        {"dalmor", {Ink::Colour, 1, 0}, {Ink::Grey, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        Host host(c.module);
        const std::vector<printer::PrintedPage> job = Print(c.module, host.Job({c.colour, c.grey}));
        const std::vector<printer::PrintedPage> colour = Print(c.module, Host(c.module).Job({c.colour}));
        const std::vector<printer::PrintedPage> grey = Print(c.module, Host(c.module).Job({c.grey}));
        ASSERT_EQ(job.size(), 2u);
        ASSERT_EQ(colour.size(), 1u);
        ASSERT_EQ(grey.size(), 1u);
        EXPECT_EQ(job[1].planeMask, colour[0].planeMask | grey[0].planeMask);
        EXPECT_NE(job[1].planeMask, grey[0].planeMask);
        ExpectSameDots(job[0], colour[0], "the colour page");
        ExpectSameDots(job[1], grey[0], "the grey page");

        const std::vector<printer::PrintedPage> next = Print(c.module, host.Job({c.grey}));
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].planeMask, grey[0].planeMask) << "the next job";
    }
}

// Computed print modes keep the masks they generate for the rest of the job:
// over a hundred jobs of changing modes on one object, what stays behind
// each job is no more than what the job alone leaves on a fresh object.
TEST_F(ModuleReuse, AHundredJobsLeaveNoMoreThanOne) {
    constexpr Paper kStrip{0.25, 0.125};
    const JobSpec jobs[] = {
        {{Ink::Grey, 1, 0, kStrip}},
        {{Ink::Colour, 3, 0, kStrip}},
        {{Ink::Grey, 0, 2, kStrip}, {Ink::Colour, 1, 2, kStrip}},
        {{Ink::Colour, 5, 5, kStrip}},
    };
    auto cached = [](Host& host) {
        const auto* writer = dynamic_cast<const CZemviJobWriter*>(host.Module().GetJobWriter());
        return writer == nullptr ? std::size_t{0} : writer->SwathManager().MaskCache().Size();
    };
    auto listed = [](Host& host) {
        const PlaneTable& table = host.Module().GetListedPlanes();
        return std::count_if(table.begin(), table.end(), [](const RasterFormatPlane& p) { return p.Present(); });
    };
    std::vector<std::size_t> aloneMasks;
    std::vector<std::ptrdiff_t> alonePlanes;
    for (const JobSpec& job : jobs) {
        Host fresh("orvel");
        ASSERT_FALSE(fresh.Job(job).empty());
        aloneMasks.push_back(cached(fresh));
        alonePlanes.push_back(listed(fresh));
    }
    ASSERT_GT(*std::max_element(aloneMasks.begin(), aloneMasks.end()), 0u) << "no job generates masks";

    Host used("orvel");
    for (int n = 0; n < 100; ++n) {
        const std::size_t k = static_cast<std::size_t>(n) % std::size(jobs);
        ASSERT_FALSE(used.Job(jobs[k]).empty()) << "job " << n + 1;
        ASSERT_EQ(cached(used), aloneMasks[k]) << "masks after job " << n + 1;
        ASSERT_EQ(listed(used), alonePlanes[k]) << "planes after job " << n + 1;
    }
}

}  // namespace
