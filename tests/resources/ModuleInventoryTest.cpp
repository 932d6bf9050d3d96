// The built library as a whole: what kind of file it is, what it imports, and
// exactly which resources it holds.

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "DialogTable.h"
#include "ZeltuiModule.h"

using namespace zeltui_test;

namespace {

using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // type, id, language

// These 42 ids are one side of an exact comparison: adding or removing a bitmap in the library
// means changing this list as well.
constexpr std::uint32_t kBitmapIds[] = {109, 115, 116, 117, 118, 119, 120, 121, 129, 142, 143, 144, 145, 150,
                                        151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 164, 182, 183,
                                        184, 188, 234, 235, 236, 237, 989, 990, 991, 992, 993, 994, 996, 997};

TEST(Module, IsA64BitWindowsDllThatImportsNothing) {
    const PeImage& image = Module();
    EXPECT_EQ(image.Machine(), kMachineAmd64);
    EXPECT_TRUE(image.IsDll());
    EXPECT_NE(image.EntryPoint(), 0u) << "the library entry keeps the module handle";
    EXPECT_TRUE(image.Imports().empty()) << "first import: " << (image.Imports().empty() ? "" : image.Imports()[0]);
}

// Both sides become sets of keys, so resource order does not matter, while a missing resource and
// an extra one both fail.
TEST(Module, HoldsExactlyTheResourcesOfTheUserInterfaceInUsEnglish) {
    std::set<Key> expected;
    for (const DialogRow& row : kDialogTable) {
        expected.insert({kRtDialog, row.ltr, kLanguageEnglishUs});
        expected.insert({kRtDialog, row.rtl, kLanguageEnglishUs});
    }
    for (const std::uint32_t id : kBitmapIds) expected.insert({kRtBitmap, id, kLanguageEnglishUs});
    expected.insert({kRtGroupIcon, 127, kLanguageEnglishUs});
    expected.insert({kRtIcon, 1, kLanguageEnglishUs});
    expected.insert({kRtManifest, 2, kLanguageEnglishUs});
    expected.insert({kRtVersion, 1, kLanguageEnglishUs});
    // A set swallows repeats, so an id listed twice would shrink it unnoticed. The sum is 56
    // dialogs, 42 bitmaps and four single resources, 102 in all.
    ASSERT_EQ(expected.size(), 56u + 42u + 4u);

    std::set<Key> actual;
    for (const PeResource& r : Module().Resources()) {
        // The key is built from the numbers alone, so a resource with a textual type or name has
        // to stop the test first.
        ASSERT_TRUE(r.type.isNumber && r.name.isNumber) << "resources are numbered";
        // The second member is false when the key was already there, which exposes a duplicate
        // that the final comparison could not show.
        EXPECT_TRUE(actual.insert({r.type.number, r.name.number, r.language}).second)
            << "twice: type " << r.type.number << " id " << r.name.number;
    }
    EXPECT_EQ(actual, expected);
}

}  // namespace
