// The control identifiers the user interface addresses: the ranges of the
// main page, the colour page and the support dialogs, and no identifier used
// twice in one template.

#include <set>

#include <gtest/gtest.h>

#include "DialogTable.h"
#include "ZeltuiModule.h"

using namespace zeltui_test;

namespace {

struct Range {
    std::int32_t first, last;
};

std::set<std::int32_t> Ids(std::initializer_list<std::uint32_t> dialogs) {
    std::set<std::int32_t> ids;
    for (const std::uint32_t d : dialogs)
        for (const DialogControl& c : Dialog(d).controls)
            if (c.id != -1) ids.insert(c.id);
    return ids;
}

std::set<std::int32_t> Span(std::initializer_list<Range> ranges) {
    std::set<std::int32_t> ids;
    for (const Range r : ranges)
        for (std::int32_t id = r.first; id <= r.last; ++id) ids.insert(id);
    return ids;
}

// Every identifier lies in the ranges, and every identifier of the ranges is
// carried by a control.
void ExpectWithin(const std::set<std::int32_t>& ids, std::initializer_list<Range> ranges) {
    const std::set<std::int32_t> allowed = Span(ranges);
    for (const std::int32_t id : ids) EXPECT_TRUE(allowed.contains(id)) << id;
    for (const std::int32_t id : allowed) EXPECT_TRUE(ids.contains(id)) << id;
}

TEST(ControlIds, MainPageUsesItsRanges) {
    ExpectWithin(Ids({kMainPage, kMainPageRtl}),
                 {{1001, 1037}, {1040, 1042}, {1052, 1052}, {1118, 1119}, {1346, 1349}, {1361, 1362}});
}

TEST(ControlIds, ColourPageUsesItsRangesAndSharesTheColourControlsWithTheMainPage) {
    const std::set<std::int32_t> colour = Ids({103, 168});
    ExpectWithin(colour, {{1040, 1049}, {1052, 1052}, {1118, 1127}});
    const std::set<std::int32_t> main = Ids({kMainPage});
    for (const std::int32_t shared : {1040, 1041, 1042, 1052, 1118, 1119}) {
        EXPECT_TRUE(colour.contains(shared)) << shared;
        EXPECT_TRUE(main.contains(shared)) << shared;
    }
}

// The support dialogs fill their ranges: 457-461 and 839-877 in the full
// form, 462-466 and 878-885 in the short one.
TEST(ControlIds, SupportDialogsFillTheirRanges) {
    constexpr std::int32_t kOk = 1, kCancel = 2;
    EXPECT_EQ(Ids({212}), Span({{kOk, kCancel}, {457, 461}, {839, 877}}));
    EXPECT_EQ(Ids({214}), Span({{kOk, kCancel}, {462, 466}, {878, 885}}));
    for (const std::uint32_t d : {212u, 214u})
        for (const DialogControl& c : Dialog(d).controls)
            if (c.id >= 457 && c.id <= 466) {
                EXPECT_EQ(c.ClassName(), u"Edit") << "number field " << c.id;
            }
}

TEST(ControlIds, TheResolutionBoxesShareOneSetAndTheThirdHasItsOwn) {
    EXPECT_EQ(Ids({124}), Ids({133}));
    const std::set<std::int32_t> first = Ids({124}), third = Ids({162});
    for (const std::int32_t id : third) EXPECT_TRUE(id == 1 || !first.contains(id)) << id;
    EXPECT_EQ(third.size(), first.size());
}

TEST(ControlIds, NoIdentifierTwiceInOneTemplate) {
    for (const DialogRow& row : kDialogTable)
        for (const std::uint32_t id : {row.ltr, row.rtl}) {
            std::set<std::int32_t> seen;
            for (const DialogControl& c : Dialog(id).controls)
                if (c.id != -1) {
                    EXPECT_TRUE(seen.insert(c.id).second) << "dialog " << id << " control " << c.id;
                }
        }
}

}  // namespace
