// The three-pen module's plane shinglers from Shingler records written in its
// layout: the mask each pen of a sweep gets pass by pass, redirected mask
// records, dot maps, and the records refused before anything is built.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DalmorBench.h"
#include "dalmor/DalmorShinglerFactory.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/shngset.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

namespace {

struct MaskDesc {
    std::uint32_t value = 0;
    std::uint32_t kind = 1;
    std::uint16_t planeValue = 0;
    std::uint8_t planeId = 0;
    std::uint16_t redirectTo = 99;  // 99: not redirected
};

MaskDesc Plane(std::uint8_t planeId, std::uint16_t planeValue = 0, std::uint16_t redirectTo = 99) {
    MaskDesc m;
    m.planeId = planeId;
    m.planeValue = planeValue;
    m.redirectTo = redirectTo;
    return m;
}

MaskDesc Dotmap(std::uint8_t planeId, std::uint32_t item) {
    MaskDesc m = Plane(planeId);
    m.value = item;
    return m;
}

struct ShinglerDesc {
    std::uint32_t type = 1;
    std::vector<MaskDesc> masks;
    std::uint16_t passes = 1;
    std::uint16_t planeIdsPerMask = 1;
    std::uint16_t selectorValue = 0x5E;
    std::int64_t passCountField = -1;      // -1: `passes`
    std::int64_t maskCountField = -1;      // -1: the masks given
    std::uint32_t dataOffsetShift = 0;     // added to every data offset
    bool shortBlocks = false;              // the last pass entry cut off, no mask data
};

// Mask data of mask m, pass p: 16 bytes starting with 0xD0 + 16m + p.
constexpr std::size_t kDataSize = 16;
std::uint8_t Tag(std::size_t m, std::size_t p) { return static_cast<std::uint8_t>(0xD0 + 16 * m + p); }

void AddShingler(dbwrite::SubTable& table, std::uint32_t selector, const ShinglerDesc& d) {
    const std::size_t m = d.masks.size();
    const std::size_t count = d.maskCountField >= 0 ? static_cast<std::size_t>(d.maskCountField) : m;
    dbwrite::Record& r = table.Add(selector, "shingler");
    r.U32("zero", 0).U32("selector", selector).U32("zero", 0).U32("constructor type", d.type);
    r.U16("masks", static_cast<std::int64_t>(count)).U16("plane ids per mask", d.planeIdsPerMask);
    r.U16("selector value", d.selectorValue).U16("unread", 0);
    r.U16("passes", d.passCountField >= 0 ? d.passCountField : d.passes).U16("unread", 0);
    r.U16("mask resolution", 600).U16("second mask resolution", 300);
    for (const MaskDesc& mask : d.masks) {
        r.U32("mask value", mask.value).U32("kind", mask.kind).U16("unread", 0).U16("plane value", mask.planeValue);
        r.U8("plane ids", mask.planeId).Zero("plane ids", 11);
        r.U16("redirect", mask.redirectTo != 99 ? 1 : 0).U16("redirect index", mask.redirectTo);
    }
    const std::size_t entries = d.shortBlocks ? m * d.passes - 1 : m * d.passes;
    const std::size_t dataStart = 32 + 28 * m + 8 * entries;
    for (std::size_t e = 0; e < entries; ++e) {
        r.U16("width", 100 + static_cast<std::int64_t>(e)).U16("height", 48);
        const std::size_t offset = d.shortBlocks ? 0 : dataStart + kDataSize * e + d.dataOffsetShift;
        r.U32("data offset", static_cast<std::int64_t>(offset));
    }
    if (d.shortBlocks) return;  // the record ends inside the last pass entries
    for (std::size_t e = 0; e < entries; ++e) {
        r.U8("mask data", Tag(e / d.passes, e % d.passes)).Zero("mask data", kDataSize - 1);
    }
}

// A dot map item: bits per dot 4, values at 0, 4, 6; data from 12 on (the
// 16-bit offset at 8), a second half 1024 bytes on where the word at 10 says.
void AddDotmap(dbwrite::SubTable& table, std::uint32_t key, bool twoHalves, std::size_t data) {
    dbwrite::Record& r = table.Add(key, "dot map");
    r.U16("value 0", 0x10 + key).U16("bits per dot", 4).U16("value 4", 0x40 + key).U16("value 6", 0x60 + key);
    r.U16("data offset", 12).U16("two halves", twoHalves ? 1 : 0);
    for (std::size_t i = 0; i < data; ++i) r.U8("data", static_cast<std::int64_t>((key + i) & 0xFF));
}

ShinglerDesc Desc(std::uint32_t type, std::vector<MaskDesc> masks, std::uint16_t passes = 1) {
    ShinglerDesc d;
    d.type = type;
    d.masks = std::move(masks);
    d.passes = passes;
    return d;
}

// A one-mask colour record with one field changed.
template <typename Change>
ShinglerDesc With(Change change) {
    ShinglerDesc d = Desc(1, {Plane(1)});
    change(d);
    return d;
}

using Selectors = std::vector<std::pair<std::uint32_t, ShinglerDesc>>;

// Print mode 1 (NameID 1) with the given Shingler records and dot maps 2
// (one half) and 3 (two halves).
dbwrite::DatabaseSource ModeSource(const Selectors& selectors) {
    dbwrite::DatabaseSource source = DalmorHeadsSource();
    dbwrite::SubTable& dots = source.AddSubTable("dm");
    AddDotmap(dots, 2, false, 64);
    AddDotmap(dots, 3, true, 1100);
    // Last, so that the last record ends where the database does.
    dbwrite::SubTable& shinglers = source.AddSubTable("sh");
    for (const auto& [key, desc] : selectors) AddShingler(shinglers, key, desc);
    source.AddEntry(1, {dbwrite::SlotRef::None(), dbwrite::SlotRef::None(), dbwrite::SlotRef::None(),
                        dbwrite::SlotRef::Table("sh"), dbwrite::SlotRef::None(), dbwrite::SlotRef::Table("dm")});
    return source;
}

struct Mode : DalmorBench {
    explicit Mode(const Selectors& selectors) : DalmorBench(6600, ModeSource(selectors)) {
        EXPECT_EQ(config.FindDatResource(0, 0, 0, 0, 0), 1);
        built = factory.Build(config);
    }
    DalmorShinglerFactory factory;
    bool built = false;
};

ShinglerDesc ColourThreePlanes(std::uint16_t passes) {
    return Desc(1, {Plane(1, 11), Plane(2, 12), Plane(3, 13)}, passes);
}

ShinglerDesc Black(std::uint16_t passes) { return Desc(1, {Plane(0, 7)}, passes); }

// The first byte of the mask data each pen of the sweep got; 0 for none.
std::vector<int> MaskTags(const CSweep& sweep) {
    SweepInfo info;
    sweep.GetInfo(info);
    std::vector<int> tags;
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        const PlaneMaskRecord* mask = info.pens[i]->planeMask;
        tags.push_back(mask != nullptr && mask->maskData != nullptr ? mask->maskData[0] : 0);
    }
    return tags;
}

