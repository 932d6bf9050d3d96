// The three-pen print elements made from their records: which pens, planes,
// pen kind, speeds and rows each sweep carries, how the merged sweeps order
// their pens, and the records refused before a page starts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "DalmorBench.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

namespace {

using Words = std::vector<std::int32_t>;
using Trailer = std::array<std::int32_t, 6>;

struct Bench : DalmorBench {
    using DalmorBench::DalmorBench;

    ElementBuild Make(int type, const Words& words, Trailer trailer = {0, 1, 2, 20, 3, 3}) {
        ElementParams params;
        params.words[0] = static_cast<std::int32_t>(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) params.words[i + 1] = words[i];
        return BuildElement(type, params, trailer, TransitionBuildParams{&abstraction, &modIndex, 1});
    }
    std::unique_ptr<CSweep> Run(CTransitionElement& element) {
        int status = -1;
        auto sweep = element.Execute(cutter, store, status);
        EXPECT_EQ(status, 1);
        return sweep;
    }

    CPrintModeAbstraction abstraction{&config};
    CModIndex modIndex;
};

// A group spec: nozzles, firing resolution, overlap rows, mask value, shingler
// pass, partitions.
Words Group(std::int32_t first, std::int32_t last, std::int32_t maskValue = 0, std::int32_t pass = 0) {
    return {first, last, 600, 0, maskValue, pass, 0};
}

Words Record(std::initializer_list<Words> groups, std::int32_t cap) {
    Words w{0};
    for (const Words& g : groups) w.insert(w.end(), g.begin(), g.end());
    w.push_back(cap);
    return w;
}

struct PenView {
    std::uint32_t id;
    int plane;
    std::uint32_t selector;
};

std::vector<PenView> Pens(const SweepInfo& info) {
    std::vector<PenView> pens;
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        pens.push_back({info.pens[i]->penId, info.pens[i]->range.plane, info.pens[i]->shingleSelector});
    }
    return pens;
}

bool operator==(const PenView& a, const PenView& b) {
    return a.id == b.id && a.plane == b.plane && a.selector == b.selector;
}

// Trailer: black on selector 1, colour on 2, photo on 5; speed 20, direction 3.
constexpr Trailer kTrailer{1, 2, 5, 20, 3, 3};
const std::vector<PenView> kBlack{{0, 0, 1}};
const std::vector<PenView> kColour{{1, 1, 2}, {2, 1, 2}, {3, 1, 2}};
const std::vector<PenView> kPhoto{{4, 2, 5}, {5, 2, 5}, {6, 2, 5}};

