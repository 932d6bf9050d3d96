// The print-mode record readers over databases written from readable source:
// PMSpec, Transition and Shingler records read back field by field, and
// malformed records refused instead of read past their end.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"

namespace {

// Fields of a store line in order: row value, horizontal and vertical resolution, divisions,
// plane. The two lines differ, so a test can see that entries keep their order.
const char* kStore = "  store 592 1200 1200 4 1\n  store 600 600 600 1 0\n";

std::string PmSpec(const std::string& body) { return SubTableText("pmspec", "  pmspec\n" + body + "  end\n"); }

TEST(PmSpecRecords, ReadBackFieldByField) {
    EngineDb db(PmSpec("  planes 0 1 2 3 6\n  machine 3\n  spec 300000000\n" + std::string(kStore)));
    CPrintModeAbstraction abstraction(&db.Config());
    ASSERT_TRUE(abstraction.IsValid());
    EXPECT_EQ(abstraction.GetRoute(), CPrintModeAbstraction::ResourceRoute);
    EXPECT_EQ(abstraction.GetStateMachineNumber(), 3);
    EXPECT_EQ(abstraction.GetSpecValue(), 300000000u);
    // The map is handed back with its end mark, 6.
    EXPECT_EQ(abstraction.GetPlaneMap(), (std::vector<std::uint8_t>{0, 1, 2, 3, 6}));
    const auto store = abstraction.GetStoreInfo();
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0].rowValue, 592);
    EXPECT_EQ(store[0].horizontalResolution, 1200);
    EXPECT_EQ(store[0].verticalResolution, 1200);
    EXPECT_EQ(store[0].divisions, 4);
    EXPECT_EQ(store[0].plane, 1);
    EXPECT_EQ(store[1].rowValue, 600);
    // Started at -1 so that the zeros expected below must have been written by the call.
    int rows = -1, columns = -1;
    DbView table;
    abstraction.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_TRUE(table.Empty());
}

TEST(PmSpecRecords, DivisionOrderTableWhenRowsAndColumnsAreGiven) {
    EngineDb db(PmSpec("  planes 0 6\n  machine 2\n  store 0 600 600 4 0\n  division 2 3 1 2 3 4 5 6\n"));
    CPrintModeAbstraction abstraction(&db.Config());
    ASSERT_TRUE(abstraction.IsValid());
    int rows = 0, columns = 0;
    DbView table;
    abstraction.GetDivisionOrderTable(rows, columns, table);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    ASSERT_EQ(table.Size(), 6u);
    // Two rows of three columns are six bytes; index 5 is the last of them.
    EXPECT_EQ(table.U8(5), 6);
}

// Every limit the engine divides or indexes by, one broken at a time.
TEST(PmSpecRecords, BrokenRecordsLeaveNoPrintMode) {
    // Each body is whole but for the fault its name gives. Machines 0 and 6 try both ends of the
    // range, and the division table announces 4 * 4 = 16 entries but brings 3.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"machine 0", "  planes 0 6\n  machine 0\n  store 0 600 600 1 0\n"},
        {"machine 6", "  planes 0 6\n  machine 6\n  store 0 600 600 1 0\n"},
        {"no store info", "  planes 0 6\n  machine 2\n"},
        {"seven store entries", "  planes 0 6\n  machine 2\n" + [] {
             std::string s;
             for (int i = 0; i < 7; ++i) s += "  store 0 600 600 1 0\n";
             return s;
         }()},
        {"store plane 6", "  planes 0 6\n  machine 2\n  store 0 600 600 1 6\n"},
        {"store resolution 0", "  planes 0 6\n  machine 2\n  store 0 600 0 1 0\n"},
        {"map without end", "  planes 0 1\n  machine 2\n  store 0 600 600 1 0\n"},
        {"map plane 9", "  planes 0 9 6\n  machine 2\n  store 0 600 600 1 0\n"},
        {"empty map", "  machine 2\n  store 0 600 600 1 0\n"},
        {"division table short", "  planes 0 6\n  machine 2\n  store 0 600 600 1 0\n  division 4 4 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineDb db(PmSpec(c.body));
        CPrintModeAbstraction abstraction(&db.Config());
        // A refused record must leave no parts behind: callers see machine 0 and empty lists, so
        // nothing half read can be used.
        EXPECT_FALSE(abstraction.IsValid());
        EXPECT_EQ(abstraction.GetStateMachineNumber(), 0);
        EXPECT_TRUE(abstraction.GetStoreInfo().empty());
        EXPECT_TRUE(abstraction.GetPlaneMap().empty());
    }
}