// Each pen takes its plane's object's mask for the current pass; each object
// moves on one pass a sweep and wraps after the last.
TEST(DalmorPlaneShinglers, EachPenGetsItsPlanesMaskPassByPass) {
    Mode mode({{1, Black(1)}, {2, ColourThreePlanes(2)}, {3, Desc(6, {})}, {4, Desc(6, {})}, {5, Desc(6, {})},
               {6, Desc(6, {})}, {7, Desc(6, {})}, {8, Desc(6, {})}});
    ASSERT_TRUE(mode.built);
    const struct {
        const char* what;
        std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pens;
        std::vector<int> tags;
    } sweeps[] = {
        // Colour pens 3, 1, 2 in that order: each its own plane's object.
        {"colour, pass 0", {{3, 2}, {1, 2}, {2, 2}}, {Tag(2, 0), Tag(0, 0), Tag(1, 0)}},
        {"black and colour 2, pass 1 of colour", {{2, 2}, {0, 1}}, {Tag(1, 1), Tag(0, 0)}},
        // Colour 2 wrapped to pass 0; colours 1 and 3 are at pass 1.
        {"colour, passes 1 and wrapped", {{1, 2}, {2, 2}, {3, 2}}, {Tag(0, 1), Tag(1, 0), Tag(2, 1)}},
        // One pass only: black stays at pass 0.
        {"black again", {{0, 1}}, {Tag(0, 0)}},
        // No object for photo planes on the colour selector; selector 3 has
        // none at all; selector 9 does not exist.
        {"pens without an object", {{4, 2}, {0, 3}, {5, 9}}, {0, 0, 0}},
    };
    for (const auto& s : sweeps) {
        SCOPED_TRACE(s.what);
        AssertRecorder checks;  // the missing objects are reported, and nothing else breaks
        auto sweep = mode.SweepOf(s.pens);
        ASSERT_NE(sweep, nullptr);
        mode.factory.AttachShingles(*sweep);
        EXPECT_EQ(MaskTags(*sweep), s.tags);
    }
}

