// The memory plan: swaths that fit the raster store, mask widths that fit
// the SRAM, the mask memory and the masker.
#include <gtest/gtest.h>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"

namespace {

using uberfix::Description;
using uberfix::ModeUnderTest;

using uberfix::Joined;

TEST(UberMemoryPlan, InitialMaskWidthByPassesAndCopies) {
    struct Case {
        int group, slot, passes, copies;
        std::int64_t width;
    };
    const Case cases[] = {
        {1, 2, 2, 0, 32},  {1, 2, 2, 1, 64},  {1, 2, 2, 2, 64},   // the 2-pass cap
        {1, 2, 1, 0, 16},  {1, 2, 1, 2, 16},  {1, 2, 4, 0, 64},   {1, 2, 4, 2, 128},
        {1, 2, 6, 2, 256}, {1, 2, 17, 2, 256},                      // 3 x 128 capped
        {1, 0, 1, 0, 48},  {1, 0, 4, 0, 64},  {1, 0, 8, 0, 96},   // black: 48 at least, 96 at most
        {3, 2, 8, 2, 8},                                            // smart pass: expansion x sub-sweeps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group) + " slot " + std::to_string(c.slot) + " passes " +
                     std::to_string(c.passes) + " copies " + std::to_string(c.copies));
        CUberEngine e;
        UberPenGroup& g = e.Group(c.group);
        g.blackPasses = static_cast<std::uint8_t>(c.passes);
        g.colorPasses = static_cast<std::uint8_t>(c.passes);
        UberSelector& s = e.Selector(c.group, c.slot);
        s.active = 1;
        s.duplicateOf = static_cast<std::uint8_t>(c.slot);
        s.expHor = 2;
        s.expTileCols = 2;
        s.subSweeps = 2;
        e.slotDeclared[static_cast<std::size_t>(c.slot)] = 1;
        for (int k = 0; k < c.copies; ++k) {
            const int t = c.slot + 1 + k;
            e.slotDeclared[static_cast<std::size_t>(t)] = 1;
            e.Selector(c.group, t).active = 1;
            e.Selector(c.group, t).duplicate = 1;
            e.Selector(c.group, t).duplicateOf = static_cast<std::uint8_t>(c.slot);
        }
        EXPECT_EQ(e.InitialMaskWidth(c.group, c.slot), c.width);
    }
}

TEST(UberMemoryPlan, StoreHoldingTheFullSwathsLeavesThemUnchanged) {
    ModeUnderTest m(uberfix::SimpleMode());
    AssertRecorder checks;
    ASSERT_TRUE(m.Build());
    EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
    const CUberEngine& e = m.Engine();
    EXPECT_EQ(e.Group(0).blackSpan, 1344);
    EXPECT_EQ(e.Group(1).colorSpan, 1152);
    EXPECT_EQ(e.memByte, 100);
    // The store holds the print group's reach over the colour pen, blocked.
    EXPECT_GE(e.colorStoreRows, e.colorPenHeight);
    EXPECT_GE(e.blackStoreRows, e.colorPenHeight);
    EXPECT_GT(e.memValueD, 0u);
}

TEST(UberMemoryPlan, SmallRasterStoreShortensTheSwaths) {
    for (const auto make : {uberfix::SimpleMode, uberfix::OverlapMode, uberfix::SmartPassMode}) {
        SCOPED_TRACE(make == uberfix::SimpleMode ? "simple" : make == uberfix::OverlapMode ? "overlap" : "smart pass");
        ModeUnderTest full(make());
        ASSERT_TRUE(full.Build());
        const std::uint16_t fullSpan = full.Engine().Group(1).colorSpan;

        ModeUnderTest m(make());
        // Three colour slots of 1276 bytes a row and black of 640: about 1.5
        // MB holds some 300 rows of each, less than the full swaths.
        m.job.rasterStore = 1500000;
        AssertRecorder checks;
        ASSERT_TRUE(m.Build()) << Joined(checks.Messages());
        CUberEngine& e = m.Engine();
        EXPECT_LT(e.Group(1).colorSpan, fullSpan);
        EXPECT_LT(e.memByte, 100);
        EXPECT_LE(e.RasterStoreBytes(e.blackStoreRows, e.colorStoreRows), std::int64_t{e.rasterStore});
        EXPECT_FALSE(checks.Fired("\nuber, bad bad bad")) << Joined(checks.Messages());
    }
}

