// The shinglers an uber mode generates: which pens a selector serves, how
// many masks each pen gets, what the masker is told, and masks shared by
// duplicate pens.
#include <gtest/gtest.h>

#include <tuple>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace {

using uberfix::ModeUnderTest;

// The engine here is never built, so the selector mapping is shown not to depend on a mode. Group
// 4 in the table stands for no group and comes with an empty slot mask.
TEST(UberShinglers, SelectorTable) {
    CUberEngine e;
    struct Case {
        int selector, group;
        std::uint32_t slots;
        bool fires;
    };
    // Bit s of the mask stands for slot s: 1 is slot 0 alone, 0x0FFFFFFE is slots 1 to 27.
    // Selectors 6 and 7 map to no group quietly, while 9 and -1 do so with a failed check.
    for (const Case c : {Case{0, 1, 1, false}, Case{1, 1, 0x0FFFFFFE, false}, Case{2, 0, 1, false},
                         Case{3, 3, 1, false}, Case{4, 3, 0x0FFFFFFE, false}, Case{5, 2, 1, false},
                         Case{6, 4, 0, false}, Case{7, 4, 0, false}, Case{9, 4, 0, true}, Case{-1, 4, 0, true}}) {
        SCOPED_TRACE(c.selector);
        AssertRecorder checks;
        // 99 is no row's expected mask, so a call that left slots unwritten would fail the
        // comparison.
        std::uint32_t slots = 99;
        EXPECT_EQ(e.MapShingleSelector(c.selector, slots), c.group);
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(checks.Fired("Invalid shingle selector"), c.fires);
        // For each selector, even the refused ones, the result holds an empty list and is not
        // nullopt; callers have to tell the two apart.
        const auto list = e.BuildShinglers(c.selector, {});
        ASSERT_TRUE(list.has_value());
        EXPECT_TRUE(list->empty());
    }
}

// The record is overwritten after Build, so the expected numbers follow from the values set here,
// and the descriptor must be filled from the record as it stands at the call.
TEST(UberShinglers, DescriptorFromASelectorRecord) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    UberSelector& sel = e.Selector(1, 1);
    ASSERT_NE(sel.active, 0);
    sel.firstNozzle = 20;
    sel.subSweepOffset = 6;
    sel.subSweeps = 2;
    sel.bitDepth = 2;
    sel.dropLevelCount = 2;
    sel.dropLevels = {1, 3};
    FWGeneratedMaskDesc first;
    ASSERT_TRUE(e.FillMaskGenParams(first, 1, 1, 1, {}));
    FWGeneratedMaskDesc second;
    ASSERT_TRUE(e.FillMaskGenParams(second, 1, 1, 2, {}));
    EXPECT_EQ(first.FirstNozzle, 20);
    // Each later sub-sweep starts one offset lower: 20 - (2 - 1) * 6 = 14, while sub-sweep 1 keeps
    // 20.
    EXPECT_EQ(second.FirstNozzle, 14);
    EXPECT_EQ(second.SubSweepNumber, 2);
    EXPECT_EQ(second.NumSubSweeps, 2);
    // Two drop levels are in use; the descriptor's list has five places and the rest are filled
    // with 0.
    EXPECT_EQ(first.pDropsPerPixel, (std::vector<std::uint16_t>{1, 3, 0, 0, 0}));
    EXPECT_EQ(first.MaskHeight, sel.lastNozzleSpan);
    EXPECT_EQ(first.PenHeight, sel.nozzleCount);
    EXPECT_EQ(first.MaskerMemory, e.maskerMemory);
    EXPECT_EQ(first.PenIndex, 1);
    // The braces widen the row count before the multiplication, so the product is formed in
    // std::size_t.
    ASSERT_EQ(first.pExpMask.size(), std::size_t{first.ExpMaskRows} * first.ExpMaskCols);
    for (std::size_t i = 0; i < first.pExpMask.size(); ++i) {
        // The descriptor stores each table entry less one and repeats the table until the mask is
        // full. With a table of 4 entries, element 5 is checked against entry 1.
        EXPECT_EQ(first.pExpMask[i] + 1, sel.expansionTable->entries[i % sel.expansionTable->size]);
    }
}

