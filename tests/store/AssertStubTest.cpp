#include <gtest/gtest.h>

#include <thread>

#include "support/AssertRecorder.h"

// A failed check on a thread without a hook returns and writes nothing, and a
// hook on another thread does not see it.
TEST(AssertStub, DoesNothingWithoutHook) {
    AssertRecorder recorder;
    std::thread([] {
        EXPECT_FALSE(SetAssertHook({})) << "a thread starts without a hook";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        AssertStub(false, 0, "doh!", __LINE__, __FILE__);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }).join();
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST(AssertStub, HookSeesOnlyFailedChecks) {
    AssertRecorder recorder;
    ZASSERT(true, 0, "fine");
    ZASSERT(false, 0, "doh!");
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Fired("doh!"));
}
