// The database writer's print-mode source: blocks and templates written as
// the record layouts say, and bad source refused with its line.
#include <gtest/gtest.h>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "tools/zemvi-dbwrite/PrintModeRecords.h"

namespace {

// Gives the error text for a source fragment, or an empty string if it is accepted. Two lines are
// put in front of the fragment, so its first line is reported as src:3.
std::string Refusal(const std::string& text) {
    try {
        dbwrite::BuildDatabaseFromText("module orvel\nentry 0 common common common common common common\n" + text,
                                       "src");
    } catch (const dbwrite::SourceError& e) {
        return e.what();
    }
    return "";
}

TEST(WriterText, BadPrintModeSourceIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"subtable t\n  transition 3 when Nothing 1\n  end\nend\n", "src:4: unknown condition 'Nothing'"},
        {"subtable t\n  transition 3 when Constant 1\n    Jump finished\n  end\nend\n", "src:5: unknown element 'Jump'"},
        {"subtable t\n  transition 3 when Constant 1\n    PrintK finished 0\n  end\nend\n",
         "src:6: PrintK needs the six trailer words"},
        {"subtable t\n  transition 3 when Constant 1\n    Advance finished 1 trailer 1 2 3 4 5 6\n  end\nend\n",
         "src:6: Advance takes no trailer"},
        {"subtable t\n  transition 3 when Constant 1 2 3 4 5 6 7 8 9 10\n  end\nend\n",
         "src:4: a condition holds at most nine parameters"},
        {"subtable s\n  shingler 0 passes 2\n    entry mask 4 4 zigzag\n  end\nend\n", "src:5: unknown mask pattern"},
        {"subtable p\n  pmspec\n    planes 0 1 2 3 4 5 0 1 2 3 4 5 0 1 2 3 4 5 0 1 2\n  end\nend\n",
         "src:6: a plane map holds at most 20 bytes"},
        {"template t A\nendtemplate\nuse t\n", "src:5: template 't' takes 1 arguments"},
        {"use nothing 1\n", "src:3: no template 'nothing'"},
        {"template t A\n", "src:3: a template is not closed by 'endtemplate'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the start of the message is compared, so it may go on with more detail. An accepted
        // fragment yields "" and fails here, since no expected message is empty.
        EXPECT_EQ(Refusal(c.text).substr(0, std::string(c.message).size()), c.message);
    }
}

// Both arguments are substituted, the subtable's name as well as its machine, so two uses give two
// separate records that the entries can refer to.
TEST(WriterText, TemplatesWriteOneModeAUse) {
    const auto built = dbwrite::BuildDatabaseFromText(
        "template spec NAME MACHINE\nsubtable $NAME\n  pmspec\n    planes 0 6\n    machine $MACHINE\n"
        "    store 0 600 600 1 0\n  end\nend\nendtemplate\n"
        "module orvel\nsubtable common\n  record 1 Features\n    zero Bytes 392\n  end\nend\n"
        "entry 0 common common common common common common\n"
        "use spec a 2\nuse spec b 4\n"
        "entry 1 none none a none none none\nentry 2 none none b none none none\n",
        "src");
    // Byte 20 of the record carries the machine number. The values 2 and 4 differ, so a use that
    // kept the other's argument would show.
    EXPECT_EQ(built.bytes[built.RecordOf("a", 1).offset + 20], 2);
    EXPECT_EQ(built.bytes[built.RecordOf("b", 1).offset + 20], 4);
}

TEST(WriterText, PackedMasksFollowTheLayout) {
    // Type 4 (2 bits), 2 sub-sweeps, 8 rows by 4 columns: 4-byte blocks.
    std::vector<std::uint8_t> pixels(32);
    // With four columns a row, i % 4 is the pixel's column number, so a packed byte reveals which
    // column it came from.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4);
    const auto packed = dbwrite::PackMask(pixels, 8, 4, 4, 2, 0);
    // One column of one sub-sweep is 4 rows of 2 bits, a byte. Four columns make a 4-byte block,
    // two sub-sweeps 8 bytes, and the two column directions 16.
    ASSERT_EQ(packed.size(), 16u);
    // Sub-sweep 0, column 0: rows 0, 2, 4, 6 hold 0, 0, 0, 0; column 1: 1, 1, 1, 1.
    EXPECT_EQ(packed[0], 0x00);
    // Four pixels of value 1 are 01 01 01 01 in bits, which is 0x55; four of value 3 fill the
    // byte.
    EXPECT_EQ(packed[1], 0x55);
    // The second half runs the columns backwards: column 3 first (3, 3, 3, 3).
    EXPECT_EQ(packed[8], 0xFF);
}

}  // namespace