TEST(UberShinglers, DeadNozzlesCopiedOnlyWithReplacement) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    const std::uint16_t dead[] = {5, 9, 40};
    // The 3 is the length of dead and 0x11 is what comes back as NEDDFlags. The table only points
    // at the array, which must stay alive while the table is in use.
    DeadNozzleTable table{3, 0x11, 0, dead};
    std::array<const DeadNozzleTable*, kNeddPens> nedd{};
    // The tables are indexed by pen, so this one belongs to pen 1; the other places stay null.
    nedd[1] = &table;
    FWGeneratedMaskDesc without;
    ASSERT_TRUE(e.FillMaskGenParams(without, 1, 1, 1, nedd));
    EXPECT_EQ(without.DeadNozzleCount, 0);
    EXPECT_TRUE(without.pDeadNozzleList.empty());
    // The table was already passed in the call above and ignored, so this flag alone makes the
    // difference. It stays set for the paired case at the end.
    e.Selector(1, 1).nozzleReplacement = 1;
    FWGeneratedMaskDesc with;
    ASSERT_TRUE(e.FillMaskGenParams(with, 1, 1, 1, nedd));
    EXPECT_EQ(with.NozRep, 1);
    EXPECT_EQ(with.NEDDFlags, 0x11);
    // The group's lead-in sweep fires nozzles 3..146 through the mask rows
    // of nozzles 142 further on: those are kept dark with the dead ones.
    EXPECT_EQ(with.pDeadNozzleList, (std::vector<std::uint16_t>{5, 9, 40, 147, 151, 182}));
    // The count takes in the added rows as well: 5, 9 and 40 plus 142 give 147, 151 and 182, so a
    // table of three becomes a list of six.
    EXPECT_EQ(with.DeadNozzleCount, with.pDeadNozzleList.size());
    // Another pen's table is not this pen's.
    FWGeneratedMaskDesc other;
    ASSERT_TRUE(e.FillMaskGenParams(other, 1, 2, 1, nedd));
    EXPECT_EQ(other.DeadNozzleCount, 0);
    // Rows an advance apart (144 in this 2-pass mask) print the same paper
    // rows.  Dead nozzles 5 and 7 lie two rows apart, the lead-in's step:
    // there nozzle 7 fires the row of nozzle 149, the only row besides dead
    // nozzle 5's that prints their paper rows.  That row stays lit.
    const std::uint16_t pair[] = {5, 7, 40};
    // pair has three entries like dead, so the count already in the table still holds.
    table.list = pair;
    FWGeneratedMaskDesc paired;
    ASSERT_TRUE(e.FillMaskGenParams(paired, 1, 1, 1, nedd));
    // 7 + 142 = 149 is left out because its partner 149 - 144 = 5 is dead. 147 and 182 are kept
    // dark because their partners, 3 and 38, are not on the dead list.
    EXPECT_EQ(paired.pDeadNozzleList, (std::vector<std::uint16_t>{5, 7, 40, 147, 182}));
}

// The masks a slot gets, generated afresh for comparison.
std::vector<std::uint8_t> FreshMask(CUberEngine& e, int g, int s, int subSweep, int overload) {
    UberSelector& sel = e.Selector(g, s);
    // FillMaskGenParams has no overload argument and reads the percentage from the record, so the
    // wanted value is swapped in for that one call and the old one put back. Without the restore,
    // the caller's later checks on the record would see the wrong percentage.
    const std::uint8_t kept = sel.overloadPercent;
    sel.overloadPercent = static_cast<std::uint8_t>(overload);
    FWGeneratedMaskDesc d;
    e.FillMaskGenParams(d, g, s, subSweep, {});
    sel.overloadPercent = kept;
    auto mask = d.FWGenerateMask();
    // A failed generation comes back as an empty vector, which the caller asserts against, so it
    // cannot pass as a match with an empty packed mask.
    if (mask == nullptr) return {};
    const MaskShape shape{mask->allocatedRows, mask->allocatedColumns};
    // The first field is the number of values a mask cell can take: a bit depth of 2 gives 1 << 2
    // = 4.
    const PackFormat format{static_cast<std::uint16_t>(1u << sel.bitDepth),
                            static_cast<std::uint16_t>(e.Plane(e.slotPlane[static_cast<std::size_t>(s)]).columns),
                            sel.packedMaskParam};
    std::unique_ptr<std::uint8_t[]> packed;
    const std::size_t size =
        PackMask({reinterpret_cast<const std::uint8_t*>(mask->Data()), mask->AllocatedBytes()}, shape, format, packed);
    // The bytes are copied out here because packed frees its buffer on return.
    return {packed.get(), packed.get() + size};
}