TEST(PmSpecRecords, NoPmSpecRecordLeavesNoPrintMode) {
    // The recorder stands before the abstraction is made, so that it catches the message raised
    // while the record is looked for.
    AssertRecorder checks;
    EngineDb db("");
    CPrintModeAbstraction abstraction(&db.Config());
    EXPECT_FALSE(abstraction.IsValid());
    EXPECT_TRUE(checks.Fired("Couldn't load PMSpec Resource"));
}

// ---- Transition records

struct Reader {
    explicit Reader(const std::string& transitions)
        : db(SubTableText("transition", transitions)), abstraction(&db.Config()) {
        abstraction.CreatePMM();
    }
    // Returns the element's type number, such as 1 for Advance, 9 for PrintKColor1 and 23 for
    // Empty, or kReadFault. A successful call moves the cursor on and fills params, status and
    // trailer anew, so a test checks them before it calls again.
    int Next(int id) { return abstraction.GetNextTransitionElement(params, status, trailer, id); }

    // Declared before the abstraction: members are built in this order and destroyed in reverse,
    // and the abstraction is given a pointer to this database's config.
    EngineDb db;
    CPrintModeAbstraction abstraction;
    ElementParams params;
    int status = -1;
    ElementTrailer trailer{};
};

TEST(TransitionRecords, ElementsComeBackInOrderWithTheirTrailers) {
    Reader r("  transition 7 when Constant 1\n"
             "    Advance continue 2 3 1200\n"
             "    PrintKColor1 yield 0 7 25 386 1200 2 0 1 3 9 199 1200 11 0 1 0 15 trailer 0 1 8 8 15 3\n"
             "    Empty finished\n"
             "  end\n");
    ASSERT_EQ(r.Next(7), 1);
    EXPECT_EQ(r.status, ElementContinue);
    EXPECT_EQ(r.params.Count(), 3);
    // P counts from 1: the Advance record's 2, 3 and 1200 are P(1) to P(3), and a place past the
    // count reads 0.
    EXPECT_EQ(r.params.P(2), 3);
    EXPECT_EQ(r.params.P(3), 1200);
    EXPECT_EQ(r.params.P(4), 0);
    // The record gives no trailer, and this is the one filled in for it.
    EXPECT_EQ(r.trailer, (ElementTrailer{8, 8, 8, 8, 0, 3}));
    ASSERT_EQ(r.Next(7), 9);
    EXPECT_EQ(r.status, ElementYield);
    EXPECT_EQ(r.params.Count(), 17);
    EXPECT_EQ(r.params.P(2), 7);
    EXPECT_EQ(r.params.P(11), 199);
    EXPECT_EQ(r.params.P(17), 15);
    EXPECT_EQ(r.trailer, (ElementTrailer{0, 1, 8, 8, 15, 3}));
    ASSERT_EQ(r.Next(7), 23);
    EXPECT_EQ(r.status, Finished);
    EXPECT_EQ(r.params.Count(), 0);
    // The cursor is never rewound: past the stream there is nothing to read.
    EXPECT_EQ(r.Next(7), kReadFault);
}

TEST(TransitionRecords, ConditionParametersAndTheirCount) {
    Reader r("  transition 12 when Distance 1 0 5 200 1 7\n    Empty finished\n  end\n"
             "  transition 13 when CountMod 1 2 3 4 5 6 7 8 9 count 10\n    Empty finished\n  end\n");
    // The result is the condition's type number: 1 for Distance, and 10 for CountMod below.
    ASSERT_EQ(r.abstraction.GetStateSequenceElement(r.params, 12), 1);
    EXPECT_EQ(r.params.Count(), 6);
    EXPECT_EQ(r.params.P(4), 200);
    EXPECT_EQ(r.params.P(6), 7);
    EXPECT_EQ(r.params.P(7), 0);
    AssertRecorder checks;
    ASSERT_EQ(r.abstraction.GetStateSequenceElement(r.params, 13), 10);
    // A count of 10 raises the assertion but is not refused: the count is kept, the nine given
    // parameters are read, and the tenth reads 0.
    EXPECT_TRUE(checks.Fired("Too many paramters for State Sequence Element"));
    EXPECT_EQ(r.params.Count(), 10);
    EXPECT_EQ(r.params.P(9), 9);
    EXPECT_EQ(r.params.P(10), 0);
}