TEST(DalmorPlaneShinglers, APlaneMaskRecordCarriesThePassAndTheObjectsValues) {
    Mode mode({{2, ColourThreePlanes(2)}});
    ASSERT_TRUE(mode.built);
    auto sweep = mode.SweepOf({{2, 2}});
    mode.factory.SetupPenMasks(*sweep);
    SweepInfo info;
    sweep->GetInfo(info);
    const PlaneMaskRecord* mask = info.pens[0]->planeMask;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->maskWidth, 102u);  // the second mask's first pass entry
    EXPECT_EQ(mask->maskHeight, 48u);
    EXPECT_EQ(mask->planeValue, 12u);
    EXPECT_EQ(mask->constructorType, 1u);
    EXPECT_EQ(mask->maskResolution, 600);
    EXPECT_EQ(mask->secondMaskResolution, 300);
    EXPECT_GE(mask->maskDataSize, kDataSize);
    EXPECT_EQ(info.pens[0]->dotmap, nullptr);
    EXPECT_EQ(mode.factory.GetObject(2, 1)->Values().selectorValue, 0x5E);
    EXPECT_EQ(mode.factory.GetSlotPassCount(1), 2);
    EXPECT_EQ(mode.factory.GetPlaneShingleField(2), 2);
    EXPECT_EQ(mode.factory.GetPlaneShingleField(3), 1);  // no object: never 0
}

// Mask records 2 and 3 redirected to the first: three objects with their own
// plane ids that print the first record's masks.
TEST(DalmorPlaneShinglers, RedirectedMaskRecordsShareTheFirstRecordsMasks) {
    const ShinglerDesc shared = Desc(1, {Plane(4, 21), Plane(5, 22, 0), Plane(6, 23, 1)}, 2);
    Mode mode({{6, shared}});
    ASSERT_TRUE(mode.built);
    for (int i = 0; i < 3; ++i) {
        const DalmorPlaneShingler* object = mode.factory.GetObject(6, i);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetPlaneId(), 4 + i);
        // The plane value is read through the redirect, like the masks.
        EXPECT_EQ(object->Values().planeValue, 21);
    }
    auto first = mode.SweepOf({{4, 6}, {5, 6}, {6, 6}});
    mode.factory.SetupPenMasks(*first);
    EXPECT_EQ(MaskTags(*first), (std::vector<int>{Tag(0, 0), Tag(0, 0), Tag(0, 0)}));
    auto second = mode.SweepOf({{6, 6}});
    mode.factory.SetupPenMasks(*second);
    EXPECT_EQ(MaskTags(*second), (std::vector<int>{Tag(0, 1)}));
}

TEST(DalmorPlaneShinglers, SetPassMovesEveryObjectOfTheSelector) {
    Mode mode({{2, ColourThreePlanes(3)}, {1, Black(3)}});
    ASSERT_TRUE(mode.built);
    mode.factory.SetPass(2, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mode.factory.GetObject(2, i)->GetCurrentPass(), 2);
    EXPECT_EQ(mode.factory.GetObject(1, 0)->GetCurrentPass(), 0);
    AssertRecorder checks;
    mode.factory.SetPass(2, 3);  // past the pass count: kept
    EXPECT_EQ(mode.factory.GetObject(2, 0)->GetCurrentPass(), 2);
    mode.factory.SetPass(9, 0);
    EXPECT_TRUE(checks.Fired("Invalid Shingle Selector"));
    mode.factory.SetPass(5, 0);  // no objects
    EXPECT_TRUE(checks.Fired("Doh!"));
}

