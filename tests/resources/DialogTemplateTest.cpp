// Each template's caption, size, font and window styles against the table of
// the settings dialogs, and the rule that makes a right-to-left twin.

#include <gtest/gtest.h>

#include "DialogTable.h"
#include "ZeltuiModule.h"
#include "tools/zeltui-dump/ResourceListing.h"

using namespace zeltui_test;

namespace {

// One template under test: a table row and the side of the pair to take from it. The pointer leads
// into kDialogTable, which lives as long as the program, so copies of a Member stay valid as test
// parameters.
struct Member {
    const DialogRow* row;
    bool rightToLeft;
    std::uint32_t Id() const { return rightToLeft ? row->rtl : row->ltr; }
};

// Gives two members for each row, left-to-right first: 28 rows make 56 tests.
std::vector<Member> AllTemplates() {
    std::vector<Member> all;
    for (const DialogRow& row : kDialogTable) {
        all.push_back({&row, false});
        all.push_back({&row, true});
    }
    return all;
}

// Test names show the template's identifier.
void PrintTo(const Member& member, std::ostream* out) { *out << member.Id(); }

// Holds no state; it only carries the parameter to the test body.
class EveryTemplate : public testing::TestWithParam<Member> {};

TEST_P(EveryTemplate, MatchesTheTable) {
    const DialogRow& row = *GetParam().row;
    const DialogTemplate& d = Dialog(GetParam().Id());

    EXPECT_EQ(d.caption, row.caption);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, row.cx);
    EXPECT_EQ(d.cy, row.cy);
    EXPECT_TRUE(d.menu == TextOrOrdinal{} && d.windowClass == TextOrOrdinal{}) << "no menu, the standard class";

    // The typeface, size and weight below mean nothing in a template without a font, so the test
    // stops here if there is none.
    ASSERT_TRUE(d.hasFont);
    EXPECT_EQ(d.typeface, row.font == Font::Sans ? u"MS Sans Serif" : u"MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, row.weight);
    EXPECT_EQ(d.italic, 0);

    if (row.child) {
        // The mask drops the other style bits, and equality then demands the child bit without the
        // pop-up or caption bits. For pop-ups equality matters too, since the caption style is
        // made of two bits and both must be set.
        EXPECT_EQ(d.style & (kWsChild | kWsPopup | kWsCaption), kWsChild);
    } else {
        EXPECT_EQ(d.style & (kWsChild | kWsPopup | kWsCaption), kWsPopup | kWsCaption);
        EXPECT_EQ((d.style & kWsSysMenu) != 0, !row.noSystemMenu);
    }
    EXPECT_EQ((d.style & kWsVisible) != 0, row.visible);

    // The expected value is built whole and compared whole, so an extra bit fails as much as a
    // lacking one. Dialog 196 expects context help alone; its twin 197 expects that, the mirrored
    // layout and right-to-left reading.
    std::uint32_t exStyle = row.contextHelp ? kWsExContextHelp : 0;
    if (GetParam().rightToLeft) exStyle |= kWsExLayoutRtl;
    if (GetParam().Id() == kRtlReadingDialog) exStyle |= kWsExRtlReading;
    EXPECT_EQ(d.exStyle, exStyle);
}

// The identifier becomes the end of the test's name, and GoogleTest wants these names unique, so
// no identifier may stand twice in the table.
INSTANTIATE_TEST_SUITE_P(Dialogs, EveryTemplate, testing::ValuesIn(AllTemplates()),
                         [](const testing::TestParamInfo<Member>& member) { return std::to_string(member.param.Id()); });

// The last two parameters serve only the trace, which tells which pair and which position a
// mismatch belongs to.
void ExpectSameControl(const DialogControl& a, const DialogControl& b, std::uint32_t rtl, std::size_t index) {
    SCOPED_TRACE("dialog " + std::to_string(rtl) + " control " + std::to_string(index));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.ClassName(), b.ClassName());
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.exStyle, b.exStyle);
    EXPECT_EQ(std::tie(a.x, a.y, a.cx, a.cy), std::tie(b.x, b.y, b.cx, b.cy)) << "the layout mirrors, not the units";
}

