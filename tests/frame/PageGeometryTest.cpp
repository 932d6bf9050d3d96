/*
 * Checks how a render module turns host properties and raster groups into page size, resolution,
 * edges, extents and format codes, and which inputs make the page fail. A page is set up in one of
 * two ways: by the first RenderBand, from the raster groups, or by EndPage when no band came, from
 * the empty-page properties. StartPage itself still succeeds with bad values, so the tests expect
 * the error at the later call. The test of unusable values goes through LiveModule and parses the
 * bytes written; the others use a RecordedModule, whose log lists the calls the job writer
 * received.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "frame/LiveModule.h"
#include "kestrin/KestrinProfile.h"

class PageGeometry : public QuietPlatform {};

namespace {

// Starts the page with one band of the given groups.
void StartWithBand(RecordedModule& m) {
    m.StartJobAndPage();
    // The band is needed because the job writer gets its StartPage call here and not from the
    // module's StartPage. The argument false says that more bands may follow.
    m.module->RenderBand(false);
}

}  // namespace

TEST_F(PageGeometry, LetterDefaultsAt600Dpi) {
    RecordedModule m;
    // Group 1 is the black group and group 0 the colour group; one present group is enough to set
    // up a page.
    m.source.groups[1] = FakeGroup{.present = true};
    StartWithBand(m);
    const PageInfo* page = m.module->GetPageInfo();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind, 101u);
    // 8.5 by 11 inches at 600 dpi: 8.5 * 600 = 5100 and 11 * 600 = 6600.
    EXPECT_EQ(page->pageWidth, 5100);
    EXPECT_EQ(page->pageHeight, 6600);
    EXPECT_EQ(page->edgeFlag, 0);
    EXPECT_EQ(m.log->calls.at(1), "StartPage 0 0");  // media 0, quality 1 -> code 0
}

TEST_F(PageGeometry, ExtentsCountOnlyWithTheEdgeFlag) {
    for (bool edge : {false, true}) {
        SCOPED_TRACE(edge);
        RecordedModule m;
        // The horizontal resolution differs from the vertical 600 so that an extent scaled by the
        // wrong axis gives a wrong number.
        m.source.groups[1] = FakeGroup{.present = true, .horizontalResolution = 300};
        if (edge) m.properties.bools[HostProperty::EdgeFlag] = true;
        // Extents are in inches and scale with their own axis: 0.5 * 300 = 150 and 0.25 * 300 = 75
        // across, 0.125 * 600 = 75 and 1.0 * 600 = 600 down. The fractions are exact in binary, so
        // no rounding enters the results.
        m.properties.floats[HostProperty::HorizontalExtent20] = 0.5f;
        m.properties.floats[HostProperty::HorizontalExtent21] = 0.25f;
        m.properties.floats[HostProperty::VerticalExtent22] = 0.125f;
        m.properties.floats[HostProperty::VerticalExtent23] = 1.0f;
        StartWithBand(m);
        const PageInfo* page = m.module->GetPageInfo();
        EXPECT_EQ(page->edgeFlag, edge ? 1 : 0);
        EXPECT_EQ(page->horizontalExtent20, edge ? 150 : 0);
        EXPECT_EQ(page->horizontalExtent21, edge ? 75 : 0);
        EXPECT_EQ(page->verticalExtent22, edge ? 75 : 0);
        EXPECT_EQ(page->verticalExtent23, edge ? 600 : 0);
        // Holds in both passes: a top extent, even with the flag set, leaves no rows to skip.
        EXPECT_EQ(m.module->GetTopRowsToSkip(), 0);
    }
}

TEST_F(PageGeometry, TwoGroupsTakeTheSmallerResolutions) {
    RecordedModule m;
    m.source.groups[0] = FakeGroup{.present = true, .planes = 3};
    // Only the horizontal resolutions differ, 600 against 1200, so the page must take 600 from
    // group 0 even though group 1 is the finer one.
    m.source.groups[1] = FakeGroup{.present = true, .horizontalResolution = 1200};
    StartWithBand(m);
    EXPECT_EQ(m.module->GetPageInfo()->horizontalResolution, 600);
    EXPECT_EQ(m.module->GetPageInfo()->verticalResolution, 600);
    EXPECT_EQ(m.module->GetPlaneGroup(1).rowsPerPageRow, 1);
}

TEST_F(PageGeometry, EmptyPageEdgesInPageDots) {
    RecordedModule m;
    m.properties = FakeProperties::EmptyPage();
    m.StartJobAndPage();
    // With no band before it, EndPage does the whole set-up itself and then ends the page, which
    // is why the log below holds both calls but no AddRasters.
    EXPECT_EQ(m.module->EndPage(), 0);
    const PageInfo* page = m.module->GetPageInfo();
    EXPECT_EQ(page->leftEdge, 150);   // 75 device dots at 300 dpi, 600 dpi raster
    EXPECT_EQ(page->topEdge, 60);
    EXPECT_EQ(page->rightEdge, 120);
    EXPECT_EQ(page->bottomEdge, 180);
    EXPECT_EQ(page->pageWidth, 5100);
    EXPECT_EQ(page->pageHeight, 6600);
    // Rows round up to whole bytes: 5100 dots are 637.5 bytes, and (5100 + 7) / 8 gives 638.
    EXPECT_EQ(m.module->GetPlaneGroup(1).rowBytes, (5100 + 7) / 8);
    EXPECT_EQ(m.module->GetPlaneGroup(1).linesPerRow, 1);
    EXPECT_EQ(m.log->calls, (std::vector<std::string>{"StartJob", "StartPage 0 0", "EndPage"}));
}

TEST_F(PageGeometry, QualityCodes) {
    // Pairs of host quality and job writer code. Qualities 3 and 4 share code 2, and the values
    // outside 0 to 5 fall back to 0, the code of quality 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 0}, {2, -2}, {3, 2}, {4, 2}, {5, -1}, {6, 0}, {-1, 0}};
    for (auto [quality, code] : cases) {
        RecordedModule m;
        m.properties.enums[HostProperty::PrintQuality] = quality;
        m.source.groups[1] = FakeGroup{.present = true};
        StartWithBand(m);
        EXPECT_EQ(m.module->GetQualityCode(), code) << quality;
    }
}

// One layout value with the groups present and the format code expected from each of two profiles.
// An expected code of -1 leaves that profile out of the case.
struct FormatCase {
    int layout;
    bool group0;
    bool sixPlanes;
    int orvel, kestrin;
};

// The code depends on more than the layout: layout 2 gives 4 with a colour group, but without one
// 0 on the first profile and 1 on the second. Layout 4 gives that same 0 or 1 although the colour
// group is present.
TEST_F(PageGeometry, RasterFormatCodes) {
    const FormatCase cases[] = {
        {1, true, false, 3, 3},  {2, true, false, 4, 4},  {2, false, false, 0, 1}, {3, true, false, 7, 7},
        {5, false, false, 7, 7}, {6, true, false, 7, 7},  {4, true, false, 0, 1},  {9, true, false, 4, 4},
        {2, true, true, 10, -1},
    };
    for (const FormatCase& c : cases) {
        for (const ModuleProfile* profile : {&OrvelProfile(), &KestrinProfile()}) {
            // Compares addresses, which works because the accessor returns a reference to the same
            // object on each call.
            const int expected = profile == &OrvelProfile() ? c.orvel : c.kestrin;
            if (expected < 0) continue;
            SCOPED_TRACE(std::string(profile->moduleName) + " layout " + std::to_string(c.layout));
            RecordedModule m(*profile);
            m.properties.enums[HostProperty::PlaneLayout] = c.layout;
            m.source.groups[1] = FakeGroup{.present = true};
            if (c.group0) m.source.groups[0] = FakeGroup{.present = true, .planes = c.sixPlanes ? 6 : 3};
            // Six colour planes need both selectors as well as the plane count; a profile limited
            // to seven planes fails such a page with 13, as SevenPlaneModules shows.
            if (c.sixPlanes) {
                m.settings.firstSelector = 31;
                m.settings.secondSelector = 3;
            }
            StartWithBand(m);
            EXPECT_EQ(m.module->GetRasterFormat().Code(), expected);
        }
    }
}

// Property ids to take out of a complete set, and the exception code that must follow. With two
// ids removed whose codes differ, the code tells which one was read first: without 1964 (87) and
// 1985 (13) the result is 13, so 1985 comes first.
struct MissingCase {
    const char* name;
    bool emptyPage;
    std::vector<std::uint32_t> removed;
    long code;
};

// The first missing property in reading order decides the code, and the
// failed page start sends nothing.
TEST_F(PageGeometry, RequiredProperties) {
    const std::vector<MissingCase> cases = {
        {"band page media", false, {2003}, 13},
        {"band page quality", false, {103}, 13},
        {"empty page media", true, {2003}, 13},
        {"empty page quality", true, {103}, 13},
        {"empty page top edge", true, {1966}, 87},
        {"empty page bottom edge", true, {1968}, 87},
        {"empty page left edge", true, {1965}, 87},
        {"empty page right edge", true, {1967}, 87},
        {"empty page device x", true, {1920}, 87},
        {"empty page device y", true, {1921}, 87},
        {"empty page levels", true, {1989}, 13},
        {"empty page raster x", true, {1985}, 13},
        {"empty page raster y", true, {1986}, 13},
        {"empty page width", true, {1963}, 87},
        {"empty page height", true, {1964}, 87},
        {"raster resolution is read before the page size", true, {1964, 1985}, 13},
        {"device resolution is read before the levels", true, {1989, 1921}, 87},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedModule m;
        m.properties = c.emptyPage ? FakeProperties::EmptyPage() : FakeProperties::Basic();
        for (std::uint32_t id : c.removed) m.properties.Remove(id);
        m.source.groups[1] = FakeGroup{.present = true};
        // Stays outside ThrownCode: a missing property must not show before the first band or
        // EndPage.
        m.StartJobAndPage();
        long code = ThrownCode([&] {
            if (c.emptyPage) {
                m.module->EndPage();
            } else {
                m.module->RenderBand(false);
            }
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(m.log->calls, std::vector<std::string>{"StartJob"});
    }
}

TEST_F(PageGeometry, TwoGroupEmptyPageNeedsTheColourPlanes) {
    for (std::uint32_t id : {1987u, 1988u, 1983u, 1984u}) {
        RecordedModule m;
        m.properties = FakeProperties::EmptyPage();
        // Layout 3 makes the empty page one of two groups, which brings in four more required
        // properties. All four are set before one is removed, so the failure can come from that
        // one alone.
        m.properties.enums[HostProperty::PlaneLayout] = 3;
        m.properties.ints[1987] = 3;
        m.properties.ints[1988] = 4;
        m.properties.ints[1983] = 600;
        m.properties.ints[1984] = 600;
        m.properties.Remove(id);
        m.StartJobAndPage();
        EXPECT_EQ(ThrownCode([&] { m.module->EndPage(); }), 13) << id;
    }
}

// A change that spoils otherwise usable input in one respect, applied to the properties, the
// raster source or both.
struct BadHostCase {
    const char* name;
    std::function<void(FakeProperties&, FakeRasterSource&)> spoil;
    bool emptyPage = false;  // the page starts at EndPage, from the empty-page properties
};

// Values the page arithmetic cannot take fail the page as invalid data, and
// the real job writer sends nothing of the page.
TEST_F(PageGeometry, UnusableHostValues) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The size cases overflow at different steps. A width of 4e6 inches at 600 dpi is already
    // 2.4e9 dots, past 2147483647. A width of 1e6 inches is 6e8 dots, which fits, but 2.4e9 units
    // of 1/2400 inch, which does not.
    const std::vector<BadHostCase> cases = {
        {"zero resolution", [](FakeProperties&, FakeRasterSource& s) { s.groups[1].verticalResolution = 0; }},
        {"resolution beyond 2400",
         [](FakeProperties&, FakeRasterSource& s) { s.groups[1].horizontalResolution = 4800; }},
        {"paper width not a number",
         [](FakeProperties& p, FakeRasterSource&) { p.floats[10] = std::numeric_limits<float>::quiet_NaN(); }},
        {"negative paper height", [](FakeProperties& p, FakeRasterSource&) { p.floats[11] = -1.0f; }},
        {"paper width beyond 32 bits of dots", [](FakeProperties& p, FakeRasterSource&) { p.floats[10] = 4e6f; }},
        {"paper width beyond 32 bits of 1/2400 inch",
         [](FakeProperties& p, FakeRasterSource&) { p.floats[10] = 1e6f; }},
        {"paper height beyond 32 bits of 1/2400 inch",
         [](FakeProperties& p, FakeRasterSource& s) {
             // At 300 dpi the height is 3e8 dots, well within 32 bits, so the conversion to 1/2400
             // inch, 2.4e9, is what must be caught.
             s.groups[1].verticalResolution = 300;
             p.floats[11] = 1e6f;
         }},
        {"extent beyond 16 bits",
         [](FakeProperties& p, FakeRasterSource&) {
             // The flag has to be set too, because extents count as 0 without it. 200 inches at
             // 600 dpi are 120000 dots, more than 65535.
             p.bools[100] = true;
             p.floats[20] = 200.0f;
         }},
        {"black group of two planes", [](FakeProperties&, FakeRasterSource& s) { s.groups[1].planes = 2; }},
        {"no lines per row", [](FakeProperties&, FakeRasterSource& s) { s.groups[1].linesPerRow = 0; }},
        {"lines per row beyond 16 bits",
         [](FakeProperties&, FakeRasterSource& s) { s.groups[1].linesPerRow = 0x10000; }},
        {"colour group of seven planes",
         [](FakeProperties&, FakeRasterSource& s) { s.groups[0] = FakeGroup{.present = true, .planes = 7}; }},
        {"colour rows wider than the band lines of the black group's width",
         [](FakeProperties&, FakeRasterSource& s) {
             s.groups[0] = FakeGroup{.present = true, .planes = 3, .rowBytes = 64};
         }},
        {"empty page wider than 32 bits of 1/2400 inch",
         [](FakeProperties& p, FakeRasterSource&) { p.ints[1963] = 600000000; }, true},
        {"empty page row of more than 2^31 dots",
         [=](FakeProperties& p, FakeRasterSource&) {
             // Equal device and raster resolutions of 2400 keep the width unscaled, so it still
             // fits at 2147483644. Adding 7 to round the row up to bytes gives 2147483651, past
             // the 32-bit limit.
             p.ints[1920] = p.ints[1985] = 2400;
             p.ints[1963] = kMax - 3;
         },
         true},
        {"empty page whose extents take the row past 2^31 dots",
         [=](FakeProperties& p, FakeRasterSource&) {
             // The width alone, 2147473647, leaves room for the byte rounding. The two extents add
             // 10 * 2400 = 24000 dots each, and the sum of 2147521647 no longer fits.
             p.ints[1920] = p.ints[1985] = 2400;
             p.ints[1963] = kMax - 10000;
             p.bools[100] = true;
             p.floats[20] = p.floats[21] = 10.0f;
         },
         true},
    };
    for (const ModuleProfile* profile : {&OrvelProfile(), &KestrinProfile(), &DalmorProfile()}) {
        for (const BadHostCase& c : cases) {
            SCOPED_TRACE(std::string(profile->moduleName) + ": " + c.name);
            LiveModule m(*profile);
            // Must come before spoil: the assignment replaces the whole property set and would
            // wipe out the bad value.
            if (c.emptyPage) m.properties = FakeProperties::EmptyPage();
            c.spoil(m.properties, m.source);
            ASSERT_EQ(m.module.StartJob(), 0);
            ASSERT_EQ(m.module.StartPage(), 0);
            EXPECT_EQ(ThrownCode([&] {
                          if (c.emptyPage) m.module.EndPage();
                          else m.module.RenderBand(false);
                      }),
                      13);
            // A failed page leaves the job usable, so it must still end normally.
            EXPECT_EQ(m.module.EndJob(), 0);
            const std::vector<std::string> kinds = Kinds(Parse(m.stream.Bytes()));
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "load page"), 0);
            // The size is unsigned, so the subtraction below would wrap around on a shorter list.
            ASSERT_GE(kinds.size(), 3u);
            // With the date third from the end, just two packets follow it, and none of the failed
            // page's lies between.
            EXPECT_EQ(kinds[kinds.size() - 3], "date");
        }
    }
}

// The seven-plane modules number planes 0 to 6 only.
TEST_F(PageGeometry, SevenPlaneModules) {
    RecordedModule m(KestrinProfile());
    m.source.groups[0] = FakeGroup{.present = true, .planes = 5};
    m.source.groups[1] = FakeGroup{.present = true};
    StartWithBand(m);
    EXPECT_EQ(m.log->format.Slots(), 7);
    // Five colour planes and one black make six planes in use, while the format and the pen map
    // keep all seven places.
    EXPECT_EQ(m.log->format.CountPlanes(), 6);
    EXPECT_EQ(m.module->GetPenMap().Entries(), 7);

    // The six-plane numbering needs ids beyond them: the page cannot be set up.
    RecordedModule six(KestrinProfile());
    six.settings.firstSelector = 31;
    six.settings.secondSelector = 3;
    six.source.groups[0] = FakeGroup{.present = true, .planes = 6};
    six.StartJobAndPage();
    // This failure is why RasterFormatCodes leaves the second profile out of its six-plane case.
    EXPECT_EQ(ThrownCode([&] { six.module->RenderBand(false); }), 13);
}
