// Page set-up of orvelmod's job writer with its compiled-in databases: the
// print mode found or the page refused, directions and the one-direction
// rule over pages, and the print parameters derived from the mode's records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvel/OrvelProfile.h"
#include "support/AssertRecorder.h"
#include "support/RecordingStream.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/prtdata.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

namespace {

constexpr int kModel = 2;

struct Job {
    Job() {
        PlaneTable table{};
        table[0] = {1, 1200, 1200, 0, 0};
        format.Set(1, table, 0);
        writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, &options);
    }
    // Starts a page; the CZeltException code it threw, or 0.
    std::uint32_t StartPage(int media, int qualityCode, std::int32_t width = 2400) {
        page = PageInfo{};
        page.kind = kPageInfoKind;
        page.horizontalResolution = page.verticalResolution = 1200;
        page.pageWidth = width;
        page.pageHeight = 2400;
        try {
            writer.StartPage(media, &page, qualityCode, format);
        } catch (const CZeltException& e) {
            return e.GetErrorCode();
        }
        return 0;
    }
    std::vector<std::string> Packets() const {
        std::vector<std::string> kinds;
        for (const ZemviPacket& packet : ParseZemviStream(stream.Bytes()).packets) kinds.push_back(DescribePacket(packet));
        return kinds;
    }

    RecordingStream stream;
    CPenMap penMap;
    JobOptions options{{30, 3, 0, 15500, 15500, 1}};  // w2 = 0: the width rule
    RasterFormat format;
    PageInfo page{};
    CZemviJobWriter writer{OrvelProfile(), kModel, 1};
};

int LoadPages(const std::vector<std::string>& packets) {
    int n = 0;
    for (const std::string& p : packets) n += p.find("load page") != std::string::npos ? 1 : 0;
    return n;
}

TEST(PageSetup, AMediaWithNoPrintModeFailsThePageWith13AndSendsNothingOfIt) {
    Job job;
    EXPECT_EQ(job.StartPage(40, 0), 13u);  // media beyond the NameID's range
    EXPECT_EQ(job.writer.SwathManager().Cutter(), nullptr);
    // The job goes on: the next page finds its mode.
    EXPECT_EQ(job.StartPage(0, 0), 0u);
    ASSERT_NE(job.writer.SwathManager().Cutter(), nullptr);
    EXPECT_TRUE(job.writer.SwathManager().Cutter()->KeyMatched());
    job.writer.EndPage();
    job.writer.EndJob();
    EXPECT_EQ(LoadPages(job.Packets()), 1);
}

// Model 2's print mode stores 1200 dpi rows: a page of other rows would
// print at the wrong scale, so it is refused and the job goes on.
TEST(PageSetup, APageAtAResolutionNoFormatTakesFailsWith13) {
    Job job;
    for (std::uint16_t dpi : {300, 600, 2400}) {
        PlaneTable table{};
        table[0] = {1, dpi, dpi, 0, 0};
        job.format.Set(1, table, 0);
        EXPECT_EQ(job.StartPage(0, 0), 13u) << dpi;
    }
    PlaneTable table{};
    table[0] = {1, 1200, 1200, 0, 0};
    job.format.Set(1, table, 0);
    EXPECT_EQ(job.StartPage(0, 0), 0u);
    job.writer.EndPage();
    job.writer.EndJob();
    EXPECT_EQ(LoadPages(job.Packets()), 1);
}

// A host knows a page's resolution from its quality alone: model 2 prints
// draft at 600 dpi and every other quality at 1200, whatever the media or
// job kind, and refuses the page at the other resolution.
TEST(PageSetup, ModelTwoTakesEachQualitysOneResolution) {
    for (const int jobKind : {0, 3, 4}) {
        for (const int qualityCode : {2, 1, 0, -1, -2}) {
            const std::uint16_t dpi = qualityCode == -1 ? 600 : 1200;
            for (int media = 0; media < 10; ++media) {
                for (const std::uint16_t fed : {dpi, static_cast<std::uint16_t>(1800 - dpi)}) {
                    SCOPED_TRACE(testing::Message() << "job kind " << jobKind << " quality " << qualityCode
                                                    << " media " << media << " at " << fed);
                    RecordingStream stream;
                    CPenMap penMap;
                    CZemviJobWriter writer(OrvelProfile(), kModel, jobKind << 8 | 1);
                    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
                    // Colour copies send the colour planes, the others black.
                    PlaneTable table{};
                    const std::vector<int> planes = jobKind == 4 ? std::vector<int>{1, 4, 2} : std::vector<int>{0};
                    for (int id : planes) table[static_cast<std::size_t>(id)] = {1, fed, fed, 0, id};
                    RasterFormat format;
                    format.Set(static_cast<int>(planes.size()), table, jobKind == 4 ? 4 : 0);
                    PageInfo page{};
                    page.kind = kPageInfoKind;
                    page.horizontalResolution = page.verticalResolution = fed;
                    page.pageWidth = page.pageHeight = 2400;
                    std::uint32_t code = 0;
                    AssertRecorder checks;
                    try {
                        writer.StartPage(media, &page, qualityCode, format);
                        writer.EndPage();
                    } catch (const CZeltException& e) {
                        code = e.GetErrorCode();
                    }
                    EXPECT_EQ(code, fed == dpi ? 0u : 13u);
                    // A page its mode takes finds every record the mode names.
                    if (code == 0) {
                        for (const std::string& m : checks.Messages()) ADD_FAILURE() << "failed check: " << m;
                    }
                    writer.EndJob();
                }
            }
        }
    }
}

