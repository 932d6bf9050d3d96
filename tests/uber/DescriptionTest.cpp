// The uber records as the descriptor reads them into the uber file.
#include <gtest/gtest.h>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"

namespace {

using uberfix::Description;
using uberfix::ModeUnderTest;

// Builds modes from hand-written records and checks what arrives in the decoded uber file, or how
// the mode is refused. Each test edits a copy of the simple description, wraps it in a
// ModeUnderTest and reads the result through this helper, so edits have to come before the wrapper
// is made. The helper ignores whether Build succeeded, because the decoded file can exist even
// when the engine refuses the mode, and throws only if there is no file. The reference it returns
// is reached through the mode, which must outlive it.
const UberFile& Decoded(ModeUnderTest& m) {
    m.Build();
    const UberFile* file = m.upmd->GetUberFile();
    if (file == nullptr) throw std::runtime_error("no uber file");
    return *file;
}

TEST(UberDescription, GeneralRecordFieldsLandInTheirPlaces) {
    Description d = uberfix::SimpleMode();
    // The four resolutions differ from each other, so a swapped pair can't pass unnoticed. In the
    // mask 0x00FC0FC1 the six-bit groups from the low end are 0x01, 0x3F, 0x00 and 0x3F.
    d.general = {601, 602, 603, 604, 3, 2, 4, 99, 0x00FC0FC1, 0, 1200, 37};
    ModeUnderTest m(d);
    const UberFile& f = Decoded(m);
    EXPECT_EQ(f.blackDataResX, 601);
    EXPECT_EQ(f.blackDataResY, 602);
    EXPECT_EQ(f.colorDataResX, 603);
    EXPECT_EQ(f.colorDataResY, 604);
    EXPECT_EQ(f.blackBitDepth, 3);
    EXPECT_EQ(f.colorBitDepth, 2);
    EXPECT_EQ(f.stateMachineKind, 4);
    EXPECT_EQ(f.generalPercent, 99);
    EXPECT_EQ(f.units, 1200);
    EXPECT_EQ(f.minAdvance, 37);
    // Six bits a set: set 0 holds plane 0, set 1 all, set 2 none, set 3 all.
    const std::array<std::array<std::uint8_t, 6>, 4> sets = {{{0, 6, 6, 6, 6, 6},
                                                              {0, 1, 2, 3, 4, 5},
                                                              {6, 6, 6, 6, 6, 6},
                                                              {0, 1, 2, 3, 4, 5}}};
    EXPECT_EQ(f.planeSets, sets);
}

TEST(UberDescription, GeneralFlagsSplitIntoTheirWords) {
    struct Case {
        std::uint8_t flags;
        std::uint16_t replacement, overloadSide, memoryOption, depletion;
    };
    // Each word keeps the weight of its bit instead of becoming 0 or 1: flag 0x4 gives an
    // overloadSide of 4. The columns follow the struct, not the bit order, so 0x2 shows up in the
    // third word. 0xFF proves that the upper four bits add nothing to these words.
    const Case cases[] = {{0x1, 1, 0, 0, 0}, {0x2, 0, 0, 2, 0}, {0x4, 0, 4, 0, 0},
                          {0x8, 0, 0, 0, 8}, {0xFF, 1, 4, 2, 8}, {0x00, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        Description d = uberfix::SimpleMode();
        d.general.flags = c.flags;
        ModeUnderTest m(d);
        const UberFile& f = Decoded(m);
        SCOPED_TRACE(static_cast<int>(c.flags));
        EXPECT_EQ(f.nozzleReplacement, c.replacement);
        EXPECT_EQ(f.overloadSide, c.overloadSide);
        EXPECT_EQ(f.memoryOption, c.memoryOption);
        EXPECT_EQ(f.depletion, c.depletion);
    }
}

TEST(UberDescription, PlaneRecordFieldsLandInTheirPlaces) {
    Description d = uberfix::SimpleMode();
    // The description must already hold plane 1 for this dereference. The reference edits the
    // description in place, so the whole record is replaced before the mode sees it.
    uberfix::PlaneRec& r = *d.planes[1];
    // Mask 0xA has bits 1 and 3 set and so declares pens 1 and 3. The 3 after 1209 holds two
    // flags, which come out as fullTaper 1 and linearTaper 2. The last 3 is the level count, which
    // is why only three of the eight levels are expected in the decoded plane.
    r = {0x0000000A, 2, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 3, 130,
         {1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14}, 4, 2, 9, 3};
    ModeUnderTest m(d);
    const UberFile& f = Decoded(m);
    ASSERT_NE(f.planes[1], nullptr);
    const UberFilePlane& p = *f.planes[1];
    EXPECT_EQ(p.declaredPens, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.addressMode, 2u);
    EXPECT_EQ(p.nozzleRes, 1201);
    EXPECT_EQ(p.maxSwath, 1202);
    EXPECT_EQ(p.maskWidth, 1203);
    EXPECT_EQ(p.overlap, 1204);
    EXPECT_EQ(p.staggerLength, 1205);
    EXPECT_EQ(p.sineAmplitude, 1206);
    EXPECT_EQ(p.maskerFlags, 1207);
    EXPECT_EQ(p.margin, 1208);
    EXPECT_EQ(p.subSweepAdvance, 1209);
    EXPECT_EQ(p.fullTaper, 1);
    EXPECT_EQ(p.linearTaper, 2);
    EXPECT_EQ(p.overloadPercent, 130);
    EXPECT_EQ(p.dropLevelCount, 3);
    EXPECT_EQ((std::array<std::uint8_t, 3>{p.levels[0], p.levels[1], p.levels[2]}), (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(p.levels[3], 0);  // only the levels in use are copied
    EXPECT_EQ(p.speedList, (std::array<std::uint8_t, 4>{11, 12, 13, 14}));
    EXPECT_EQ(p.speedCount, 4);
    EXPECT_EQ(p.passes, 4);
    EXPECT_EQ(p.subSweeps, 2);
    EXPECT_EQ(p.slowSpeed, 9);
    // The simple description declares no plane 3, and an undeclared plane has to stay a null
    // pointer.
    EXPECT_EQ(f.planes[3], nullptr);
}

TEST(UberDescription, SpeedCountFollowsTheLastNonZeroSpeed) {
    struct Case {
        std::array<std::uint8_t, 4> speeds;
        std::uint8_t count;
    };
    // The count is the position of the last non-zero speed, so zeros in front of it are included:
    // {15, 0, 0, 16} gives 4 and {0, 0, 7, 0} gives 3. With four zeros it is still 1, never 0.
    const Case cases[] = {{{15, 0, 0, 16}, 4}, {{20, 0, 0, 0}, 1}, {{1, 2, 0, 0}, 2},
                          {{0, 0, 0, 0}, 1}, {{0, 0, 7, 0}, 3}};
    for (const Case& c : cases) {
        Description d = uberfix::SimpleMode();
        d.planes[0]->speeds = c.speeds;
        ModeUnderTest m(d);
        EXPECT_EQ(Decoded(m).planes[0]->speedCount, c.count);
    }
}

TEST(UberDescription, PenMaskDeclaresSlotsZeroToTwentySevenOnly) {
    struct Case {
        std::uint32_t mask;
        std::size_t count;
        int first, last;
    };
    // Bits 28 to 31 name no slot: 0xFFFFFFFF declares the same 28 pens as 0x0FFFFFFF, and
    // 0xF0000000 declares none.
    const Case cases[] = {{0x0FFFFFFF, 28, 0, 27}, {0xFFFFFFFF, 28, 0, 27}, {0x1, 1, 0, 0},
                          {0x0FFFFFFE, 27, 1, 27}, {0xF0000000, 0, -1, -1}};
    for (const Case& c : cases) {
        Description d = uberfix::SimpleMode();
        d.planes[1]->penMask = c.mask;
        ModeUnderTest m(d);
        const std::vector<int>& pens = Decoded(m).planes[1]->declaredPens;
        ASSERT_EQ(pens.size(), c.count);
        // An empty list has no front or back to read, so the -1 values in that case are never
        // compared.
        if (c.count == 0) continue;
        EXPECT_EQ(pens.front(), c.first);
        EXPECT_EQ(pens.back(), c.last);
        EXPECT_TRUE(std::is_sorted(pens.begin(), pens.end()));
    }
}

TEST(UberDescription, ExpandPlaneMaskWritesSetBitsInOrder) {
    struct Case {
        std::uint32_t mask;
        std::vector<std::uint8_t> planes;
    };
    // 0x24 has bits 2 and 5 set, and 0xFC0 has only bits above the six planes, which write
    // nothing.
    const Case cases[] = {{0x3F, {0, 1, 2, 3, 4, 5}}, {0, {}}, {0x24, {2, 5}}, {0xFC0, {}}};
    for (const Case& c : cases) {
        std::array<std::uint8_t, 6> out;
        // Filled with a value that is not a plane, so the last loop can see a write past the
        // returned end.
        out.fill(6);
        std::uint8_t* end = UPMD::ExpandPlaneMask(c.mask, out.data());
        // The returned pointer is one past the last plane written, so an empty mask returns the
        // start of the buffer.
        EXPECT_EQ(std::vector<std::uint8_t>(out.data(), end), c.planes);
        for (auto* p = end; p != out.data() + out.size(); ++p) EXPECT_EQ(*p, 6);
    }
}

TEST(UberDescription, GeneralRecordAloneIsAnUberModeWithoutPlanes) {
    Description d = uberfix::SimpleMode();
    d.planes = {};
    ModeUnderTest m(d);
    EXPECT_EQ(m.upmd->HasUberData(), 1);
    AssertRecorder checks;
    // Build fails here, yet the decoded file is there afterwards: decoding and the engine's
    // acceptance are separate steps.
    EXPECT_FALSE(m.Build());  // nothing to print with
    const UberFile* f = m.upmd->GetUberFile();
    ASSERT_NE(f, nullptr);
    for (const auto& p : f->planes) EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(checks.Fired("\nuber, something has to be installed"));
}

TEST(UberDescription, NoGeneralRecordMeansTheStoredRoute) {
    Description d = uberfix::SimpleMode();
    // Without the general record the plane records don't count: HasUberData is 0 and no file is
    // decoded.
    d.withGeneral = false;
    ModeUnderTest m(d);
    EXPECT_EQ(m.upmd->HasUberData(), 0);
    EXPECT_FALSE(m.Build());
    EXPECT_EQ(m.upmd->GetUberFile(), nullptr);
}

TEST(UberDescription, ShortPlaneRecordRefusesTheMode) {
    // The second argument is the plane record size, 40 here where the fuzz test passes 48. The
    // general record is intact, so the mode still reports uber data while Build refuses it and
    // leaves no engine.
    ModeUnderTest m(uberfix::SimpleMode(), 40);
    EXPECT_EQ(m.upmd->HasUberData(), 1);
    EXPECT_FALSE(m.Build());
    EXPECT_FALSE(m.upmd->HasEngine());
    // Starts at -1 so that the 0 expected below must have been written by GetStoreInfo. After a
    // refused mode the getters still have to answer, with null and zeros.
    int count = -1;
    EXPECT_EQ(m.upmd->GetStoreInfo(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m.upmd->GetStateMachineNumber(), 0);
}

TEST(UberDescription, PlaneMapAndSpecValueAreFixed) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    int count = 0;
    auto map = m.upmd->GetPlaneMap(count);
    // Fatal because the loop reads seven entries, one more than there are planes. The map sends
    // each index to itself.
    ASSERT_EQ(count, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(map[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(m.upmd->GetSpecValue(), 0);
    EXPECT_EQ(m.upmd->GetStateMachineNumber(), 3);
}

}  // namespace