// Copies the packed mask of whichever pass is current, so SetPass has to come first. The length is
// kept in the shingler's values, not in the descriptor; a missing provider or mask gives an empty
// vector.
std::vector<std::uint8_t> Packed(const CFirmwareShingler& shingler) {
    const MaskDescriptor* d = shingler.GetCurrentProvider() != nullptr ? shingler.GetCurrentProvider()->GetMask() : nullptr;
    if (d == nullptr || d->packedMask == nullptr) return {};
    return {d->packedMask, d->packedMask + shingler.Values().packedMaskSize};
}

TEST(UberShinglers, MasksPerSlotAndMirroredOverload) {
    struct Case {
        int subSweeps, overload;
        std::vector<int> subSweepOf;      // per mask
        std::vector<int> overloadOf;
    };
    // One mask is made per sub-sweep. An overload other than 100 gives a mirrored pair instead, 80
    // and 200 - 80 = 120, which average 100 over the two passes.
    const Case cases[] = {
        {1, 100, {1}, {100}},
        {2, 100, {1, 2}, {100, 100}},
        {1, 80, {1, 1}, {80, 120}},
    };
    for (const Case& c : cases) {
        // Folds both inputs into one distinct number per case: 1100, 2100 and 1080.
        SCOPED_TRACE(c.subSweeps * 1000 + c.overload);
        // Built anew for each case, since the lines below overwrite the slot's record.
        ModeUnderTest m(uberfix::OverlapMode());
        ASSERT_TRUE(m.Build());
        CUberEngine& e = m.Engine();
        UberSelector& sel = e.Selector(1, 0);
        ASSERT_NE(sel.active, 0);
        sel.subSweeps = static_cast<std::uint8_t>(c.subSweeps);
        sel.overloadPercent = static_cast<std::uint8_t>(c.overload);
        // The mirrored pair needs two passes to share, one for each percentage; at 100 the mode's
        // own count stands.
        sel.passesPerSubSweep = static_cast<std::uint8_t>(c.overload != 100 ? 2 : sel.passesPerSubSweep);
        sel.vpc = 1;
        auto list = e.BuildShinglers(0, {});
        ASSERT_TRUE(list.has_value());
        // Selector 0 serves slot 0 alone, so exactly one shingler is expected.
        ASSERT_EQ(list->size(), 1u);
        CFirmwareShingler& shingler = *list->front();
        EXPECT_EQ(shingler.GetPenId(), 0);
        ASSERT_EQ(shingler.GetPassCount(), c.subSweepOf.size());
        EXPECT_EQ(sel.overloadPercent, c.overload);  // the mirroring is undone
        for (std::size_t k = 0; k < c.subSweepOf.size(); ++k) {
            // Selects which mask GetCurrentProvider hands out, so each one is compared with its
            // own sub-sweep and overload.
            shingler.SetPass(static_cast<std::uint32_t>(k));
            const auto expected = FreshMask(e, 1, 0, c.subSweepOf[k], c.overloadOf[k]);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Packed(shingler), expected) << k;
        }
    }
}