TEST(TransitionRecords, ReadsThatWouldLeaveTheRecordAreRefused) {
    {
        // A stream without its finishing record runs into the end of the record.
        Reader r("  transition 3 when Constant 1\n    Advance continue 2 3 1200\n  end\n");
        // The first element is whole and still comes back; the fault shows only when the next one
        // is asked for.
        EXPECT_EQ(r.Next(3), 1);
        EXPECT_EQ(r.Next(3), kReadFault);
    }
    {
        // More parameters than the block holds.
        std::string params;
        for (int i = 0; i < 37; ++i) params += " 1";
        Reader r("  transition 3 when Constant 1\n    type 16 finished" + params + "\n  end\n");
        // All 37 parameters are in the record, so the refusal comes from the size of the block and
        // not from the record's end.
        EXPECT_EQ(r.Next(3), kReadFault);
    }
    {
        AssertRecorder checks;
        Reader r("  transition 3 when Constant 1\n    Empty finished\n  end\n");
        // Ids 4, 0 and 59 have no record in this database. A missing one gives a read fault rather
        // than an empty element, in the element reader and the condition reader alike.
        EXPECT_EQ(r.Next(4), kReadFault);
        EXPECT_EQ(r.abstraction.GetStateSequenceElement(r.params, 4), kReadFault);
        EXPECT_EQ(r.Next(0), kReadFault);
        EXPECT_EQ(r.Next(59), kReadFault);
        EXPECT_TRUE(checks.Fired("Missing transition resource"));
    }
}

// ---- Shingler records

struct Shinglers {
    explicit Shinglers(const std::string& records, std::int16_t replacementOff = 0)
        : db(SubTableText("shingler", records)), abstraction(&db.Config()) {
        abstraction.CreateShingleSelectorDescriptor();
        inputs.replacementOff = replacementOff;
    }
    // No value means the print mode is refused; an empty list means the selector has no shinglers.
    // The tests below rely on the difference.
    std::optional<ShinglerList> Build(int selector) { return abstraction.BuildShinglers(selector, inputs); }

    EngineDb db;
    CPrintModeAbstraction abstraction;
    ShinglerBuildInputs inputs;
};

TEST(ShinglerRecords, SharedEntriesUseTheMasksOfTheLastOwnerBeforeThem) {
    // The second and fourth entries have no mask of their own: the second takes the 8 by 16 masks
    // of the first, the fourth the 4 by 8 masks of the third, the nearest owner before it.
    Shinglers s("  shingler 1 passes 2 resolution 600 1200 h10 -3 h22 11\n"
                "    entry pen 1 kind 1 levels 1 type 2 subsweeps 1 a 5 rowshift 6 d 0 mask 8 16 columns values 7 -1\n"
                "    entry pen 2 kind 2 shared b 9\n"
                "    entry pen 3 kind 3 mask 4 8 rows\n"
                "    entry pen 4 kind 1 shared\n"
                "  end\n");
    auto list = s.Build(1);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    const CFirmwareShingler& first = *(*list)[0];
    EXPECT_EQ(first.GetPenId(), 1);
    EXPECT_EQ(first.GetKind(), 1u);
    EXPECT_EQ(first.GetPassCount(), 2);
    EXPECT_EQ(first.Values().maskResolution, 600);
    EXPECT_EQ(first.Values().secondMaskResolution, 1200);
    EXPECT_EQ(first.Values().headerValue10, -3);
    EXPECT_EQ(first.Values().headerValue22, 11);
    EXPECT_EQ(first.Values().entryValueA, 5);
    EXPECT_EQ(first.Values().rowShift, 6);
    const MaskDescriptor* pass0 = first.GetCurrentProvider()->GetMask();
    EXPECT_EQ(pass0->rows, 8);
    EXPECT_EQ(pass0->columns, 16);
    EXPECT_EQ(pass0->valuesPresent, 1);
    EXPECT_EQ(pass0->valueA, 7u);
    // The record's -1 comes back as its unsigned bit pattern.
    EXPECT_EQ(pass0->valueB, 0xFFFFFFFFu);
    ASSERT_NE(pass0->maskData, nullptr);
    ASSERT_NE(pass0->packedMask, nullptr);
    // The stored mask set: 8 rows of 16 columns repeated to one word (4 bytes
    // a row), three sets of 32 bytes; the columns pattern over two passes
    // fires the even columns on pass 0, in every set.
    const std::uint8_t header[] = {8, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 32, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), pass0->maskData));
    // 0xAA is 10101010 with column 0 in the top bit, so columns 0, 2, 4 and 6 fire.
    EXPECT_EQ(pass0->maskData[16], 0xAA);
    EXPECT_EQ(pass0->maskData[16 + 3], 0xAA);
    // The last byte of the third set: 16 header bytes, two sets of 32, seven rows of 4 and then 3
    // give index 111 of 112 bytes.
    EXPECT_EQ(pass0->maskData[16 + 2 * 32 + 7 * 4 + 3], 0xAA);
    // The shared entries point at the very same stored masks.
    EXPECT_EQ((*list)[1]->GetCurrentProvider()->GetMask()->maskData, pass0->maskData);
    // Sharing covers the masks; the entry's own values, here b 9, are still read from the entry.
    EXPECT_EQ((*list)[1]->Values().entryValueB, 9);
    EXPECT_EQ((*list)[2]->GetCurrentProvider()->GetMask()->rows, 4);
    EXPECT_EQ((*list)[3]->GetCurrentProvider()->GetMask()->maskData,
              (*list)[2]->GetCurrentProvider()->GetMask()->maskData);
    EXPECT_EQ((*list)[3]->GetCurrentProvider()->GetMask()->valuesPresent, 0);
}