// Constructor types 4 and 5 attach the dot map their mask value names.
TEST(DalmorPlaneShinglers, DotmapSelectorsAttachTheirDotMaps) {
    Mode mode({{4, Desc(4, {Dotmap(0, 2)})}, {5, Desc(5, {Dotmap(4, 3)})}});
    ASSERT_TRUE(mode.built);
    auto sweep = mode.SweepOf({{0, 4}, {4, 5}});
    mode.factory.SetupPenMasks(*sweep);
    SweepInfo info;
    sweep->GetInfo(info);
    const DotmapRecord* one = info.pens[0]->dotmap;
    const DotmapRecord* two = info.pens[1]->dotmap;
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->value0, 0x12u);
    EXPECT_EQ(one->value4, 0x42u);
    EXPECT_EQ(one->value6, 0x62u);
    EXPECT_EQ(one->bitsPerDotCode, 2u);
    ASSERT_NE(one->data, nullptr);
    EXPECT_EQ(one->data[0], 2);
    EXPECT_EQ(one->dataSize, 64u);
    EXPECT_EQ(one->secondData, nullptr);
    ASSERT_NE(two->secondData, nullptr);
    EXPECT_EQ(two->secondData - two->data, 1024);
    EXPECT_EQ(two->secondDataSize, two->dataSize - 1024);
    EXPECT_NE(info.pens[0]->planeMask, nullptr);
}

// Records that would make a read leave them, break a limit the objects are
// built to, or name a dot map the mode lacks refuse the print mode.
TEST(DalmorPlaneShinglers, FaultyRecordsAreRefused) {
    const struct {
        const char* what;
        std::uint32_t selector;
        ShinglerDesc desc;
    } cases[] = {
        {"constructor type 7", 2, Desc(7, {Plane(1)})},
        {"four masks", 2, Desc(1, {Plane(1), Plane(2), Plane(3), Plane(1)})},
        {"two masks on a one-object selector", 1, Desc(1, {Plane(0), Plane(1)})},
        {"no plane ids per mask", 2, With([](ShinglerDesc& d) { d.planeIdsPerMask = 0; })},
        {"two plane ids per mask", 2, With([](ShinglerDesc& d) { d.planeIdsPerMask = 2; })},
        {"no passes", 2, With([](ShinglerDesc& d) { d.passCountField = 0; })},
        {"21 passes", 2, With([](ShinglerDesc& d) { d.passCountField = 21; })},
        {"a redirect past the mask records", 2, Desc(1, {Plane(1), Plane(2, 0, 5)})},
        {"redirects in a circle", 2, Desc(1, {Plane(1, 0, 1), Plane(2, 0, 0)})},
        {"a redirect to itself", 2, Desc(1, {Plane(1, 0, 0)})},
        {"pass entries past the record", 2, With([](ShinglerDesc& d) {
             d.masks.push_back(Plane(2));
             d.passes = 2;
             d.shortBlocks = true;
         })},
        {"mask data past the record", 2, With([](ShinglerDesc& d) { d.dataOffsetShift = 4096; })},
        {"mask records past the record", 2, With([](ShinglerDesc& d) { d.maskCountField = 3; })},
        {"a dot map the mode lacks", 4, Desc(4, {Dotmap(0, 7)})},
        {"a dot map index past the items", 4, Desc(4, {Dotmap(0, 17)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssertRecorder checks;
        Mode mode({{c.selector, c.desc}});
        EXPECT_FALSE(mode.built);
        // Nothing is left half-built to print with.
        EXPECT_EQ(mode.factory.GetObject(static_cast<int>(c.selector), 0), nullptr);
    }
}

TEST(DalmorPlaneShinglers, KindsWithoutStoredMasksAndMissingRecordsGiveNoMasks) {
    ShinglerDesc noStoredMasks = Desc(1, {Plane(1)});
    noStoredMasks.masks[0].kind = 0;
    Mode mode({{2, noStoredMasks}});
    ASSERT_TRUE(mode.built);
    ASSERT_NE(mode.factory.GetObject(2, 0), nullptr);
    AssertRecorder checks;
    auto sweep = mode.SweepOf({{1, 2}, {0, 1}});
    mode.factory.SetupPenMasks(*sweep);
    EXPECT_EQ(MaskTags(*sweep), (std::vector<int>{0, 0}));
}

TEST(DalmorPlaneShinglers, TheModuleProfileGivesTheFactoryThesePlaneShinglers) {
    const EngineProfile& profile = DalmorEngineProfile();
    ASSERT_NE(profile.makeShinglers, nullptr);
    EXPECT_NE(dynamic_cast<DalmorShinglerFactory*>(profile.makeShinglers().get()), nullptr);
    EXPECT_EQ(OrvelEngineProfile().makeShinglers, nullptr);
}

}  // namespace
