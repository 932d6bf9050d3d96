/*
 * These tests check how a print mode configuration turns five job inputs into a 16-bit key, finds
 * that key in a database, and reads the printhead features stored there. Fixtures build the
 * database bytes, a DatFileSet is laid over them, and a CPrintModeConfig works on that set. A
 * lookup leaves its result in the set's cursor, which is shared state: HasPrintMode, ChosenNameId
 * and any CMediaSpeedDescriptor over the same set are checked against the latest lookup. Expected
 * keys come from separate arithmetic here, so an error in the module tables can't hide itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>

#include "database/DbFixtures.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"

namespace {

using dbwrite::Module;
using fixtures::Bytes;

// The fields stand in the argument order of MakeNameId and FindDatResource. They are signed so
// that cases can pass -1.
struct Inputs {
    int variant, media, quality, jobKind, penSet;
};

// Keys as the system overview writes them, independent of the module tables.
std::uint32_t OverviewKey(Module module, const Inputs& in) {
    switch (module) {
        case Module::Orvel:
            // Each factor is the product of the ranges before it: 10 media, 6 qualities, 5 job
            // kinds. The shift leaves room for 32 variants, and the variant must be added, not
            // or-ed, because bit 0 is already set. {1, 0, 2, 0, 0} gives 20 << 5 | 1 = 641, plus 1
            // = 642; variant 31 on media 0 gives 32, just below media 1 at 33.
            return static_cast<std::uint32_t>(((in.media + 10 * in.quality + 60 * in.jobKind + 300 * in.penSet) << 5 | 1) + in.variant);
        case Module::Kestrin:
            // Here the variant is the fastest digit: 8 variants, 9 media, 5 qualities and 5 job
            // kinds give the factors 8, 72, 360 and 1800. The largest inputs {7, 8, 4, 4, 3} give
            // 7 + 64 + 288 + 1440 + 5400 + 1 = 7200.
            return static_cast<std::uint32_t>(in.variant + 8 * in.media + 72 * in.quality + 360 * in.jobKind + 1800 * in.penSet + 1);
        case Module::Dalmor: break;
    }
    // Dalmor leaves the switch and is handled here, and the pen set is not read. With 4 variants,
    // 7 media and 5 qualities, {3, 6, 4, 4} gives 3 + 24 + 112 + 560 + 1 = 700.
    return static_cast<std::uint32_t>(in.variant + 4 * in.media + 28 * in.quality + 140 * in.jobKind + 1);
}

// Bundles a database with the set and configuration built on it. Members are initialised in
// declaration order, and each uses the one before it, so db, set and config must stay in this
// order.
struct ConfigOver {
    dbwrite::BuiltDatabase db;
    DatFileSet set;
    CPrintModeConfig config;
    // An empty mode list is fine for tests that only compute keys or read features: the built
    // database still carries usable features when no heads are given.
    ConfigOver(Module module, const std::vector<fixtures::ModeDesc>& modes,
               const std::optional<fixtures::FeaturesDesc>& heads = std::nullopt)
        : db(fixtures::Build(module, modes, heads)), set(fixtures::SetOver(module, db.bytes)), config("sorvalen.cfg", &set) {}
    // Reads the NameID from the entry the last lookup stopped at. It returns 0 when there is no
    // cursor or nothing was found, which can't be mistaken for a hit because valid keys start at
    // 1.
    std::uint32_t ChosenNameId() const {
        return set.CurrentCursor() && set.CurrentCursor()->Found() ? fixtures::NameIdOf(set.CurrentCursor()->entry) : 0;
    }
};

TEST(NameId, KeysAndRangeChecksPerModule) {
    struct Case {
        Module module;
        Inputs in;
        std::uint16_t key;
        bool inRange;
    };
    // The check looks at the whole key, not at each input: Dalmor job kind 9 lies past the usual
    // 0..4, yet 2 + 9 * 140 + 1 = 1263 passes. It also has to see the key before it is cut to 16
    // bits, or media 2048 would pass as key 1. The key is still returned when the check fires, as
    // with 48000.
    const Case cases[] = {
        {Module::Orvel, {0, 0, 0, 0, 0}, 1, true},
        {Module::Orvel, {1, 0, 2, 0, 0}, 642, true},
        {Module::Orvel, {31, 0, 0, 0, 0}, 32, true},
        {Module::Orvel, {0, 1, 0, 0, 0}, 33, true},
        {Module::Orvel, {31, 9, 5, 4, 3}, 38400, true},   // the largest key of the ranges
        {Module::Orvel, {31, 9, 5, 4, 4}, 48000, false},  // past 46655
        {Module::Orvel, {0, 2048, 0, 0, 0}, 1, false},    // 65537 cut to 16 bits
        {Module::Orvel, {-1, 0, 0, 0, 0}, 0, false},
        {Module::Kestrin, {0, 0, 0, 0, 0}, 1, true},
        {Module::Kestrin, {7, 8, 4, 4, 3}, 7200, true},
        {Module::Kestrin, {0, 0, 0, 0, 26}, 46801, false},
        {Module::Dalmor, {0, 0, 0, 0, 0}, 1, true},
        {Module::Dalmor, {3, 6, 4, 4, 0}, 700, true},
        {Module::Dalmor, {2, 0, 0, 9, 0}, 1263, true},
        {Module::Dalmor, {0, 0, 0, 10, 0}, 1401, false},  // past 1295
        {Module::Dalmor, {3, 6, 4, 4, 3}, 700, true},     // no pen set in this module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dbwrite::ModuleName(c.module) << " " << c.in.variant << "," << c.in.media << ","
                                        << c.in.quality << "," << c.in.jobKind << "," << c.in.penSet);
        ConfigOver f(c.module, {});
        // Created after the configuration, so what it holds concerns the MakeNameId call and not
        // the loading of the database.
        AssertRecorder checks;
        EXPECT_EQ(f.config.MakeNameId(c.in.variant, c.in.media, c.in.quality, c.in.jobKind, c.in.penSet), c.key);
        EXPECT_EQ(checks.Fired("NameID out of range"), !c.inRange);
    }
}

// Walks the full input range of each module and compares every key with OverviewKey. The field
// most holds the highest value of each input, inclusive, and keys is the product of the range
// sizes, for Orvel 32 * 10 * 6 * 5 * 4 = 38400.
TEST(NameId, EveryInputCombinationHasItsOwnKey) {
    struct Ranges {
        Module module;
        Inputs most;
        std::uint32_t keys;
    };
    for (const Ranges& r : {Ranges{Module::Orvel, {31, 9, 5, 4, 3}, 38400}, Ranges{Module::Kestrin, {7, 8, 4, 4, 3}, 7200},
                            Ranges{Module::Dalmor, {3, 6, 4, 4, 0}, 700}}) {
        ConfigOver f(r.module, {});
        AssertRecorder checks;
        std::set<std::uint16_t> seen;
        for (int v = 0; v <= r.most.variant; ++v)
            for (int m = 0; m <= r.most.media; ++m)
                for (int q = 0; q <= r.most.quality; ++q)
                    for (int j = 0; j <= r.most.jobKind; ++j)
                        for (int p = 0; p <= r.most.penSet; ++p) {
                            const std::uint16_t key = f.config.MakeNameId(v, m, q, j, p);
                            // An assertion, not an expectation, so that a wrong formula ends the
                            // test at the first bad key instead of reporting thousands.
                            ASSERT_EQ(key, OverviewKey(r.module, {v, m, q, j, p}));
                            seen.insert(key);
                        }
        // As many distinct keys as combinations means no two share one. With the lowest at 1 and
        // the highest equal to the count, the keys also fill the range without a gap.
        EXPECT_EQ(seen.size(), r.keys);
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), r.keys);
        EXPECT_TRUE(checks.Messages().empty());
    }
}

// The fallback chain: with (a, d, e) all non-zero every try is wanted; a
// database holding try k and every later key must answer try k.
TEST(FindDatResource, FallbackChainTriesInOrder) {
    const int a = 2, b = 3, c = 1, d = 4, e = 1;
    // Job kind is given up first, then variant, then both. The same four steps follow with pen set
    // 0, so a matching pen set outranks a matching variant or job kind.
    const Inputs tries[] = {{a, b, c, d, e}, {a, b, c, 0, e}, {0, b, c, d, e}, {0, b, c, 0, e},
                            {a, b, c, d, 0}, {a, b, c, 0, 0}, {0, b, c, d, 0}, {0, b, c, 0, 0}};
    for (Module module : {Module::Orvel, Module::Kestrin}) {
        for (std::size_t k = 0; k < std::size(tries); ++k) {
            SCOPED_TRACE(testing::Message() << dbwrite::ModuleName(module) << " try " << k + 1);
            std::vector<fixtures::ModeDesc> modes;
            // The index is lowered right after the comparison, so the body sees 7 down to k. The
            // comparison comes first, which lets the unsigned index end correctly at k = 0.
            // Storing the best try last makes a search that simply takes the first stored mode
            // fail.
            for (std::size_t later = std::size(tries); later-- > k;) {  // stored last-first
                // The second value numbers the mode by its place in the chain, counted from 1.
                modes.push_back({OverviewKey(module, tries[later]), static_cast<std::uint8_t>(later + 1)});
            }
            ConfigOver f(module, modes);
            AssertRecorder checks;
            EXPECT_EQ(f.config.FindDatResource(a, b, c, d, e), 1);
            EXPECT_EQ(f.ChosenNameId(), OverviewKey(module, tries[k]));
            EXPECT_TRUE(f.config.HasPrintMode());
            EXPECT_TRUE(checks.Messages().empty());
        }
    }
}

// With some of variant, job kind and pen set 0, the tries that would repeat a
// key are skipped, and every other try keeps its place: for each zero pattern
// the distinct keys of the chain, in order, are tried one after the other.
TEST(FindDatResource, FallbackChainForEveryZeroPattern) {
    const int b = 3, c = 1;
    for (Module module : {Module::Orvel, Module::Kestrin}) {
        // The three bits of pattern switch variant, job kind and pen set between 0 and a non-zero
        // value.
        for (int pattern = 0; pattern < 8; ++pattern) {
            const int a = pattern & 1 ? 2 : 0, d = pattern & 2 ? 4 : 0, e = pattern & 4 ? 1 : 0;
            const Inputs tries[] = {{a, b, c, d, e}, {a, b, c, 0, e}, {0, b, c, d, e}, {0, b, c, 0, e},
                                    {a, b, c, d, 0}, {a, b, c, 0, 0}, {0, b, c, d, 0}, {0, b, c, 0, 0}};
            std::vector<std::uint32_t> keys;
            for (const Inputs& t : tries) {
                const std::uint32_t key = OverviewKey(module, t);
                // Keeps the first occurrence of each key, so the list stays in chain order.
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
            }
            // Each non-zero input doubles the number of distinct keys. Pattern 5 has a variant and
            // a pen set but job kind 0, so the eight tries shrink to 4 keys.
            ASSERT_EQ(keys.size(), std::size_t{1} << std::popcount(static_cast<unsigned>(pattern)));
            for (std::size_t k = 0; k < keys.size(); ++k) {
                SCOPED_TRACE(testing::Message() << dbwrite::ModuleName(module) << " a,d,e = " << a << "," << d << "," << e
                                                << " distinct try " << k + 1);
                std::vector<fixtures::ModeDesc> modes;
                for (std::size_t later = keys.size(); later-- > k;) modes.push_back({keys[later], static_cast<std::uint8_t>(later + 1)});
                ConfigOver f(module, modes);
                EXPECT_EQ(f.config.FindDatResource(a, b, c, d, e), 1);
                EXPECT_EQ(f.ChosenNameId(), keys[k]);
            }
        }
    }
}

TEST(FindDatResource, MediaAndQualityNeverFallBack) {
    // Only other media and qualities exist: nothing is found and the job's
    // cursor holds no entry.
    const Module module = Module::Orvel;
    // One mode has the quality asked for below and the other the media, so a fallback that
    // loosened either input would find something.
    ConfigOver f(module, {{OverviewKey(module, {0, 1, 2, 0, 0}), 1}, {OverviewKey(module, {0, 2, 1, 0, 0}), 2}});
    // A successful lookup first puts an entry in the cursor. The failing one below must clear it,
    // or the job would go on with the earlier mode.
    ASSERT_EQ(f.config.FindDatResource(0, 1, 2, 0, 0), 1);
    AssertRecorder checks;
    EXPECT_EQ(f.config.FindDatResource(1, 2, 2, 3, 2), 0);
    EXPECT_TRUE(checks.Fired("Can't find dat file"));
    EXPECT_FALSE(f.config.HasPrintMode());
    // The descriptor works on the same set, so it must see the failed lookup too.
    CMediaSpeedDescriptor speed("", &f.set);
    EXPECT_FALSE(speed.HasMediaSpeedRecord());
}

TEST(FindDatResource, InputsOutsideTheVocabularyFindNothing) {
    // Media 2048 makes the key of plain paper, marvelous quality; it must not
    // print that mode.
    const Module module = Module::Orvel;
    ConfigOver f(module, {{1, 1}, {OverviewKey(module, {0, 0, 2, 0, 0}), 2}});
    // Each row has one input outside its range. Several would reach a stored mode if the inputs
    // were not checked before the chain starts: job kind 5 falls back to job kind 0, key 641, and
    // variant 32 falls back to variant 0, key 1. Others alias a valid key, as media -1 with
    // quality 2 gives 19 << 5 | 1 = 609, the key of media 9, quality 1.
    for (const Inputs in : {Inputs{0, 2048, 0, 0, 0}, Inputs{32, 0, 0, 0, 0}, Inputs{0, 0, 6, 0, 0},
                            Inputs{0, 0, 2, 5, 0}, Inputs{0, 0, 2, 0, 4}, Inputs{0, -1, 2, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << in.variant << "," << in.media << "," << in.quality << "," << in.jobKind << "," << in.penSet);
        // Repeated for every row so that HasPrintMode is true before the bad lookup and its false
        // result comes from that lookup.
        ASSERT_EQ(f.config.FindDatResource(0, 0, 2, 0, 0), 1);
        EXPECT_EQ(f.config.FindDatResource(in.variant, in.media, in.quality, in.jobKind, in.penSet), 0);
        EXPECT_FALSE(f.config.HasPrintMode());
    }
}

TEST(FindDatResource, DalmorTriesOnceWithoutPenSet) {
    const Module module = Module::Dalmor;
    // The stored keys are 0 + 8 + 28 + 1 = 37 and 38. Variant 2 asks for 39 and job kind 3 for
    // 457, and neither may end up at 37.
    ConfigOver f(module, {{OverviewKey(module, {0, 2, 1, 0, 0}), 1}, {OverviewKey(module, {1, 2, 1, 0, 0}), 2}});
    EXPECT_EQ(f.config.FindDatResource(1, 2, 1, 0, 3), 1);  // the pen set plays no part
    EXPECT_EQ(f.ChosenNameId(), OverviewKey(module, {1, 2, 1, 0, 0}));
    EXPECT_EQ(f.config.FindDatResource(2, 2, 1, 0), 0);  // no fallback to variant 0
    EXPECT_EQ(f.config.FindDatResource(0, 2, 1, 3), 0);  // nor to job kind 0
}

TEST(FindDatResource, ProbedPenSetAndItsFallback) {
    // Orvel heads: planes 0..2 have pens, 3..5 none.  Row 1 wants plane 2
    // absent (no), row 2 plane 3 absent (yes), row 3 all present (no).
    const Module module = Module::Orvel;
    const std::uint32_t set2 = OverviewKey(module, {0, 0, 2, 0, 2});
    const std::uint32_t set0 = OverviewKey(module, {0, 0, 2, 0, 0});
    {
        ConfigOver f(module, {{set0, 1}, {set2, 2}});
        std::array<std::uint16_t, 6> installed{};
        // Marks a plane as installed when the features list at least one pen for it, which gives
        // 1, 1, 1, 0, 0, 0 for these heads.
        for (int p = 0; p < 6; ++p) installed[static_cast<std::size_t>(p)] = f.config.GetPlanePenCount(p) != 0;
        f.config.SetPlanesInstalled(installed);
        EXPECT_EQ(f.config.ProbePenSet(), 2);
        // kProbePenSet stands in for a pen set number and makes the lookup use the probed one,
        // here 2, whose mode is stored.
        EXPECT_EQ(f.config.FindDatResource(0, 0, 2, 0, CPrintModeConfig::kProbePenSet), 1);
        EXPECT_EQ(f.ChosenNameId(), set2);

        // Every plane installed: rows 1 and 2 fail, row 3 matches; pen set 3
        // has no mode, so the pen-set-0 mode is taken.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 6>{1, 1, 1, 1, 1, 1});
        EXPECT_EQ(f.config.ProbePenSet(), 3);
        EXPECT_EQ(f.config.FindDatResource(0, 0, 2, 0, CPrintModeConfig::kProbePenSet), 1);
        EXPECT_EQ(f.ChosenNameId(), set0);

        // Rows 1 and 2 both match: the higher one wins.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 6>{1, 1, 0, 0, 1, 1});
        EXPECT_EQ(f.config.ProbePenSet(), 2);

        // Only row 1 matches; then none: pen set 0.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 6>{1, 1, 0, 1, 1, 1});
        EXPECT_EQ(f.config.ProbePenSet(), 1);
        // Plane 0 is missing, so row 3 fails, while planes 2 and 3 are present, so rows 1 and 2
        // fail as well.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 6>{0, 1, 1, 1, 1, 1});
        EXPECT_EQ(f.config.ProbePenSet(), 0);
    }
    {
        // Kestrin probes four planes: row 1 wants plane 0 present, plane 3 absent.
        ConfigOver f(Module::Kestrin, {});
        // The array length follows the module's plane count: four entries here, six for Orvel.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 4>{1, 1, 1, 0});
        EXPECT_EQ(f.config.ProbePenSet(), 1);
        // Plane 3 is back, so row 1 no longer matches, and the missing plane 1 leads to pen set 2.
        f.config.SetPlanesInstalled(std::array<std::uint16_t, 4>{1, 0, 1, 1});
        EXPECT_EQ(f.config.ProbePenSet(), 2);
    }
}

// Both jobs read the same database bytes but have their own DatFileSet, and so their own cursor. A
// lookup or release in one must not disturb the other.
TEST(PrintModeConfig, TwoJobsKeepTheirOwnPrintMode) {
    const Module module = Module::Orvel;
    const dbwrite::BuiltDatabase db = fixtures::Build(module, {{33, 1}, {65, 2}});
    DatFileSet jobA = fixtures::SetOver(module, db.bytes);
    DatFileSet jobB = fixtures::SetOver(module, db.bytes);
    CPrintModeConfig a("sorvalen.cfg", &jobA), b("sorvalen.cfg", &jobB);
    ASSERT_EQ(a.FindDatResource(0, 1, 0, 0, 0), 1);  // NameID 33
    ASSERT_EQ(b.FindDatResource(0, 2, 0, 0, 0), 1);  // NameID 65
    MediaSpeedRecord ra, rb;
    ASSERT_TRUE(CMediaSpeedDescriptor("", &jobA).GetMediaSpeedRecord(ra));
    ASSERT_TRUE(CMediaSpeedDescriptor("", &jobB).GetMediaSpeedRecord(rb));
    // Byte 0 of the record is the number given to the mode when the database was built, which
    // shows whose mode each job got.
    EXPECT_EQ(ra.U8(0), 1);
    EXPECT_EQ(rb.U8(0), 2);
    jobB.FreeResourceCursor();
    EXPECT_TRUE(a.HasPrintMode());
}

// Reads known head values back through each module's layout, since the three store different sets
// of fields. A field that a layout lacks and an index that is no plane both answer 0.
TEST(PrintModeConfig, FeaturesOfTheThreeLayouts) {
    ConfigOver orvel(Module::Orvel, {});
    const CPrintModeConfig& o = orvel.config;
    ASSERT_TRUE(o.HasFeatures());
    EXPECT_EQ(o.GetNativeHorizontalResolution(), 1200);
    EXPECT_EQ(o.GetNativeVerticalResolution(), 1200);
    EXPECT_EQ(o.GetFeaturesFlags(), 1);
    EXPECT_EQ(o.GetPlaneNozzleCount(1), 720);
    EXPECT_EQ(o.GetPlaneNpi(0), 600);
    EXPECT_EQ(o.GetPlanePenPartitions(2), 2);
    EXPECT_EQ(o.GetPlaneNozzleOffset(1), 96);
    EXPECT_EQ(o.GetPlaneResolution(2), 2400);
    EXPECT_EQ(o.GetPlaneColumnCount(1), 4);
    EXPECT_EQ(o.GetPlaneLinkedPlane(0), 6);
    std::array<std::uint32_t, 6> pens{};
    // The return value is the number of pens and the ids go into the caller's array, which has
    // room for six.
    EXPECT_EQ(o.GetPlanePens(2, pens), 2);
    EXPECT_EQ(pens[1], 3u);
    EXPECT_EQ(o.GetPlanePens(4, pens), 0);
    EXPECT_EQ(o.GetPlaneOfPen(3), 2);
    // A pen that no plane lists answers with the module's plane count, so this is 6 for Orvel and
    // 4 for Kestrin. Callers must not use the result as a plane index without checking it.
    EXPECT_EQ(o.GetPlaneOfPen(17), 6);  // listed by no plane
    EXPECT_EQ(o.GetPlaneNozzleCount(6), 0);  // not a plane
    EXPECT_EQ(o.GetPlaneNozzleCount(-1), 0);

    ConfigOver kestrin(Module::Kestrin, {});
    const CPrintModeConfig& k = kestrin.config;
    ASSERT_TRUE(k.HasFeatures());
    EXPECT_EQ(k.PlaneCount(), 4);
    EXPECT_EQ(k.GetPlaneNpi(1), 1200);
    EXPECT_EQ(k.GetPlaneNozzleOffset(2), 488);
    EXPECT_EQ(k.GetPlanePens(1, pens), 2);
    EXPECT_EQ(pens[1], 6u);
    EXPECT_EQ(k.GetPlaneOfPen(7), 2);
    EXPECT_EQ(k.GetPlaneOfPen(99), 4);  // this module's "all planes"
    EXPECT_EQ(k.GetPlaneNozzleCount(0), 0);  // not in this layout
    // No SetPlanesInstalled call was made, so this is the state the configuration starts with.
    EXPECT_TRUE(k.IsPlaneInstalled(3));
    EXPECT_FALSE(k.IsPlaneInstalled(4));  // four planes in this module

    ConfigOver dalmor(Module::Dalmor, {});
    const CPrintModeConfig& d = dalmor.config;
    ASSERT_TRUE(d.HasFeatures());
    // Dalmor's values are read by black, color and photo instead of by plane index.
    EXPECT_EQ(d.GetBlackNpi(), 1200);
    EXPECT_EQ(d.GetColorNpi(), 300);
    EXPECT_EQ(d.GetPhotoNpi(), 300);
    EXPECT_EQ(d.GetBlackPenPartitions(), 2);
    EXPECT_EQ(d.GetColorPenPartitions(), 1);
    EXPECT_EQ(d.GetPhotoPenPartitions(), 1);
}

// Spoils one value at a time in otherwise good Orvel heads. A single bad value must reject the
// features as a whole, after which the getters answer 0 even for planes that were fine.
TEST(PrintModeConfig, UnusableFeaturesAreReported) {
    struct Case {
        const char* what;
        void (*spoil)(fixtures::FeaturesDesc&);
    };
    // The limits come from the tables the values feed: at most 6 pens on a plane, plane ids below
    // the plane count of 6, and pen ids 0 to 27 for the 28 dead-nozzle entries, so 28 is the first
    // one too high.
    const Case cases[] = {
        {"native resolution 0", [](fixtures::FeaturesDesc& s) { s.nativeV = 0; }},
        {"seven pens on a plane", [](fixtures::FeaturesDesc& s) { s.planes[1].pens = {1, 8, 9, 10, 11, 12, 13}; }},
        {"no nozzle pitch", [](fixtures::FeaturesDesc& s) { s.planes[0].npi = 0; }},
        {"no partitions", [](fixtures::FeaturesDesc& s) { s.planes[2].partitions = 0; }},
        {"no resolution", [](fixtures::FeaturesDesc& s) { s.planes[2].resolution = 0; }},
        {"plane id outside the planes", [](fixtures::FeaturesDesc& s) { s.planes[1].planeId = 9; }},
        {"pen id past the dead-nozzle tables", [](fixtures::FeaturesDesc& s) { s.planes[2].pens = {2, 28}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::FeaturesDesc heads = fixtures::OrvelHeads();
        c.spoil(heads);
        dbwrite::DatabaseSource source = fixtures::ModuleSource(Module::Orvel, {}, heads);
        // The builder is limited to layout checks so that the spoiled values get into the database
        // and the configuration has to reject them.
        source.checks = dbwrite::Checks::LayoutOnly;
        const Bytes bytes = dbwrite::BuildDatabase(source).bytes;
        DatFileSet set = fixtures::SetOver(Module::Orvel, bytes);
        // Must exist before the configuration, because the features are loaded, and the failure
        // reported, during its construction.
        AssertRecorder checks;
        CPrintModeConfig config("sorvalen.cfg", &set);
        EXPECT_FALSE(config.HasFeatures());
        EXPECT_TRUE(checks.Fired("Couldn't load Feature Resource"));
        EXPECT_EQ(config.GetNativeVerticalResolution(), 0);
        EXPECT_EQ(config.GetPlaneNpi(0), 0);
    }
    // A configuration with no databases at all.
    AssertRecorder checks;
    CPrintModeConfig none("sorvalen.cfg", nullptr);
    EXPECT_FALSE(none.HasFeatures());
    EXPECT_EQ(none.FindDatResource(0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(none.HasPrintMode());
}

// A plane is doubled when it is linked to itself, has address modes, is installed and is not plane
// 0. Planes 0 and 2 each miss one condition here, and plane 1 meets them all.
TEST(PrintModeConfig, DeadNozzleTablesAndDoubleAddressing) {
    fixtures::FeaturesDesc heads = fixtures::OrvelHeads();
    heads.planes[1].linkedPlane = 1;
    heads.planes[1].addressModes = 3;
    heads.planes[2].linkedPlane = 2;  // no address modes: stays
    heads.planes[0].linkedPlane = 0;  // the black plane: stays
    heads.planes[0].addressModes = 3;
    const dbwrite::BuiltDatabase db = fixtures::Build(Module::Orvel, {}, heads);
    const Bytes before = db.bytes;
    DatFileSet set = fixtures::SetOver(Module::Orvel, db.bytes);
    CPrintModeConfig config("sorvalen.cfg", &set);
    config.ApplyDumbDoubleAddressing();
    // Nozzle count, pitch and column count double together: 720 becomes 1440 and 4 columns become
    // 8.
    EXPECT_EQ(config.GetPlaneNozzleCount(1), 1440);
    EXPECT_EQ(config.GetPlaneNpi(1), 2400);
    EXPECT_EQ(config.GetPlaneColumnCount(1), 8);
    EXPECT_EQ(config.GetPlaneNozzleCount(2), 720);
    EXPECT_EQ(config.GetPlaneNozzleCount(0), 336);
    EXPECT_EQ(db.bytes, before);  // the database is not written
    // A second configuration over the same set sees the undoubled 720, so the doubling belongs to
    // one configuration object only.
    CPrintModeConfig fresh("sorvalen.cfg", &set);
    EXPECT_EQ(fresh.GetPlaneNozzleCount(1), 720);

    // Not installed: no doubling.
    fresh.SetPlanesInstalled(std::array<std::uint16_t, 6>{1, 0, 1, 0, 0, 0});
    fresh.ApplyDumbDoubleAddressing();
    EXPECT_EQ(fresh.GetPlaneNozzleCount(1), 720);

    EXPECT_EQ(config.GetNoDeadNozzleTables(), 1);
    std::array<const DeadNozzleTable*, 28> tables{};
    std::array<int, 28> marks{};
    // The test needs 28 distinct non-null pointers only to compare them later. They point at plain
    // ints, so nothing may read a table through them.
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i] = reinterpret_cast<const DeadNozzleTable*>(&marks[i]);
    config.SetDeadNozzleTables(0, tables);
    // There is one set of tables, so index 1 is out of range and this call must leave the tables
    // stored under index 0 as they are.
    config.SetDeadNozzleTables(1, {});
    std::array<const DeadNozzleTable*, 28> out{};
    config.GetDeadNozzleTables(out);
    EXPECT_EQ(out, tables);
    EXPECT_EQ(config.GetNoDeadNozzleTables(), 1);
    // Starts as a non-empty string, so the empty result proves that GetQuoName wrote to the
    // buffer.
    char name[64] = {'x'};
    config.GetQuoName(name);
    EXPECT_STREQ(name, "");
}

TEST(PrintModeConfig, ModeWordCarriesVariantAndJobKind) {
    struct Case {
        std::uint32_t mode;
        int variant, jobKind;
    };
    // The variant sits in the low byte and the job kind in the byte above it: 0x0302 is variant 2,
    // job kind 3. A job kind above 4 is read as 0, so 0x0501 keeps variant 1 but loses the 5, and
    // 0xFF1F gives variant 31 with job kind 0.
    for (const Case& c : {Case{1, 1, 0}, Case{0x0302, 2, 3}, Case{0x0400, 0, 4}, Case{0x0501, 1, 0}, Case{0xFF1F, 31, 0}}) {
        const ModeWordParts parts = SplitModeWord(c.mode);
        EXPECT_EQ(parts.variant, c.variant) << c.mode;
        EXPECT_EQ(parts.jobKind, c.jobKind) << c.mode;
    }
}

}  // namespace