std::vector<PenView> Join(std::initializer_list<std::vector<PenView>> parts) {
    std::vector<PenView> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every print type over a page with data on all three pens: one sweep whose
// pens, pen kind and speeds follow the type's merge rule.
TEST(DalmorPrintElements, EachTypePrintsItsPensInMergeOrder) {
    const struct {
        const char* what;
        int type;
        Words words;
        std::vector<PenView> pens;
        int penKind;
    } cases[] = {
        {"black", 5, Record({Group(1, 40)}, 12), kBlack, 0},
        {"colour", 7, Record({Group(1, 40)}, 12), kColour, 1},
        {"photo", 8, Record({Group(1, 40)}, 12), kPhoto, 4},
        // Equal positions: the second group's pen kind.
        {"black + colour", 9, Record({Group(1, 40), Group(1, 40)}, 12), Join({kColour, kBlack}), 1},
        {"black + photo", 10, Record({Group(1, 40), Group(1, 40)}, 12), Join({kPhoto, kBlack}), 0},
        {"colour + photo", 11, Record({Group(1, 40), Group(1, 40)}, 12), Join({kColour, kPhoto}), 4},
        {"black + colour + photo", 12, Record({Group(1, 40), Group(1, 40), Group(1, 40)}, 12),
         Join({kColour, kPhoto, kBlack}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.Rows(30, {0, 1, 2});
        AssertRecorder checks;
        ElementBuild built = b.Make(c.type, c.words, kTrailer);
        ASSERT_TRUE(built.ok);
        ASSERT_NE(built.element, nullptr);
        built.element->SetStatus(1);
        auto sweep = b.Run(*built.element);
        ASSERT_NE(sweep, nullptr);
        SweepInfo info;
        sweep->GetInfo(info);
        EXPECT_EQ(Pens(info), c.pens);
        EXPECT_EQ(info.penKind, c.penKind);
        EXPECT_EQ(info.carriageSpeed, 20u);
        EXPECT_EQ(info.returnSpeed, 12u);  // the cap itself, though below the carriage speed
        EXPECT_EQ(info.direction, 3u);
        EXPECT_EQ(info.position, 0);
        for (std::uint32_t i = 0; i < info.penCount; ++i) {
            // 30 rows of data at two page locations a row: nozzles 1..30.
            EXPECT_EQ(info.pens[i]->firstNozzle, 1u);
            EXPECT_EQ(info.pens[i]->lastNozzle, 30u);
            EXPECT_EQ(info.pens[i]->range.first, 0);
            EXPECT_EQ(info.pens[i]->range.last, 58);
        }
        // Windows in pen order, one per plane.
        std::vector<int> windowPlanes;
        for (const LineRange& w : sweep->GetRanges()) windowPlanes.push_back(w.plane);
        std::vector<int> expected;
        for (const PenView& p : c.pens) {
            if (expected.empty() || expected.back() != p.plane) expected.push_back(p.plane);
        }
        EXPECT_EQ(windowPlanes, expected);
        EXPECT_FALSE(checks.Fired("Should be equal!"));
        EXPECT_FALSE(checks.Fired("Should be 3"));
    }
}

// A merge whose other group has nothing to print hands out the printing
// group's sweep as it is.
TEST(DalmorPrintElements, AGroupWithoutDataLeavesTheOtherSweepUnchanged) {
    const struct {
        const char* what;
        int type;
        std::initializer_list<int> data;
        std::vector<PenView> pens;
        int penKind;
    } cases[] = {
        {"colour + photo, no photo data", 11, {1}, kColour, 1},
        {"colour + photo, no colour data", 11, {2}, kPhoto, 4},
        {"black + colour, black only", 9, {0}, kBlack, 0},
        {"all three, photo only", 12, {2}, kPhoto, 4},
        {"all three, black and colour", 12, {0, 1}, Join({kColour, kBlack}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.Rows(30, c.data);
        const Words words = c.type == 12 ? Record({Group(1, 40), Group(1, 40), Group(1, 40)}, 20)
                                         : Record({Group(1, 40), Group(1, 40)}, 20);
        ElementBuild built = b.Make(c.type, words, kTrailer);
        ASSERT_NE(built.element, nullptr);
        built.element->SetStatus(1);
        auto sweep = b.Run(*built.element);
        ASSERT_NE(sweep, nullptr);
        SweepInfo info;
        sweep->GetInfo(info);
        EXPECT_EQ(Pens(info), c.pens);
        EXPECT_EQ(info.penKind, c.penKind);
    }
}

TEST(DalmorPrintElements, NothingToPrintGivesNoSweepButTheStatus) {
    Bench b;
    ElementBuild built = b.Make(12, Record({Group(1, 40), Group(1, 40), Group(1, 40)}, 20), kTrailer);
    ASSERT_NE(built.element, nullptr);
    built.element->SetStatus(1);
    EXPECT_EQ(b.Run(*built.element), nullptr);
}

// Shift entries 0, 2, 4: the window moves two nozzles lower in the second
// pass of each cycle and four in the third.
TEST(DalmorPrintElements, KModShiftsTheBlackWindowPassByPass) {
    Bench b;
    b.Rows(100, {0});
    // Nozzles 11..20, mode 0, 600 dpi, three shifts.
    ElementBuild built = b.Make(6, {11, 20, 0, 600, 0, 2, 4, 3}, kTrailer);
    ASSERT_TRUE(built.ok);
    ASSERT_NE(built.element, nullptr);
    built.element->SetStatus(1);
    EXPECT_EQ(b.modIndex.GetModulus(), 3u);
    for (std::uint32_t pass : {0u, 1u, 2u}) {
        SCOPED_TRACE(pass);
        Bench fresh;  // unswept rows for every pass
        fresh.Rows(100, {0});
        ElementBuild element = fresh.Make(6, {11, 20, 0, 600, 0, 2, 4, 3}, kTrailer);
        ASSERT_NE(element.element, nullptr);
        element.element->SetStatus(1);
        fresh.modIndex.SetIndex(pass);
        auto sweep = fresh.Run(*element.element);
        ASSERT_NE(sweep, nullptr);
        SweepInfo info;
        sweep->GetInfo(info);
        ASSERT_EQ(info.penCount, 1u);
        const std::int32_t shift = static_cast<std::int32_t>(2 * pass);
        EXPECT_EQ(info.pens[0]->range.first, (10 + shift) * 2);
        EXPECT_EQ(info.pens[0]->range.last, (19 + shift) * 2);
        EXPECT_EQ(info.pens[0]->shingleSelector, 1u);
        EXPECT_EQ(info.returnSpeed, 20u);  // the carriage speed is the cap
        EXPECT_EQ(info.penKind, 0);
    }
}

TEST(DalmorPrintElements, AShinglerPassWordSetsTheGroupsSelectorFirst) {
    Bench b;
    b.Rows(30, {0, 1});
    ElementBuild built = b.Make(9, Record({Group(1, 40, 0, 3), Group(1, 40, 7, 0)}, 20), kTrailer);
    ASSERT_NE(built.element, nullptr);
    built.element->SetStatus(1);
    auto sweep = b.Run(*built.element);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(b.cutter.passes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}}));
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.pens[0]->maskValue, 7u);  // colour pens first
    EXPECT_EQ(info.pens[3]->maskValue, 0u);
}

// Nothing below the page's last usable row is printed; a window that starts
// below it prints nothing.
TEST(DalmorPrintElements, WindowsStopAtTheLastUsableRow) {
    Bench b(20);  // 20 rows: page locations 0..39
    b.Rows(20, {0});
    ASSERT_EQ(b.store.GetLastUsablePgLoc(), 39);
    ElementBuild built = b.Make(5, Record({Group(1, 40)}, 20), kTrailer);
    ASSERT_NE(built.element, nullptr);
    built.element->SetStatus(1);
    auto sweep = b.Run(*built.element);
    ASSERT_NE(sweep, nullptr);
    SweepInfo info;
    sweep->GetInfo(info);
    EXPECT_EQ(info.pens[0]->range.last, 38);
    EXPECT_EQ(info.pens[0]->lastNozzle, 20u);

    Bench below(20);
    below.Rows(20, {0});
    below.store.Advance(40);  // the whole window lies below the page
    ElementBuild late = below.Make(5, Record({Group(1, 40)}, 20), kTrailer);
    ASSERT_NE(late.element, nullptr);
    late.element->SetStatus(1);
    EXPECT_EQ(below.Run(*late.element), nullptr);
}

// Records the heads cannot print are refused when the machine is built, so
// the print mode is not used and the page fails instead of printing them.
TEST(DalmorPrintElements, RecordsOutsideTheHeadsLimitsAreRefused) {
    const struct {
        const char* what;
        int type;
        Words words;
        Trailer trailer;
        const char* check;
    } cases[] = {
        {"nozzle 417", 5, Record({Group(1, 417)}, 20), kTrailer, "Untested!"},
        {"nozzle 0", 7, Record({Group(0, 40)}, 20), kTrailer, "Untested!"},
        {"carriage speed 81", 8, Record({Group(1, 40)}, 20), {1, 2, 5, 81, 3, 3}, "Unsupported Carriage Speed!"},
        {"direction 0", 5, Record({Group(1, 40)}, 20), {1, 2, 5, 20, 0, 3}, "Unsupported Carriage Direction!"},
        {"direction 6", 5, Record({Group(1, 40)}, 20), {1, 2, 5, 20, 6, 3}, "Unsupported Carriage Direction!"},
        {"firing resolution 450", 9, Record({Group(1, 40), {1, 40, 450, 0, 0, 0, 0}}, 20), kTrailer,
         "Untested Firing Resolution!"},
        {"photo group of all three", 12, Record({Group(1, 40), Group(1, 40), Group(1, 500)}, 20), kTrailer,
         "Untested!"},
        {"KMod without shifts", 6, {11, 20, 0, 600, 0, 0, 0, 0}, kTrailer, "Too many shift entries"},
        {"KMod with nine shifts", 6, {11, 20, 0, 600, 0, 1, 2, 9, 4, 5, 6, 7, 8}, kTrailer, "Too many shift entries"},
        {"KMod nozzle 417", 6, {11, 417, 0, 600, 0, 2, 4, 3}, kTrailer, "Untested!"},
        {"a type this module does not have", 17, {1}, kTrailer, "Unknown Transition Sequence Element Type"},
        // Overlap rows times the row height must stay inside the page arithmetic.
        {"overlap of 2^31 - 1 rows", 5, Record({{1, 40, 600, 0x7FFFFFFF, 0, 0, 0}}, 20), kTrailer, nullptr},
        {"overlap of -65536 rows", 7, Record({{1, 40, 600, -0x10000, 0, 0, 0}}, 20), kTrailer, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        AssertRecorder checks;
        ElementBuild built = b.Make(c.type, c.words, c.trailer);
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(built.element, nullptr);
        if (c.check != nullptr) {
            EXPECT_TRUE(checks.Fired(c.check));
        }
    }
}

TEST(DalmorPrintElements, ShiftTablesShareTheMachinesPassCount) {
    Bench b;
    ASSERT_TRUE(b.Make(6, {11, 20, 0, 600, 0, 2, 4, 3}, kTrailer).ok);
    EXPECT_FALSE(b.Make(6, {11, 20, 0, 600, 0, 2, 0, 2}, kTrailer).ok);
}

// Types 13 to 16 are the pass-counter elements, the unrecognised type and the
// empty record; the advances count black rows where a record gives none.
TEST(DalmorPrintElements, TheModulesOtherTypes) {
    Bench b;
    b.modIndex.Configure(4);
    auto set = b.Make(13, {3});
    ASSERT_NE(set.element, nullptr);
    int status = 0;
    set.element->Execute(b.cutter, b.store, status);
    EXPECT_EQ(b.modIndex.Get(), 3u);
    auto step = b.Make(14, {2});
    ASSERT_NE(step.element, nullptr);
    step.element->Execute(b.cutter, b.store, status);
    EXPECT_EQ(b.modIndex.Get(), 1u);
    {
        AssertRecorder checks;
        const auto unknown = b.Make(15, {});
        EXPECT_TRUE(unknown.ok);
        EXPECT_EQ(unknown.element, nullptr);
        EXPECT_TRUE(checks.Fired("Unknown Transition Sequence Element Type"));
    }
    const auto empty = b.Make(16, {});
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.element, nullptr);

    const struct {
        const char* what;
        int type;
        Words words;
        std::int32_t advance;
    } advances[] = {
        {"3 black rows", 1, {3, 0}, 6},
        {"3 black rows, a modifier flag moves the pens all the same", 1, {3, 0, 1}, 6},
        {"3 rows of 1200", 1, {3, 1200}, 3},
        {"advance mod: 5 black rows plus pass 0's 7", 2, {5, 1, 7, 0}, 24},
    };
    for (const auto& c : advances) {
        SCOPED_TRACE(c.what);
        Bench a;
        auto built = a.Make(c.type, c.words);
        ASSERT_TRUE(built.ok);
        ASSERT_NE(built.element, nullptr);
        const std::int32_t before = a.store.GetAdvanceCounter(0);
        built.element->Execute(a.cutter, a.store, status);
        EXPECT_EQ(a.store.GetAdvanceCounter(0) - before, c.advance);
    }
}

}  // namespace