// Every right-to-left twin but the main page's has the controls of its
// original, in the same order; only the extended style tells them apart.
TEST(Twins, CarryTheControlsOfTheirOriginal) {
    for (const DialogRow& row : kDialogTable) {
        // The main page's two layouts hold different controls, so comparing by position would
        // fail; the MainPage test matches them by identifier instead.
        if (row.ltr == kMainPage) continue;
        const DialogTemplate& ltr = Dialog(row.ltr);
        const DialogTemplate& rtl = Dialog(row.rtl);
        EXPECT_EQ(ltr.style, rtl.style) << row.rtl;
        // Clearing the two right-to-left bits must leave exactly the original's extended style, so
        // a twin can neither lose context help nor gain another bit.
        EXPECT_EQ(rtl.exStyle & ~(kWsExLayoutRtl | kWsExRtlReading), ltr.exStyle) << row.rtl;
        // The loop below indexes both lists with one bound, so unequal lengths must end the test
        // first.
        ASSERT_EQ(ltr.controls.size(), rtl.controls.size()) << row.rtl;
        for (std::size_t i = 0; i < ltr.controls.size(); ++i) ExpectSameControl(ltr.controls[i], rtl.controls[i], row.rtl, i);
    }
}

// Returns the first control that carries the identifier, or null. The pointer leads into the
// template, which must outlive its use.
const DialogControl* ById(const DialogTemplate& d, std::int32_t id) {
    for (const DialogControl& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Goes by identifier, not by text: a text found in both templates is still listed if its control's
// identifier is missing from b. Template order and repeats are kept.
std::vector<std::u16string> TextsOnlyIn(const DialogTemplate& a, const DialogTemplate& b) {
    std::vector<std::u16string> only;
    for (const DialogControl& c : a.controls)
        if (!ById(b, c.id)) only.push_back(c.title.text);
    return only;
}

TEST(MainPage, LayoutsShareTheirCommonControlsAndDifferAsTheUserInterfaceExpects) {
    const DialogTemplate& ltr = Dialog(kMainPage);
    const DialogTemplate& rtl = Dialog(kMainPageRtl);

    for (const DialogControl& c : ltr.controls) {
        const DialogControl* twin = ById(rtl, c.id);
        // Controls without a twin are accounted for by the two lists below.
        if (!twin) continue;
        EXPECT_EQ(twin->ClassName(), c.ClassName()) << c.id;
        EXPECT_EQ(twin->title, c.title) << c.id;
        // Only visibility is compared, because position, size and the other style bits may differ
        // between the layouts.
        EXPECT_EQ(twin->style & kWsVisible, c.style & kWsVisible) << c.id;
    }
    // Comparing vectors makes order and repeats count, so moving a control within the template can
    // fail this as well as adding one.
    EXPECT_EQ(TextsOnlyIn(ltr, rtl), (std::vector<std::u16string>{u"COLOR OPTIONS", u"P&RINT IN COLOR",
                                                                  u"P&RINT IN GRAY SCALE", u"", u"CO&LOR MANAGEMENT", u""}));
    EXPECT_EQ(TextsOnlyIn(rtl, ltr),
              (std::vector<std::u16string>{u"RESIZING OPTIONS", u"PRINT AT ACTUAL SIZE", u"SCALE TO PAPER SIZE", u"",
                                           u"QV VERIDAN TECHNOLOGIES               ", u"", u"REMOVE RED EYE",
                                           u"&FACTORY DEFAULTS"}));

    const auto basicLtr = ControlsWithText(ltr, u"BASIC OPTIONS");
    const auto basicRtl = ControlsWithText(rtl, u"BASIC OPTIONS");
    ASSERT_EQ(basicLtr.size(), 1u);
    ASSERT_EQ(basicRtl.size(), 1u);
    // The same group box is 171 - 123 = 48 units shorter in the right-to-left layout.
    EXPECT_EQ(basicLtr[0]->cy, 171);
    EXPECT_EQ(basicRtl[0]->cy, 123);

    const auto veridan = ControlsWithText(rtl, u"QV VERIDAN TECHNOLOGIES               ");
    ASSERT_EQ(veridan.size(), 1u) << "the group caption keeps its 15 trailing spaces";
    EXPECT_EQ(veridan[0]->exStyle, kWsExRtlReading);
    // These two must exist and start hidden; a missing control stops the test before its style is
    // read.
    for (const char16_t* hidden : {u"REMOVE RED EYE", u"&FACTORY DEFAULTS"}) {
        const auto found = ControlsWithText(rtl, hidden);
        ASSERT_EQ(found.size(), 1u) << ToUtf8(hidden);
        EXPECT_EQ(found[0]->style & kWsVisible, 0u) << ToUtf8(hidden);
    }
}

}  // namespace