TEST(ShinglerRecords, PassesCycleAndAPassBeyondTheCountIsRefused) {
    Shinglers s("  shingler 0 passes 2\n    entry pen 0 mask 2 2 columns\n  end\n"
                "  shingler 2 passes 1\n    entry pen 0 mask 2 2 full\n  end\n");
    auto two = s.Build(0);
    ASSERT_TRUE(two);
    CFirmwareShingler& shingler = *(*two)[0];
    const MaskDescriptor* pass0 = shingler.GetCurrentProvider()->GetMask();
    shingler.NextPass();
    EXPECT_EQ(shingler.GetCurrentPass(), 1);
    EXPECT_NE(shingler.GetCurrentProvider()->GetMask(), pass0);
    shingler.NextPass();
    // With two passes NextPass goes from 0 to 1 and back to 0, and must find the very descriptor
    // seen at first.
    EXPECT_EQ(shingler.GetCurrentProvider()->GetMask(), pass0);
    AssertRecorder checks;
    // The passes are 0 and 1 here. Pass 2 raises the message and is not taken; the shingler is
    // still on 0, where it stood.
    shingler.SetPass(2);
    EXPECT_TRUE(checks.Fired("Invalid Pass Number"));
    EXPECT_EQ(shingler.GetCurrentPass(), 0);
    auto one = s.Build(2);
    ASSERT_TRUE(one);
    (*one)[0]->NextPass();
    EXPECT_EQ((*one)[0]->GetCurrentPass(), 0);
}

TEST(ShinglerRecords, EmptyAndMissingSelectorsHaveNoShinglers) {
    Shinglers s("  shingler 3 empty\n  end\n");
    auto empty = s.Build(3);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Selector 4 has no record at all, selector 3 one marked empty; both give a list without
    // shinglers, not a refusal.
    auto missing = s.Build(4);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
}

TEST(ShinglerRecords, ReplacementOffLeavesTheDescriptorsWithoutMasks) {
    Shinglers s("  shingler 0 passes 1\n    entry pen 0 mask 2 2 full values 1 2\n  end\n", 1);
    auto list = s.Build(0);
    ASSERT_TRUE(list);
    const MaskDescriptor* mask = (*list)[0]->GetCurrentProvider()->GetMask();
    EXPECT_EQ(mask->maskData, nullptr);
    EXPECT_EQ(mask->packedMask, nullptr);
    // The record does carry values 1 and 2; with replacement off they are left out together with
    // the masks, while the shape is still filled in.
    EXPECT_EQ(mask->valuesPresent, 0);
    EXPECT_EQ(mask->rows, 2);
}

