/*
 * Checks the path from stored shingler records to the masks attached to the pens of a sweep.
 * ShinglerSpec writes records byte by byte, Fixture puts them in a selected database mode, and the
 * factory builds shinglers from them; sweeps made by Sweeps then receive masks through
 * SelectPenShinglers. Build must succeed before a sweep is handed over, and each attachment moves
 * the pass of the shingler used, so the order of sweeps within a test decides the expected values.
 * Value A of a mask encodes its owner and pass, which lets the tests tell which mask a pen was
 * given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "kestrin/KestrinMasker.h"
#include "kestrin/KestrinMaskerParameters.h"
#include "kestrin/KestrinModeDb.h"
#include "kestrin/KestrinShinglerFactory.h"
#include "kestrin/MaskerRecord.h"
#include "printer/SweepFixture.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// Shingler records written from the record layout (24-byte header, 20-byte
// entries, 20-byte level records behind them), never from the reader.
struct EntrySpec {
    // Kind 4 has its masks generated from a masker record; the default 1 uses stored masks, and 0
    // makes the build fail.
    std::uint32_t kind = 1;
    std::uint8_t byte4 = 3;
    std::uint8_t type = 1;
    std::uint16_t subSweeps = 1;
    std::int16_t a = 7;
    // Arrives in the attached mask record as the first nozzle row.
    std::int16_t value10 = 5;
    std::uint8_t pen = 0;
    std::uint16_t align = 0;
    // Zero means the entry has no level records of its own and shares those of the nearest owner
    // before it, so the first entry of a list cannot be zero.
    std::uint16_t hasLevels = 1;
};

// One selector's record. The defaults describe a valid record with stored masks, and a test
// changes just the field it is about.
struct ShinglerSpec {
    // Type 1 builds shinglers, 4 and 5 build masks without shinglers, 6 builds neither, and 3 is
    // refused.
    std::uint32_t type = 1;
    std::uint16_t passes = 2;
    std::int16_t h10 = 10, resolution = 600, secondResolution = 1200, h22 = 22;
    std::vector<EntrySpec> entries;
    std::optional<std::uint16_t> entryCount;  // the stored E, when it is to lie
    std::uint32_t packedOffset = 0;           // stored masks: where their packed form is said to be
    Bytes parameters;                         // the masker's record, for kind-4 entries
    std::size_t cutLevels = 0;                // bytes cut off the level records
    std::uint32_t maskRows = kRows;           // the rows and row bytes each stored mask set states
    std::uint32_t maskRowBytes = 4;

    static constexpr std::uint16_t kRows = 4, kColumns = 8;

    // Owner o's pass p: a mask set of three sets of kRows rows of one word,
    // whose bytes all hold Marker(o, p); its value A is 100 (o + 1) + p.
    static constexpr std::size_t kMaskSetBytes = 16 + 3 * kRows * 4;
    // Owner 1 at pass 1 gives 16 + 1 + 1 = 18. The bytes differ between passes of one owner for up
    // to 16 passes; beyond that they run into the next owner's range.
    static std::uint8_t Marker(int owner, int pass) { return static_cast<std::uint8_t>(16 * owner + pass + 1); }

    // Lays the record out as header, entries, level records, mask sets and masker parameters, all
    // little-endian. Offsets in the level records count from the start of the record, so they are
    // worked out before the parts they point to are written.
    Bytes Write(std::uint32_t selector) const {
        Bytes b;
        auto u8 = [&](std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); };
        auto u16 = [&](std::uint32_t v) { u8(v); u8(v >> 8); };
        auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        u32(selector);
        u32(type);
        // The stored count can differ from the entries really written, which is how a test makes a
        // record claim 11 entries while holding three.
        u16(entryCount.value_or(static_cast<std::uint16_t>(entries.size())));
        u16(static_cast<std::uint16_t>(h10));
        u16(0);
        u16(passes);
        u16(0);
        u16(static_cast<std::uint16_t>(resolution));
        u16(static_cast<std::uint16_t>(secondResolution));
        u16(static_cast<std::uint16_t>(h22));
        int owners = 0;
        std::vector<std::uint32_t> ownerKinds;
        for (const EntrySpec& e : entries) {
            u32(e.kind);
            u8(e.byte4);
            u8(e.type);
            u16(e.subSweeps);
            u16(static_cast<std::uint16_t>(e.a));
            u16(static_cast<std::uint16_t>(e.value10));
            u8(e.pen);
            u8(0);
            u16(e.align);
            u16(e.hasLevels);
            u16(0);
            // Owners are numbered among the entries with level records, not by entry position:
            // with the middle one of three entries sharing, the third entry is owner 1.
            if (e.hasLevels != 0) {
                ++owners;
                ownerKinds.push_back(e.kind);
            }
        }
        // Three owners with three passes put the level records at 24 + 3 * 20 = 84, the mask sets
        // at 84 + 9 * 20 = 264 and the parameters at 264 + 9 * 64 = 840.
        const std::size_t levels = b.size();
        const std::size_t payload = levels + static_cast<std::size_t>(owners) * passes * 20;
        const std::size_t maskBytes = kMaskSetBytes;
        const std::size_t parametersAt = payload + static_cast<std::size_t>(owners) * passes * maskBytes;
        for (int o = 0; o < owners; ++o) {
            for (int p = 0; p < passes; ++p) {
                const bool generated = ownerKinds[static_cast<std::size_t>(o)] == 4;
                u16(kRows);
                u16(kColumns);
                // A generated mask has no stored set, so its first offset is 0 and the second
                // leads to the masker parameters instead of packed data. All passes of such an
                // owner point to the same parameters.
                u32(generated ? 0u : static_cast<std::uint32_t>(payload + (static_cast<std::size_t>(o) * passes + p) * maskBytes));
                u32(generated ? static_cast<std::uint32_t>(parametersAt) : packedOffset);
                u32(static_cast<std::uint32_t>(100 * (o + 1) + p));
                u32(0xFFFFFFFFu);
            }
        }
        // Mask sets are written for generated owners too, though nothing points to them; leaving
        // them out would move the parameters away from the offset computed above.
        for (int o = 0; o < owners; ++o) {
            for (int p = 0; p < passes; ++p) {
                u32(maskRows);
                u32(maskRowBytes);
                u32(3);
                // The byte size of one set stays at its real value even when maskRows and
                // maskRowBytes are made to lie.
                u32(kRows * 4);
                b.insert(b.end(), maskBytes - 16, Marker(o, p));
            }
        }
        b.insert(b.end(), parameters.begin(), parameters.end());
        // The cut drops the mask sets and parameters as well, so the record ends inside its level
        // records. Two owners with two passes end at 64 + 80 = 144 bytes, and a cut of 4 leaves
        // 140.
        if (cutLevels != 0) b.resize(levels + static_cast<std::size_t>(owners) * passes * 20 - cutLevels);
        while (b.size() % 4 != 0) b.push_back(0);
        return b;
    }
};

using Selectors = std::map<std::uint32_t, ShinglerSpec>;

// Writes the specs into the sh table under their selectors and selects the mode. A failure throws
// because a gtest ASSERT cannot be used in a constructor.
struct Fixture {
    explicit Fixture(const Selectors& selectors)
        : db([&](dbwrite::DatabaseSource& source) {
              dbwrite::SubTable& sh = source.AddSubTable("sh");
              for (const auto& [key, spec] : selectors) sh.Add(key).Bytes("record", spec.Write(key));
              return std::array<std::string, 6>{"", "", "", "sh", "", ""};
          }) {
        if (!db.Select()) throw std::runtime_error("mode not chosen");
        // Made only after Select, since the descriptor looks its records up in the chosen mode;
        // that is also why it is held by pointer rather than built in the initialiser list.
        descriptor = std::make_unique<KestrinShingleSelectorDescriptor>("", &db.Files());
    }

    bool Build() { return factory.BuildFirmwareShinglers(*descriptor, {}, false); }

    KestrinModeDb db;
    std::unique_ptr<KestrinShingleSelectorDescriptor> descriptor;
    KestrinShinglerFactory factory;
};

EntrySpec Pen(std::uint8_t pen) {
    EntrySpec e;
    e.pen = pen;
    return e;
}

// A single-entry record, the only size a one-place selector such as 1 or 3 accepts when the type
// builds shinglers.
ShinglerSpec OneEntry(std::uint8_t pen, std::uint16_t passes = 2) {
    ShinglerSpec s;
    s.passes = passes;
    s.entries = {Pen(pen)};
    return s;
}

// Entries keep the order of the pens given, so with the default flags the owner number equals the
// position in the list.
ShinglerSpec List(std::vector<std::uint8_t> pens, std::uint16_t passes = 3) {
    ShinglerSpec s;
    s.passes = passes;
    for (std::uint8_t pen : pens) s.entries.push_back(Pen(pen));
    return s;
}

ShinglerSpec NoShinglers() {
    ShinglerSpec s;
    s.type = 6;
    return s;
}

// Sweeps of plane-0 pens, each {pen id, shingle selector}.
class Sweeps {
public:
    Sweeps() : store_(KestrinEngineProfile()), cutter_(store_) {}

    // Pens keep the order given, and MaskValues answers in that same order. The same pen id may
    // appear more than once with different selectors.
    std::unique_ptr<CSweep> Make(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pens) {
        SweepPens list;
        std::vector<std::uint32_t> ids;
        std::vector<std::uint8_t> planes;
        for (const auto& [id, selector] : pens) {
            auto pen = std::make_unique<SweepPen>();
            pen->penId = id;
            pen->shingleSelector = selector;
            pen->firstNozzle = 1;
            pen->lastNozzle = 10;
            pen->range = LineRange{0, 0, 0, 1};
            ids.push_back(id);
            planes.push_back(0);
            list.push_back(std::move(pen));
        }
        return CSweep::Create(cutter_, SweepMotion{}, std::move(list), store_->GetConfig(), ids, planes, 0, 0, 0, 0);
    }

private:
    // Must stay declared before cutter_, which is constructed from it.
    TestStore store_;
    sweepfixture::FakeCutter cutter_;
};

// Value A of each pen's attached mask (-1: none).
std::vector<int> MaskValues(const CSweep& sweep) {
    // The -1 keeps a pen without a mask in the list, so the places of the pens after it do not
    // shift.
    SweepInfo info;
    sweep.GetInfo(info);
    std::vector<int> values;
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        const PenMaskRecord* r = info.pens[i]->maskRecord;
        values.push_back(r != nullptr ? static_cast<int>(r->valueA) : -1);
    }
    return values;
}

// The caller must ask for no more shinglers than the selector has, because the pointer is used
// without a check.
std::vector<int> CurrentPasses(const KestrinShinglerFactory& f, int selector, int count) {
    std::vector<int> passes;
    for (int i = 0; i < count; ++i) passes.push_back(f.GetShingler(selector, i)->GetCurrentPass());
    return passes;
}

TEST(KestrinShingleSelector, EntryOfPenAndFields) {
    ShinglerSpec list = List({1, 2, 3});
    list.entries[1].type = 2;
    list.entries[1].subSweeps = 2;
    list.entries[1].a = -9;
    list.entries[1].value10 = 11;
    list.entries[1].align = 4;
    list.entries[1].byte4 = 6;
    Fixture f({{1, OneEntry(0)}, {2, list}});
    const KestrinShingleSelectorDescriptor& d = *f.descriptor;
    AssertRecorder checks;
    // Comparing data pointers shows that both lookups land on the same entry, not merely on
    // entries with equal contents.
    EXPECT_EQ(d.FindEntryOfPen(1, 9).Data(), d.FindEntryOfPen(1, 0).Data()) << "one entry answers every pen";
    EXPECT_EQ(d.GetMaskType(2, 2), 2);
    EXPECT_EQ(d.GetSubSweepCount(2, 2), 2);
    EXPECT_EQ(d.GetValueA(2, 2), -9);
    EXPECT_EQ(d.GetEntryValue10(2, 2), 11);
    EXPECT_EQ(d.GetAlignmentUnit(2, 2), 4);
    EXPECT_EQ(d.GetEntryByte4(2, 2), 6);
    EXPECT_EQ(d.GetEntryPenId(2, 2), 3);
    EXPECT_EQ(d.GetPassCount(2), 3);
    EXPECT_EQ(d.GetHeaderValue10(2), 10);
    EXPECT_EQ(d.GetHeaderValue22(2), 22);
    EXPECT_EQ(d.GetMaskResolution(2), 600);
    EXPECT_EQ(d.GetSecondMaskResolution(2), 1200);
    // Has to come before the lookup of pen 8, which is meant to raise a check.
    EXPECT_TRUE(checks.Messages().empty());
    EXPECT_EQ(d.FindEntryOfPen(2, 8).Data(), d.FindEntryOfPen(2, 3).Data()) << "no match: the last entry";
    EXPECT_TRUE(checks.Fired("Couldn't find plane ID"));
}

TEST(KestrinShinglers, EachPenTakesItsShinglersCurrentMaskAndOnlyThatShinglerAdvances) {
    Fixture f({{1, OneEntry(0, 2)}, {2, List({1, 2, 3}, 3)}, {7, NoShinglers()}});
    ASSERT_TRUE(f.Build());
    Sweeps sweeps;
    // Owners of selector 2 are 0, 1, 2 for pens 1, 2, 3: A = 100 (owner + 1) + pass.
    auto first = sweeps.Make({{2, 2}, {0, 1}});
    ASSERT_NE(first, nullptr);
    // Pen 2 is the second entry of selector 2, owner 1, so it reads 100 * 2 + 0 = 200. Its
    // shingler then stands at pass 1 while those of pens 1 and 3 stay at 0.
    f.factory.SelectPenShinglers(*first);
    EXPECT_EQ(MaskValues(*first), (std::vector<int>{200, 100}));
    EXPECT_EQ(CurrentPasses(f.factory, 2, 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(f.factory.GetShingler(1, 0)->GetCurrentPass(), 1);

    auto second = sweeps.Make({{0, 1}, {2, 2}, {3, 2}});
    f.factory.SelectPenShinglers(*second);
    // Pens 0 and 2 now read their second pass, 101 and 201, while pen 3 is used for the first time
    // and starts at 300.
    EXPECT_EQ(MaskValues(*second), (std::vector<int>{101, 201, 300}));
    EXPECT_EQ(CurrentPasses(f.factory, 2, 3), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(f.factory.GetShingler(1, 0)->GetCurrentPass(), 0) << "two passes wrap";

    // The mask record carries the shingler's mask and values.
    SweepInfo info;
    second->GetInfo(info);
    const PenMaskRecord& r = *info.pens[1]->maskRecord;
    EXPECT_EQ(r.maskRows, ShinglerSpec::kRows);
    EXPECT_EQ(r.maskColumns, ShinglerSpec::kColumns);
    ASSERT_NE(r.maskSet, nullptr);
    // Byte 16 is the first after the mask set's header of four words, and pen 2 was at pass 1 of
    // owner 1, so it holds 18.
    EXPECT_EQ(r.maskSet[16], ShinglerSpec::Marker(1, 1));
    EXPECT_EQ(r.dataHorizontalResolution, 600);
    EXPECT_EQ(r.dataVerticalResolution, 1200);
    EXPECT_EQ(r.firstNozzleRow, 5u) << "the entry's value at 10";
    EXPECT_EQ(r.shinglerKind, 1u);
}

TEST(KestrinShinglers, TenEntriesGiveTenShinglersAndAPenFindsItsOwn) {
    std::vector<std::uint8_t> pens;
    // The descending order keeps pen id and position apart: using pen 7 as an index would give
    // 800, where the search gives 400.
    for (std::uint8_t p = 1; p <= 10; ++p) pens.push_back(static_cast<std::uint8_t>(11 - p));  // 10, 9, ..., 1
    Fixture f({{5, List(pens, 2)}});
    ASSERT_TRUE(f.Build());
    for (int i = 0; i < 10; ++i) ASSERT_NE(f.factory.GetShingler(5, i), nullptr) << i;
    Sweeps sweeps;
    auto sweep = sweeps.Make({{7, 5}});
    f.factory.SelectPenShinglers(*sweep);
    // Pen 7 is served by the entry at position 3, owner 3.
    EXPECT_EQ(MaskValues(*sweep), (std::vector<int>{400}));
    EXPECT_EQ(f.factory.GetShingler(5, 3)->GetCurrentPass(), 1);
    EXPECT_EQ(f.factory.GetShingler(5, 2)->GetCurrentPass(), 0);
}

TEST(KestrinShinglers, SelectorsWithoutAShinglerAttachNothing) {
    // 7: type 6; 4: no record; 1: serves pen 0 only; 2: pens 1 and 2.
    Fixture f({{1, OneEntry(0)}, {2, List({1, 2})}, {7, NoShinglers()}});
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(f.factory.GetShingler(7, 0), nullptr);
    EXPECT_EQ(f.factory.GetShingler(4, 0), nullptr);
    Sweeps sweeps;
    // Six of the seven pens must be left without a mask: their selector has no shingler, does not
    // serve the pen, or is the none value 10. Pen 1 on selector 2 is the one that is served, and
    // the misses before it must not stop the loop.
    auto sweep = sweeps.Make({{0, 7}, {0, 4}, {5, 1}, {6, 2}, {0, 10}, {1, 2}, {0, 9}});
    AssertRecorder checks;
    f.factory.SelectPenShinglers(*sweep);
    EXPECT_EQ(MaskValues(*sweep), (std::vector<int>{-1, -1, -1, -1, -1, 100, -1}));
    EXPECT_EQ(f.factory.GetShingler(1, 0)->GetCurrentPass(), 0) << "a pen it does not serve moves nothing";
    EXPECT_EQ(CurrentPasses(f.factory, 2, 2), (std::vector<int>{1, 0}));
    EXPECT_TRUE(checks.Fired("couldn't find planeid"));
    EXPECT_TRUE(checks.Fired("unknown shingle selector"));
    // Queries and passes on empty places answer without a shingler.
    EXPECT_EQ(f.factory.GetPlaneShingleField(7), 1);
    f.factory.SetPass(7, 1);
    f.factory.SetPass(11, 0);
    EXPECT_TRUE(checks.Fired("Invalid Shingle Selector"));
}

TEST(KestrinShinglers, PassesAndTheFieldQuery) {
    Fixture f({{1, OneEntry(0, 4)}, {8, List({1, 2, 3}, 3)}});
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(f.factory.GetPlaneShingleField(1), 4);
    EXPECT_EQ(f.factory.GetPlaneShingleField(9), 4) << "selector 9 reads the place of selector 1";
    EXPECT_EQ(f.factory.GetPlaneShingleField(8), 3);
    // Setting the pass moves all three shinglers of the selector together, unlike attaching, which
    // moves the one that served the pen.
    f.factory.SetPass(8, 2);
    EXPECT_EQ(CurrentPasses(f.factory, 8, 3), (std::vector<int>{2, 2, 2}));
    f.factory.SetPass(1, 3);
    EXPECT_EQ(f.factory.GetShingler(1, 0)->GetCurrentPass(), 3);
    // Slots count from 0 and selectors from 1, so selector 8 fills slot 7, the highest in use
    // here.
    EXPECT_EQ(f.factory.GetHighWaterMark(), 7);
    EXPECT_EQ(f.factory.GetSlotPassCount(0), 4);
    EXPECT_EQ(f.factory.GetSlotPassCount(7), 3);
}

// A type that builds no shinglers still stores its masks by slot and entry. The limit on a
// one-place selector does not apply to it, so selector 3 takes two entries that it would refuse
// for type 1.
TEST(KestrinShinglers, MasksOnlyTypesBuildMasksAndNoShingler) {
    for (std::uint32_t type : {4u, 5u}) {
        ShinglerSpec spec = List({1, 2}, 2);
        spec.type = type;
        ShinglerSpec onePlace = spec;  // no shingler, so a one-place selector takes both
        Fixture f({{2, spec}, {3, onePlace}});
        ASSERT_TRUE(f.Build()) << type;
        EXPECT_EQ(f.factory.GetShingler(2, 0), nullptr) << type;
        EXPECT_EQ(f.factory.GetShingler(3, 0), nullptr) << type;
        ASSERT_NE(f.factory.GetSlotMasks(2, 1), nullptr);
        EXPECT_EQ(f.factory.GetSlotMasks(2, 1)->size(), 2u) << type;
        // Slot 1 is selector 2 and entry 1 is its second owner, so pass 1 reads 100 * 2 + 1 = 201.
        const auto* masks = f.factory.GetSlotMasks(1, 1);
        ASSERT_NE(masks, nullptr);
        ASSERT_EQ(masks->size(), 2u) << type;
        EXPECT_EQ((*masks)[1].valueA, 201u) << type;
    }
}

TEST(KestrinShinglers, SharedLevelRecordsComeFromTheOwnerBefore) {
    ShinglerSpec spec = List({1, 2, 3}, 2);
    spec.entries[1].hasLevels = 0;  // pen 2 prints with pen 1's masks
    Fixture f({{2, spec}});
    ASSERT_TRUE(f.Build());
    Sweeps sweeps;
    auto sweep = sweeps.Make({{1, 2}, {2, 2}, {3, 2}});
    f.factory.SelectPenShinglers(*sweep);
    // Pen 2 reads pen 1's value, and pen 3 gets 200 instead of 300 because the entry without level
    // records is not counted as an owner.
    EXPECT_EQ(MaskValues(*sweep), (std::vector<int>{100, 100, 200}));
}

TEST(KestrinShinglers, GeneratedMasksComeFromTheMasker) {
    RecordSpec parameters;
    parameters.replacement = 0;
    parameters.deadCount = 0;
    ShinglerSpec spec = OneEntry(0, 2);
    spec.entries[0].kind = 4;
    spec.entries[0].type = 4;
    spec.parameters = parameters.Write();
    Fixture f({{1, spec}});
    ASSERT_TRUE(f.Build());
    // Type and sub-sweep count must match the entry above, whose subSweeps keeps its default of 1;
    // the packed bytes are compared exactly.
    const auto expected = KestrinMasker::Generate(DbView(spec.parameters), {}, PackFormat{.type = 4, .subSweeps = 1});
    ASSERT_TRUE(expected.has_value());
    Sweeps sweeps;
    auto sweep = sweeps.Make({{0, 1}});
    f.factory.SelectPenShinglers(*sweep);
    SweepInfo info;
    sweep->GetInfo(info);
    const PenMaskRecord* r = info.pens[0]->maskRecord;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->maskRows, expected->rows);
    EXPECT_EQ(r->maskColumns, expected->columns);
    EXPECT_EQ(r->blockSize, expected->packedSize);
    ASSERT_NE(r->firstHalf[0], nullptr);
    EXPECT_TRUE(std::equal(r->firstHalf[0], r->firstHalf[0] + expected->packedSize, expected->packed.get()));

    // The sweep masker's form of the same mask: three sets of whole-word rows,
    // the columns repeated.  Its two bits a pixel match the pen's two bits a
    // dot: every set fires both where any drop level does (the printer takes
    // the drop counts from the packed mask).
    KestrinMasker masker;
    const auto read = KestrinMaskerParameters::Read(DbView(spec.parameters));
    ASSERT_TRUE(read && masker.ReconstructParms(*read, {}));
    const auto mask = masker.FWGenerateMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(r->maskSet, nullptr);
    // Assembles a little-endian word from bytes, whatever the alignment of the mask set or the
    // byte order of the machine.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{r->maskSet[at]} | std::uint32_t{r->maskSet[at + 1]} << 8 |
               std::uint32_t{r->maskSet[at + 2]} << 16 | std::uint32_t{r->maskSet[at + 3]} << 24;
    };
    const std::uint32_t rows = u32(0), rowBytes = u32(4);
    ASSERT_EQ(rows, mask->rows);
    ASSERT_EQ(u32(8), 3u);
    ASSERT_EQ(rowBytes % 4, 0u);
    // Two bits a pixel make four pixels a byte. A row must hold a whole number of mask widths, or
    // the repeated pattern would break where the row ends.
    ASSERT_EQ((rowBytes * 4) % mask->columns, 0u);
    int fired = 0;
    for (std::uint32_t set = 0; set < 3; ++set) {
        for (std::uint32_t row = 0; row < rows; ++row) {
            for (std::uint32_t x = 0; x < rowBytes * 8; ++x) {
                // x counts bits, so x / 2 is the pixel and the remainder folds it onto the mask's
                // columns. With 8 columns, bit 17 belongs to pixel 8 and so to column 0.
                const int v = mask->Row(row)[x / 2 % mask->columns];
                const bool want = v >= 1;
                const std::uint8_t byte = r->maskSet[16 + (set * rows + row) * rowBytes + x / 8];
                // The leftmost dot is the high bit: bit 17 of a row is tested in byte 2 with 0x40.
                ASSERT_EQ((byte & (0x80 >> (x % 8))) != 0, want) << "set " << set << " row " << row << " x " << x;
                fired += want ? 1 : 0;
            }
        }
    }
    // Keeps the comparison from passing on a mask in which nothing fires.
    EXPECT_GT(fired, 0);
}

// Each case spoils one record and expects the whole build to fail. Cases are stored by copy, so a
// spec can be altered again for the next case.
TEST(KestrinShinglers, RecordsThatDoNotHoldRefuseThePrintMode) {
    struct Case {
        const char* what;
        std::uint32_t selector;
        ShinglerSpec spec;
    };
    std::vector<Case> cases;
    {
        ShinglerSpec s = List({1, 2, 3});
        s.entryCount = 11;
        cases.push_back({"E above 10", 2, s});
    }
    cases.push_back({"two entries on a one-place selector", 1, List({0, 1})});
    {
        ShinglerSpec s = OneEntry(0);
        s.passes = 0;
        cases.push_back({"no passes", 1, s});
        s.passes = 21;
        cases.push_back({"more passes than a shingler holds", 1, s});
    }
    {
        ShinglerSpec s = List({1, 2}, 2);
        s.cutLevels = 4;
        cases.push_back({"level records past the record", 2, s});
    }
    {
        ShinglerSpec s = OneEntry(0);
        s.packedOffset = 0x7FFF0000;
        cases.push_back({"packed mask past the record", 1, s});
    }
    {
        ShinglerSpec s = OneEntry(0);
        // The sizes multiply to about 7.3e16 bytes a set, far beyond 32 bits, so a bounds check
        // has to do this product in a wider type or by division.
        s.maskRows = 0x40FFFFFF;
        s.maskRowBytes = 0x04000000;
        cases.push_back({"mask set whose rows lie far past the record", 1, s});
        // Five rows make a set of 16 + 3 * 5 * 4 = 76 bytes. The second pass starts at 148 and
        // would end at 224, past the record's 212 bytes, while the first still fits.
        s.maskRows = ShinglerSpec::kRows + 1;
        s.maskRowBytes = 4;
        cases.push_back({"mask set one row longer than the record", 1, s});
        s.maskRows = ShinglerSpec::kRows;
        s.maskRowBytes = 6;
        cases.push_back({"mask rows not whole words", 1, s});
    }
    {
        ShinglerSpec s = OneEntry(0);
        s.type = 3;
        cases.push_back({"unknown constructor type", 1, s});
    }
    {
        ShinglerSpec s = OneEntry(0);
        s.entries[0].kind = 0;
        cases.push_back({"entry kind 0", 1, s});
    }
    {
        ShinglerSpec s = List({1, 2});
        // There is no owner before the first entry whose level records it could share.
        s.entries[0].hasLevels = 0;
        cases.push_back({"first entry without level records", 2, s});
    }
    {
        ShinglerSpec s = OneEntry(0);
        s.entries[0].kind = 4;
        s.parameters = Bytes(12, 0);
        cases.push_back({"masker record refused", 1, s});
    }
    for (const Case& c : cases) {
        // Selector 3 is valid in each case, so its empty place after the failure shows that the
        // refusal covers the whole print mode and not just the bad selector.
        Fixture f({{c.selector, c.spec}, {3, OneEntry(0)}});
        EXPECT_FALSE(f.Build()) << c.what;
        EXPECT_EQ(f.factory.GetShingler(3, 0), nullptr) << c.what << ": nothing half-built stays";
    }
}

}  // namespace

// The print-mode factory builds the module's shinglers through its engine
// profile: the same masks, passes and queries as the factory made by hand.
TEST(KestrinShinglers, TheEngineProfilesShinglerSetServesTheFactory) {
    // Here the set is made by the profile's makeShinglers and reads its records through a
    // CPrintModeConfig, in place of the fixture's own factory and descriptor.
    Fixture f({{1, OneEntry(0, 2)}, {2, List({1, 2, 3}, 3)}, {7, NoShinglers()}});
    ASSERT_NE(KestrinEngineProfile().makeShinglers, nullptr);
    std::unique_ptr<CShinglerSet> set = KestrinEngineProfile().makeShinglers();
    CPrintModeConfig config("sorvalen.cfg", &f.db.Files());
    ASSERT_TRUE(set->Build(config));
    Sweeps sweeps;
    auto sweep = sweeps.Make({{2, 2}, {0, 1}, {0, KestrinShinglerFactory::kNoSelector}});
    AssertRecorder checks;
    set->AttachShingles(*sweep);
    EXPECT_EQ(MaskValues(*sweep), (std::vector<int>{200, 100, -1}));
    EXPECT_TRUE(checks.Messages().empty()) << "a pen on the none selector asks for no shingler";
    EXPECT_EQ(set->GetPlaneShingleField(2), 3);
    EXPECT_EQ(set->GetPlaneShingleField(7), 1) << "a selector without shinglers never gives 0";
    // Pen 3 has not been attached yet and would otherwise start at 300; after the call it reads
    // owner 2 at pass 2, 300 + 2 = 302.
    set->SetPass(2, 2);
    auto next = sweeps.Make({{3, 2}});
    set->AttachShingles(*next);
    EXPECT_EQ(MaskValues(*next), (std::vector<int>{302}));
    // A pen index the sweep does not have reads as the module's none.
    EXPECT_EQ(next->GetPenShingleSelector(5), KestrinShinglerFactory::kNoSelector);
}

// The factory's refusal must reach the caller as a false Build, even though selector 1 holds a
// valid record.
TEST(KestrinShinglers, ARefusedRecordFailsTheShinglerSet) {
    ShinglerSpec tooMany = List({1, 2, 3});
    tooMany.entryCount = 11;
    Fixture f({{1, OneEntry(0)}, {2, tooMany}});
    std::unique_ptr<CShinglerSet> set = KestrinEngineProfile().makeShinglers();
    CPrintModeConfig config("sorvalen.cfg", &f.db.Files());
    EXPECT_FALSE(set->Build(config));
}