TEST(UberShinglers, ShinglerValuesAndDescriptorsOfAFixtureMode) {
    ModeUnderTest m(uberfix::OverlapMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    AssertRecorder checks;
    auto list = e.BuildShinglers(1, {});
    ASSERT_TRUE(list.has_value());
    ASSERT_FALSE(list->empty());
    for (const auto& shingler : *list) {
        const int s = shingler->GetPenId();
        SCOPED_TRACE(s);
        const UberSelector& sel = e.Selector(1, s);
        const ShinglerValues& v = shingler->Values();
        EXPECT_EQ(v.kind, 1u);
        EXPECT_EQ(v.headerValue10, sel.maskPasses);
        EXPECT_EQ(v.levelCount, 1 << sel.bitDepth);
        EXPECT_EQ(v.maskResolution, sel.maskResX);
        // Compared as a signed 16-bit value, so a word of 0xFFFF counts as -1.
        EXPECT_EQ(v.entryValueA, static_cast<std::int16_t>(sel.memWord));
        const MaskDescriptor* d = shingler->GetCurrentProvider()->GetMask();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->rows, sel.nozzleCount);
        EXPECT_EQ(d->columns, sel.maskWidth);
        const PackFormat format{static_cast<std::uint16_t>(1u << sel.bitDepth),
                                static_cast<std::uint16_t>(v.subSweeps), sel.packedMaskParam};
        EXPECT_EQ(v.packedMaskSize, GetPackedMaskSize({d->rows, d->columns}, format));
        // A bit depth of 2 has four values and room for at most three levels.
        EXPECT_LE(d->levels.size(), (1u << sel.bitDepth) - 1);
        // The mask data (in the mask-set form of a stored mask) and the bit
        // planes hold the packed mask's thresholds.
        ASSERT_NE(d->maskData, nullptr);
        std::unique_ptr<std::uint8_t[]> unpacked;
        const std::size_t bytes = std::size_t{d->rows} * d->columns;
        // Unpacking must give one byte per mask cell. The checks below read that many bytes from
        // the buffer, so a mismatch ends the test here.
        ASSERT_EQ(UnpackMask({d->packedMask, v.packedMaskSize}, {d->rows, d->columns}, format, unpacked), bytes);
        const std::vector<std::uint8_t> set =
            PixelsToMaskSet({unpacked.get(), bytes}, static_cast<int>(d->rows), static_cast<int>(d->columns));
        ASSERT_FALSE(set.empty());
        // maskData is a bare pointer without a length, so the length of the rebuilt set decides
        // how much is compared.
        EXPECT_TRUE(std::equal(set.begin(), set.end(), d->maskData));
        if (!d->ownedMask.empty()) {
            std::unique_ptr<std::uint8_t[]> planes;
            const std::size_t size =
                ThresholdMaskToPlanes({unpacked.get(), bytes}, {d->rows, d->columns}, format.type, planes);
            ASSERT_GT(size, 0u);
            EXPECT_EQ(std::vector<std::uint8_t>(planes.get(), planes.get() + size), d->thresholdPlanes);
        }
        // Only a generated mask reports the drops it keeps.
        EXPECT_EQ(sel.dropTarget != 0, !d->ownedMask.empty());
    }
    EXPECT_TRUE(checks.Messages().empty()) << uberfix::Joined(checks.Messages());
}

// The same list is built twice, first with slot 3 as a plain duplicate and then with nozzle
// replacement switched on for it.
TEST(UberShinglers, DuplicatesShareTheirSourcesMasksUnlessReplacing) {
    ModeUnderTest m(uberfix::SimpleMode());
    ASSERT_TRUE(m.Build());
    CUberEngine& e = m.Engine();
    // Slot 3 prints as a copy of slot 2.
    UberSelector& copy = e.Selector(1, 3);
    ASSERT_NE(copy.active, 0);
    ASSERT_NE(e.Selector(1, 2).active, 0);
    copy.duplicate = 1;
    copy.duplicateOf = 2;
    auto shared = e.BuildShinglers(1, {});
    ASSERT_TRUE(shared.has_value());
    const CFirmwareShingler* source = nullptr;
    const CFirmwareShingler* copied = nullptr;
    // The shinglers are found by pen id, so the test does not depend on their order. The raw
    // pointers stay good because shared lives to the end of the test.
    for (const auto& s : *shared) {
        if (s->GetPenId() == 2) source = s.get();
        if (s->GetPenId() == 3) copied = s.get();
    }
    ASSERT_TRUE(source != nullptr && copied != nullptr);
    const MaskDescriptor* a = source->GetCurrentProvider()->GetMask();
    const MaskDescriptor* b = copied->GetCurrentProvider()->GetMask();
    // These compare addresses, not bytes: equal contents in a second buffer would fail.
    EXPECT_EQ(a->packedMask, b->packedMask);
    EXPECT_EQ(a->maskData, b->maskData);
    EXPECT_EQ(std::tie(a->rows, a->columns, a->valueA, a->valueB, a->valuesPresent, a->topLevel, a->levels),
              std::tie(b->rows, b->columns, b->valueA, b->valueB, b->valuesPresent, b->topLevel, b->levels));
    EXPECT_FALSE(b->levels.empty());
    // The copy holds no storage of its own, so its mask pointers are good only as long as the
    // storage they share with the source.
    EXPECT_TRUE(b->ownedMask.empty());
    EXPECT_TRUE(b->thresholdPlanes.empty());
    EXPECT_TRUE(b->ownedData.empty());
    EXPECT_EQ(copied->Values().packedMaskSize, source->Values().packedMaskSize);

    // No dead nozzle tables are passed in either build, so the flag by itself is enough to give
    // the duplicate a mask of its own.
    copy.nozzleReplacement = 1;
    auto own = e.BuildShinglers(1, {});
    ASSERT_TRUE(own.has_value());
    for (const auto& s : *own) {
        if (s->GetPenId() != 3) continue;
        EXPECT_FALSE(s->GetCurrentProvider()->GetMask()->ownedMask.empty());
    }
}

}  // namespace