TEST(ShinglerRecords, GeneratedMasksAndPackedSizesComeFromTheMaskerSeams) {
    Shinglers s("  shingler 0 passes 2\n"
                "    entry pen 3 kind 4 levels 9 8 type 3 subsweeps 2 rowshift 7 d 4 params 11 22 33\n"
                "  end\n");
    std::vector<GeneratedMaskRequest> requests;
    ShinglerServices services;
    // The last byte of the returned mask is the number of the call, which tells the masks of the
    // two passes apart. Three levels are returned where the entry has two, to bring on the
    // assertion checked below.
    services.generate = [&](const GeneratedMaskRequest& request) -> std::optional<GeneratedMask> {
        requests.push_back(request);
        return GeneratedMask{{1, 2, 3, static_cast<std::uint8_t>(requests.size())}, {0x105, 0x106, 0x107}};
    };
    services.packedSize = [](const MaskDescriptor&, int type, int subSweeps, int unit) {
        // Each argument gets its own decimal place, so a swapped one shows: type 3, 2 sub-sweeps
        // and unit 4 give 300 + 20 + 4 = 324.
        return static_cast<std::uint32_t>(100 * type + 10 * subSweeps + unit);
    };
    // The inputs hold a pointer, so the function put into services further down is the one the
    // next Build finds.
    s.inputs.services = &services;
    s.inputs.maskerMemory = 5000;
    AssertRecorder checks;
    auto list = s.Build(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(requests.size(), 2u);  // one mask a pass
    EXPECT_EQ(requests[0].parameterRecord.U32(0), 11u);
    // U32 takes a byte offset: the parameters 11, 22 and 33 lie at 0, 4 and 8.
    EXPECT_EQ(requests[0].parameterRecord.U32(8), 33u);
    EXPECT_EQ(requests[0].rowShift, 7);
    EXPECT_EQ(requests[0].maskType, 3);
    EXPECT_EQ(requests[0].subSweeps, 2);
    EXPECT_EQ(requests[0].packingUnit, 4);
    EXPECT_EQ(requests[0].maskerMemory, 5000u);
    EXPECT_TRUE(checks.Fired("doh - too many levels passed back from FW masker"));
    CFirmwareShingler& shingler = *(*list)[0];
    EXPECT_EQ(shingler.Values().packedMaskSize, 324u);
    const MaskDescriptor* pass0 = shingler.GetCurrentProvider()->GetMask();
    // Of the returned 0x105, 0x106 and 0x107, the low bytes 5 and 6 are kept and the third level
    // is dropped.
    EXPECT_EQ(pass0->levels, (std::vector<std::uint8_t>{5, 6}));  // the entry holds two
    EXPECT_EQ(pass0->ownedMask, (std::vector<std::uint8_t>{1, 2, 3, 1}));
    EXPECT_EQ(pass0->packedMask, pass0->ownedMask.data());
    shingler.NextPass();
    EXPECT_EQ(shingler.GetCurrentProvider()->GetMask()->ownedMask[3], 2);
    // A masker that cannot build the mask refuses the print mode.
    services.generate = [](const GeneratedMaskRequest&) { return std::optional<GeneratedMask>(); };
    EXPECT_FALSE(s.Build(0));
}

TEST(ShinglerRecords, MalformedRecordsAreRefused) {
    // Each record breaks the rule its name gives. A shared first entry has no owner before it to
    // take masks from, and the generated entry is refused because these inputs are given no
    // services.
    const struct {
        const char* what;
        const char* record;
    } cases[] = {
        {"entry kind 5", "  shingler 0 passes 1\n    entry kind 5 mask 2 2 full\n  end\n"},
        {"entry kind 0", "  shingler 0 passes 1\n    entry kind 0 mask 2 2 full\n  end\n"},
        {"no passes", "  shingler 0 passes 0\n    entry mask 2 2 full\n  end\n"},
        {"nine levels", "  shingler 0 passes 1\n    entry levelcount 9 mask 2 2 full\n  end\n"},
        {"pen 30", "  shingler 0 passes 1\n    entry pen 30 mask 2 2 full\n  end\n"},
        {"five sub-sweeps", "  shingler 0 passes 1\n    entry subsweeps 5 mask 5 2 full\n  end\n"},
        {"first entry shared", "  shingler 0 passes 1\n    entry shared mask 2 2 full\n  end\n"},
        {"unknown kind", "  shingler 0 kind 3 passes 1\n    entry mask 2 2 full\n  end\n"},
        {"generated without a masker", "  shingler 0 passes 1\n    entry kind 4 params 1 2 3\n  end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shinglers s(c.record);
        // An empty list would fail here too, since the optional would then hold a value: a
        // malformed record must give none at all.
        EXPECT_FALSE(s.Build(0));
    }
}

}  // namespace
