/*
 * Checks that a new CZeltException holds its code, "NULL" in its texts and a zero detail value,
 * that a copy has buffers of its own, and that a throw by value keeps the code.
 */
#include <gtest/gtest.h>

#include <string>

#include "zemvi_encap/CZeltException.h"

TEST(CZeltException, FreshObjectCarriesCodeAndNullTexts) {
    CZeltException e(13);
    EXPECT_EQ(e.GetErrorCode(), 13u);
    EXPECT_STREQ(e.GetFirstText(), "NULL");
    EXPECT_STREQ(e.GetSecondText(), "NULL");
    EXPECT_STREQ(e.GetThirdText(), "NULL");
    EXPECT_EQ(e.GetDetailValue(), 0u);
}

TEST(CZeltException, CopyOwnsItsOwnBuffers) {
    auto* original = new CZeltException(87);
    CZeltException copy(*original);
    EXPECT_NE(copy.GetFirstText(), original->GetFirstText());
    // The source goes first, so the reads below would touch freed memory if the copy shared a
    // buffer.
    delete original;
    EXPECT_EQ(copy.GetErrorCode(), 87u);
    EXPECT_STREQ(copy.GetFirstText(), "NULL");
    EXPECT_STREQ(copy.GetThirdText(), "NULL");
}

TEST(CZeltException, ThrownByValueReachesTheCatcher) {
    try {
        throw CZeltException(8);
    } catch (const CZeltException& e) {
        EXPECT_EQ(e.GetErrorCode(), 8u);
        EXPECT_STREQ(e.GetSecondText(), "NULL");
    }
}
