// The print-mode check over whole databases: the compiled-in ones hold, and
// a database with one broken mode names that mode.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "TestModes.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"

namespace {

TEST(PrintModeCheck, EveryCompiledInDatabaseHolds) {
    const EngineProfile& profile = OrvelEngineProfile();
    for (int number = 1; number <= 6; ++number) {
        SCOPED_TRACE(number);
        AssertRecorder checks;
        auto table = OpenDatTable(profile.database->compiledDatabase(number), profile.database->layout);
        // The table is dereferenced below, so a database that does not open has to end the test
        // here.
        ASSERT_TRUE(table.has_value());
        const auto faults = CheckPrintModes(*table, profile);
        EXPECT_TRUE(faults.empty()) << faults.front().nameId << ": " << faults.front().what;
    }
}

TEST(PrintModeCheck, TheBrokenModeIsNamed) {
    AssertRecorder checks;
    auto good = EngineDb::FromText(TestModesText(), TestModesHeads());
    auto table = OpenDatTable(good->Built().bytes, DatLayout::Headed);
    ASSERT_TRUE(table.has_value());
    // The untouched text must pass first, so that a fault found below comes from the edit.
    EXPECT_TRUE(CheckPrintModes(*table, OrvelEngineProfile()).empty());
    // Machine 3's steady loop loses its closing record.
    std::string text = TestModesText();
    const std::string closing = "    Advance finished 360 1200 0\n";
    std::size_t at = 0;
    for (int mode = 0; mode < 3; ++mode) at = text.find(closing, at) + closing.size();
    // The loop leaves `at` just behind the third closing record, and rfind goes back to its start.
    // With continue in place of finished, that record no longer ends the element stream.
    text.replace(text.rfind(closing, at), closing.size(), "    Advance continue 360 1200 0\n");
    auto bad = EngineDb::FromText(text, TestModesHeads());
    auto badTable = OpenDatTable(bad->Built().bytes, DatLayout::Headed);
    const auto faults = CheckPrintModes(*badTable, OrvelEngineProfile());
    // Exactly one fault is wanted: the other modes in the same database are whole and must not be
    // blamed.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults.front().nameId, 3u);
}

}  // namespace
