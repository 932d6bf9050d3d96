#include <gtest/gtest.h>

#include "support/AssertRecorder.h"

TEST(AssertStub, DoesNothingWithoutHook) {
    AssertStub(false, 0, "doh!", __LINE__, __FILE__);
    SUCCEED();
}

TEST(AssertStub, HookSeesOnlyFailedChecks) {
    AssertRecorder recorder;
    ZASSERT(true, 0, "fine");
    ZASSERT(false, 0, "doh!");
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Fired("doh!"));
}