TEST(PageSetup, AMediaWithoutPrintModesFailsThePage) {
    RecordingStream stream;
    CPenMap penMap;
    CZemviJobWriter writer(OrvelProfile(), 5, 1);
    writer.StartJob(&stream, 7, &penMap, 1, 0, nullptr, nullptr, 0, nullptr);
    RasterFormat format;
    PlaneTable table{};
    table[0] = {1, 1200, 1200, 0, 0};
    format.Set(1, table, 0);
    PageInfo page{};
    page.horizontalResolution = page.verticalResolution = 1200;
    page.pageWidth = page.pageHeight = 2400;
    try {
        // Media codes run to 31: 40 is no key of any print mode.
        writer.StartPage(40, &page, 0, format);
        ADD_FAILURE() << "the page started";
    } catch (const CZeltException& e) {
        EXPECT_EQ(e.GetErrorCode(), 13u);
    }
}

// Media 0 at quality code -2 alternates its starting direction from the
// third page on; other pages start at 1.
TEST(PageSetup, AlternatingMediaDirectionsOverPages) {
    Job job;
    std::vector<int> starts;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(job.StartPage(0, -2), 0u);
        starts.push_back(job.writer.SwathManager().Page()->startDirection);
        EXPECT_TRUE(job.writer.SwathManager().Page()->alternatingMedia);
        job.writer.EndPage();  // a page without rows leaves its direction
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 1, 0, 1}));
    ASSERT_EQ(job.StartPage(1, -2), 0u);
    EXPECT_EQ(job.writer.SwathManager().Page()->startDirection, 1);
    EXPECT_FALSE(job.writer.SwathManager().Page()->alternatingMedia);
    job.writer.EndPage();
}

TEST(PageSetup, OneDirectionForWideMedia3And5AtQuality1) {
    struct Case {
        int media;
        int quality;
        std::int32_t width;
        bool oneDirection;
    };
    const Case cases[] = {{3, 1, 28801, true}, {3, 1, 28800, false}, {5, 1, 28801, true},
                          {4, 1, 28801, false}, {3, 0, 28801, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "media " << c.media << " quality " << c.quality << " width " << c.width);
        Job job;
        ASSERT_EQ(job.StartPage(c.media, c.quality, c.width), 0u);
        EXPECT_EQ(job.writer.SwathManager().Page()->oneDirection, c.oneDirection);
        job.writer.EndPage();
    }
}

TEST(PageSetup, TheLoadPageCarriesTheModesMediaRecord) {
    Job job;
    ASSERT_EQ(job.StartPage(0, 0), 0u);
    const PageRecord& record = job.writer.SwathManager().GetPageRecord();
    MediaSpeedRecord defaults;  // the mode has no media record of its own
    EXPECT_EQ(record.mediaSpeed53, defaults.U8(53));
    EXPECT_EQ(record.ejectValue, defaults.U8(54));
    EXPECT_EQ(record.mediaSpeed58, defaults.U32(58));
    EXPECT_EQ(record.mediaSpeed62, defaults.U32(62));
    job.writer.EndPage();
}

TEST(PrintData, DerivedParameters) {
    struct Case {
        const char* name;
        std::function<void(QuoBlock&)> set;
        bool duplex;
        std::uint8_t depletion;
        std::uint8_t slope;
    };
    const Case cases[] = {
        {"duplex sides 30 and 41", [](QuoBlock& q) { q.Set8(27, 30); q.Set8(28, 41); }, true, 35, 100},
        {"simplex depletion", [](QuoBlock& q) { q.Set8(26, 12); q.Set8(27, 30); }, false, 12, 100},
        {"colour masks 2, 0, 1 pick the third slope",
         [](QuoBlock& q) {
             q.Set8(29, 11); q.Set8(30, 22); q.Set8(31, 33);
             q.Set32(32, 2); q.Set32(36, 0); q.Set32(40, 1);
         },
         false, 0, 33},
        {"no mask with bit 0 gives 100",
         [](QuoBlock& q) {
             q.Set32(32, 2); q.Set32(36, 4); q.Set32(40, 6);
         },
         false, 0, 100},
        {"the first slope wins", [](QuoBlock& q) { q.Set8(29, 11); q.Set32(32, 1); q.Set32(40, 1); }, false, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuoBlock quo;
        for (std::size_t i = 26; i < 44; ++i) quo.Set8(i, 0);
        c.set(quo);
        MediaSpeedRecord media;
        media.Set8(67, 1);
        const DerivedPrintParams d = DerivePrintParams(quo, media, c.duplex);
        EXPECT_EQ(d.kDepletionPercent, c.depletion);
        EXPECT_EQ(d.dropVolumeSlope, c.slope);
        EXPECT_EQ(d.mediaFlag, 1);
        EXPECT_EQ(d.blackIdFillPercent, 100);
    }
}

}  // namespace
