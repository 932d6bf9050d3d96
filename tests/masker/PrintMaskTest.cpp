/*
 * Builds print masks through both constructors and checks their byte counts, attribute copying,
 * repeated release and a forced allocation failure.
 */
#include <gtest/gtest.h>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/kprntmsk.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/prntmsk.h"

namespace {

TEST(PrintMask, NewMaskHasNoStateAndReleasesOnce) {
    // 4 x 3 x 2 x 2 and 8 x 6 both give the 48 bytes expected below.
    CPrintMask mask(4, 3, 2, 2, 2, 8, 6);
    ASSERT_TRUE(mask.Valid());
    EXPECT_EQ(mask.AllocatedBytes(), 48u);
    EXPECT_EQ(mask.attributes, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(mask.levelCapacityA, 0);
    EXPECT_EQ(mask.levelCapacityB, 0);
    EXPECT_EQ(mask.DotLUT(), nullptr);
    mask.Release();  // no dot table: only the mask bytes
    EXPECT_FALSE(mask.Valid());
    mask.Release();
    EXPECT_FALSE(mask.Valid());
}

TEST(PrintMask, CopyAttributesSkipsTheFourth) {
    CPrintMask from(1, 1, 1, 1, 1, 1, 1), to(1, 1, 1, 1, 1, 1, 1);
    from.attributes = {1, 2, 3, 4, 5, 6};
    to.CopyAttributes(from);
    EXPECT_EQ(to.attributes, (std::array<std::uint8_t, 6>{1, 2, 3, 0, 5, 6}));
}

TEST(PrintMask, FailedAllocationLeavesNoBuffer) {
    AssertRecorder checks;
    FailMaskAllocationAfter(0);
    CPrintMask mask(4, 4, 1, 1, 4, 4, 4);
    // The failure setting outlives the constructor, so it is put back to -1 at once and later
    // masks can allocate again.
    FailMaskAllocationAfter(-1);
    EXPECT_FALSE(mask.Valid());
    EXPECT_TRUE(checks.Fired("failed to allocate m_pPrintMask"));
}

TEST(PrintMask, KestrinFormHasWideGeometry) {
    // 70000 is above 65535, so a row count kept in 16 bits would come out as 4464.
    CKestrinPrintMask mask(70000, 2, 1, 1, 70000, 70000, 2);
    ASSERT_TRUE(mask.Valid());
    EXPECT_EQ(mask.rows, 70000u);
    EXPECT_EQ(mask.AllocatedBytes(), 140000u);
    // With two bytes to a row this is byte 139999, the last of the 140000.
    mask.Row(69999)[1] = 5;
    mask.Release();
    mask.Release();
    EXPECT_FALSE(mask.Valid());
}

}  // namespace