TEST(UberMemoryPlan, WithoutSramShortageNoSwingAndTheFreeSramIsReported) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    const CUberEngine& e = m.Engine();
    // SRAM bits less black's pen rows, less the pixel cache of the print
    // group's four slots: (ceil8(nozzles / 2) x 64 + 64 x 8) x 2 each.
    const std::int64_t sram = 24576 * 8 - 1344 / 4 * 8;
    const std::int64_t cache = (168 * 64 + 512) * 2 + 3 * (144 * 64 + 512) * 2;
    EXPECT_EQ(e.memValueC, static_cast<std::uint32_t>((sram - cache) / 8));  // one-bit base masks keep no storage
    for (const UberSelector& s : e.selectors) EXPECT_EQ(s.packedMaskParam, 0);
}

TEST(UberMemoryPlan, MaskWidthsFitTheBlockAndTheMasker) {
    for (const auto make : {uberfix::SimpleMode, uberfix::OverlapMode, uberfix::SubSweepMode, uberfix::SmartPassMode,
                            uberfix::FullMachineMode, uberfix::FineNozzleMode}) {
        ModeUnderTest m(make());
        ASSERT_TRUE(m.Build());
        CUberEngine& e = m.Engine();
        for (int g = 0; g < uber::kGroups; ++g) {
            for (int s = 0; s < uber::kSlots; ++s) {
                const UberSelector& sel = e.Selector(g, s);
                if (sel.active == 0) continue;
                SCOPED_TRACE(std::to_string(g) + "/" + std::to_string(s));
                EXPECT_GT(sel.maskWidth, 0);
                EXPECT_EQ(sel.maskWidth % 32, 0);
                EXPECT_EQ(sel.memWord % (sel.expHor * sel.expTileCols), 0);
                EXPECT_EQ(sel.randomSeed, static_cast<std::uint8_t>(7 * s));
                if (sel.duplicate != 0) {
                    EXPECT_EQ(sel.maskWidth, e.Selector(g, sel.duplicateOf).maskWidth);
                }
            }
        }
        EXPECT_LE(e.memValueA, e.maskerMemory);
    }
}

TEST(UberMemoryPlan, MasksBeyondTheFreeSramTakeSwings) {
    // Colour masks with blocks of 4 keep storage: 576 rows x 2 bits x 32 and
    // x 64 columns (the second slot shared with its copy) pass the 57728 bits
    // the pixel cache leaves.
    ModeUnderTest m(uberfix::FineNozzleMode());
    AssertRecorder checks;
    ASSERT_TRUE(m.Build());
    EXPECT_TRUE(checks.Messages().empty()) << Joined(checks.Messages());
    const CUberEngine& e = m.Engine();
    EXPECT_EQ(e.Selector(1, 1).packedMaskParam, 0);
    EXPECT_EQ(e.Selector(1, 2).packedMaskParam, 256);
    EXPECT_EQ(e.Selector(1, 3).packedMaskParam, 256);  // the copy follows its source
    EXPECT_EQ(e.memValueC, (57728u - 53248u) / 8);
}

TEST(UberMemoryPlan, SramBelowThePixelCacheIsReported) {
    ModeUnderTest m(uberfix::FineNozzleMode());
    m.job.sramSize = 12000;
    AssertRecorder checks;
    m.Build();
    EXPECT_TRUE(checks.Fired("\nuber, doh, no memory left for masks after pixel cache and column config"));
    EXPECT_TRUE(checks.Fired("\nuber, doh sram not big enough to put dotmap swings into"));
}

}  // namespace
