// The Shingler entry's masker parameter record: read by field offsets,
// refused when it does not fit or its counts disagree, and fuzzed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"

namespace {

using Record = std::vector<std::uint8_t>;

// The record's fields as the test writes them, independently of the reader.
struct RecordFields {
    // The defaults encode to a record the reader accepts, so a test changes just the fields it is
    // about. levels, advance, sinePeriod and taper hold 99 and depletionOn holds 9; no expectation
    // looks at them, they only fill their words in the record.
    std::uint16_t seed = 5, stride = 3, expVert = 2, expHor = 1, tileRows = 1, tileCols = 1;
    std::uint16_t expRows = 2, expCols = 1;
    // Must hold expRows x expCols entries, here 2 x 1 = 2, for the record to be accepted.
    std::vector<std::uint32_t> expansion = {1, 0};
    std::uint16_t passes = 4, levels = 99, height = 2 * (4 * 4 + 2), width = 16, advance = 99;
    std::uint16_t sine = 0, shifted = 0, sinePeriods = 0, sinePeriod = 99, taper = 99, fullTaper = 0, taperRamp = 1;
    std::uint16_t overlap = 4, bits = 2;
    std::vector<std::uint16_t> drops = {2, 4};
    std::uint16_t depletionOn = 9, depletion = 0, depletionLevel = 0, penHeight = 40, firstNozzle = 1;
    std::uint16_t nozRep = 0, pen = 3, deadCount = 0, flags = 0;
    std::vector<std::uint16_t> dead;
    std::uint16_t subSweeps = 1, subSweep = 1, subSweepOffset = 0;
    // Taken from the list itself, so changing expRows or expCols alone makes the record disagree
    // with its own count. deadCount, in contrast, is a free field and can claim more entries than
    // dead holds.
    std::uint32_t entryCount() const { return static_cast<std::uint32_t>(expansion.size()); }
};

// Appends the low byte first whatever the host's byte order: 0x8201 becomes 01 82.
void Put16(Record& r, std::uint16_t v) {
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, which together with Put16 gives four little-endian bytes: 0x00010002
// becomes 02 00 01 00.
void Put32(Record& r, std::uint32_t v) {
    Put16(r, static_cast<std::uint16_t>(v));
    Put16(r, static_cast<std::uint16_t>(v >> 16));
}

// The order of the writes is the record layout. With the defaults, eight words take 16 bytes, the
// count 4, two expansion entries 8, seventeen words 34, two drops 4, fourteen words 28 and the
// sub-sweep words 6, 100 bytes in all. Each list shifts everything behind it, so only the fields
// up to the first expansion entry have fixed offsets.
Record Encode(const RecordFields& f) {
    Record r;
    for (std::uint16_t v : {f.seed, f.stride, f.expVert, f.expHor, f.tileRows, f.tileCols, f.expRows, f.expCols}) Put16(r, v);
    Put32(r, f.entryCount());
    for (std::uint32_t v : f.expansion) Put32(r, v);
    // The literals fill words that have no field in RecordFields. They are spelled as
    // std::uint16_t because a braced list in a range-for needs one common element type.
    for (std::uint16_t v : {f.passes, f.levels, f.height, f.width, f.advance, f.sine, f.shifted, f.sinePeriods,
                            f.sinePeriod, f.taper, std::uint16_t{7}, f.fullTaper, std::uint16_t{1}, f.taperRamp,
                            f.overlap, f.bits, static_cast<std::uint16_t>(f.drops.size())}) {
        Put16(r, v);
    }
    for (std::uint16_t v : f.drops) Put16(r, v);
    for (std::uint16_t v : {std::uint16_t{0}, f.depletionOn, f.depletion, f.depletionLevel, std::uint16_t{0}, f.penHeight,
                            f.firstNozzle, std::uint16_t{0}, std::uint16_t{0}, f.nozRep, f.pen, f.deadCount,
                            std::uint16_t{0}, f.flags}) {
        Put16(r, v);
    }
    // Writes what dead holds without looking at deadCount, so a test can make the two disagree.
    for (std::uint16_t v : f.dead) Put16(r, v);
    for (std::uint16_t v : {f.subSweeps, f.subSweep, f.subSweepOffset}) Put16(r, v);
    return r;
}

// The defaults stand for no nozzle tables, no row shift and a memory of 0, for which the reader is
// expected to put in its own size.
bool Read(FWGeneratedMaskDesc& d, const Record& record, NeddTables nedd = {}, std::int16_t rowShift = 0,
          std::uint32_t memory = 0) {
    return d.ReconstructParms(record, nedd, rowShift, memory);
}

TEST(ParameterRecord, FieldsAtTheirOffsets) {
    RecordFields f;
    f.sine = 2;
    f.shifted = 1;
    f.sinePeriods = 2;
    f.height = 2 * (4 * 4 + 2 + 1);
    f.depletion = 30;
    f.subSweeps = 2;
    f.subSweep = 2;
    f.subSweepOffset = 7;
    f.flags = 0x18;
    f.bits = 3;
    f.drops = {1, 2, 4, 6};
    FWGeneratedMaskDesc d;
    // The encoded record is a temporary that is gone after this statement, so the list comparisons
    // below also rely on the reader having copied the entries.
    ASSERT_TRUE(Read(d, Encode(f), {}, -3, 150000));
    EXPECT_EQ(d.RandomSeed, 5);
    EXPECT_EQ(d.RandomStride, 3);
    EXPECT_EQ(d.expVert, 2);
    EXPECT_EQ(d.expHor, 1);
    EXPECT_EQ(d.ExpMaskRows, 2);
    EXPECT_EQ(d.ExpMaskCols, 1);
    EXPECT_EQ(d.pExpMask, f.expansion);
    EXPECT_EQ(d.Passes, 4);
    EXPECT_EQ(d.MaskHeight, f.height);
    EXPECT_EQ(d.MaskWidth, 16);
    EXPECT_EQ(d.SineAmplitude, 2);
    EXPECT_EQ(d.ShiftedRange, 1);
    EXPECT_EQ(d.SinePeriods, 2);
    EXPECT_EQ(d.FullTaper, 0);
    EXPECT_EQ(d.TaperRamp, 1);
    EXPECT_EQ(d.Overlap, 4);
    EXPECT_EQ(d.BitsPerLevel, 3);
    EXPECT_EQ(d.NumDropLevels, 4);
    // Nine entries are expected although the record stores four; the tail must be zero.
    EXPECT_EQ(d.pDropsPerPixel, (std::vector<std::uint16_t>{1, 2, 4, 6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.DepletionPercent, 30);
    EXPECT_EQ(d.PenHeight, 40);
    EXPECT_EQ(d.FirstNozzle, 1);
    EXPECT_EQ(d.PenIndex, 3);
    EXPECT_EQ(d.MaskerFlags, 0x18);
    EXPECT_EQ(d.NumSubSweeps, 2);
    EXPECT_EQ(d.SubSweepNumber, 2);
    EXPECT_EQ(d.SubSweepOffset, 7);
    // Set by the reader, not the record.
    EXPECT_EQ(d.VPC, 1);
    EXPECT_EQ(d.DoubleVert, 1);
    EXPECT_EQ(d.DoubleHor, 1);
    EXPECT_EQ(d.DepletionRatioNum, 100);
    EXPECT_EQ(d.DepletionBlend, 100);
    EXPECT_EQ(d.MaskOverloadPercent, 100);
    EXPECT_EQ(d.RowShift, -3);
    EXPECT_EQ(d.MaskerMemory, 150000u);
    EXPECT_EQ(d.NozRep, 0);
}

TEST(ParameterRecord, DefaultMemoryAndAGeneratedMask) {
    FWGeneratedMaskDesc d;
    ASSERT_TRUE(Read(d, Encode({})));
    EXPECT_EQ(d.MaskerMemory, 179200u);
    // Created after the read, so the check for no messages covers mask generation alone.
    AssertRecorder checks;
    const auto mask = d.FWGenerateMask();
    ASSERT_NE(mask, nullptr);
    // front() is evaluated only if the expectation fails, which is when there is a message to
    // show.
    EXPECT_TRUE(checks.Messages().empty()) << checks.Messages().front();
    EXPECT_EQ(mask->rows, 40);
}

TEST(ParameterRecord, StoredDeadListWithoutTheNozzleRecord) {
    // Replacement asked for, but the pen has no record: no replacement, and
    // the sub-sweep words still come after the stored list.
    RecordFields f;
    f.nozRep = 1;
    f.deadCount = 2;
    f.dead = {4, 9};
    f.subSweeps = 2;
    f.subSweep = 1;
    f.subSweepOffset = 5;
    // Value-initialised, so every pen's entry is null, including that of pen 3, which the record
    // names.
    std::array<const DeadNozzleTable*, kNeddPens> tables{};
    FWGeneratedMaskDesc d;
    ASSERT_TRUE(Read(d, Encode(f), tables));
    EXPECT_EQ(d.NozRep, 0);
    EXPECT_EQ(d.DeadNozzleCount, 0);
    EXPECT_TRUE(d.pDeadNozzleList.empty());
    // A reader that dropped the list without stepping over its two words would take 4, 9, 2 as the
    // sub-sweep words, and this and the next expectation would fail.
    EXPECT_EQ(d.NumSubSweeps, 2);
    EXPECT_EQ(d.SubSweepOffset, 5);
}

TEST(ParameterRecord, DeadNozzlesFromTheRecordOrTheNozzleRecord) {
    std::vector<std::uint16_t> penList{7, 8, 30};
    // The table only points into penList, which therefore has to outlive it and must not be
    // resized.
    DeadNozzleTable pen{.count = 3, .flags = 0x8201, .secondFlags = 0, .list = penList.data()};
    std::array<const DeadNozzleTable*, kNeddPens> tables{};
    // Index 3 matches the default pen in RecordFields.
    tables[3] = &pen;

    RecordFields f;
    f.nozRep = 1;
    {  // The record's own list wins when it has one.
        f.deadCount = 1;
        f.dead = {12};
        FWGeneratedMaskDesc d;
        ASSERT_TRUE(Read(d, Encode(f), tables));
        EXPECT_EQ(d.pDeadNozzleList, (std::vector<std::uint16_t>{12}));
        // Even when the list comes from the record, the flags word comes from the pen's table.
        EXPECT_EQ(d.NEDDFlags, 0x8201);
    }
    {  // A count of 0 takes the pen's list, copied.
        f.deadCount = 0;
        // f still carries the block above. A leftover 12 would be written where the reader, told
        // of no entries, expects subSweeps.
        f.dead.clear();
        auto d = std::make_unique<FWGeneratedMaskDesc>();
        ASSERT_TRUE(Read(*d, Encode(f), tables));
        EXPECT_EQ(d->DeadNozzleCount, 3);
        EXPECT_EQ(d->pDeadNozzleList, penList);
        EXPECT_NE(d->pDeadNozzleList.data(), penList.data());
        const auto mask = d->FWGenerateMask();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(d->MaskerFlags, 0x8201);  // the pen's word, bit 15 and all
        EXPECT_EQ(d->ReplacementActive, 1u);
        // Destroying the descriptor before the last comparison shows that it neither frees nor
        // alters the pen's list.
        d.reset();
        EXPECT_EQ(penList, (std::vector<std::uint16_t>{7, 8, 30}));
    }
}

TEST(ParameterRecord, MalformedRecordsAreRefused) {
    struct Malformed {
        const char* name;
        // change edits the fields before encoding; cut edits the finished bytes, for damage that
        // fields cannot express.
        std::function<void(RecordFields&)> change;
        std::function<void(Record&)> cut;
    };
    auto keep = [](Record&) {};
    // Each case breaks one rule of a valid record. For example, expCols = 2 asks for 2 x 2 = 4
    // entries against a stored count of 2, and a deadCount of 40 needs 80 bytes where only the 6
    // sub-sweep bytes follow.
    const Malformed cases[] = {
        {"expansion count not rows x columns", [](RecordFields& f) { f.expCols = 2; }, keep},
        {"expansion count beyond 256 x 256", [](RecordFields& f) { f.expRows = 512; f.expCols = 256; f.expansion.assign(1, 0); }, keep},
        {"expansion count beyond the record", [](RecordFields& f) { f.expRows = 256; f.expCols = 256; }, keep},
        {"no bits per level", [](RecordFields& f) { f.bits = 0; }, keep},
        {"five bits per level", [](RecordFields& f) { f.bits = 5; }, keep},
        {"no drop levels", [](RecordFields& f) { f.drops.clear(); }, keep},
        {"more drop levels than codes", [](RecordFields& f) { f.drops = {1, 2, 3, 4, 5}; }, keep},
        {"pen index 28", [](RecordFields& f) { f.pen = 28; }, keep},
        {"stored dead list beyond the record", [](RecordFields& f) { f.nozRep = 1; f.deadCount = 40; }, keep},
        {"sub-sweep words cut off", [](RecordFields&) {}, [](Record& r) { r.resize(r.size() - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so that changes do not add up.
        RecordFields f;
        c.change(f);
        Record record = Encode(f);
        c.cut(record);
        FWGeneratedMaskDesc d;
        EXPECT_FALSE(Read(d, record));
    }
    // Every shorter prefix of a valid record is refused.
    const Record whole = Encode({});
    // Cuts at every byte, so also in the middle of words and counts; the full size is left out
    // because that record is valid.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        FWGeneratedMaskDesc d;
        EXPECT_FALSE(Read(d, Record(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)))) << size;
    }
}

// Mutated records through the reader and, when it takes them, the masker:
// bounded by a count and a time, with the record its own heap block so the
// sanitizer build sees any read past it.
TEST(ParameterRecord, FuzzedRecords) {
    // A fixed seed repeats the same mutations on each run, though the time limit may end the run
    // sooner.
    std::mt19937 random(2024);
    std::vector<std::uint16_t> penList{3, 4, 9};
    DeadNozzleTable pen{.count = 3, .flags = 0, .secondFlags = 0, .list = penList.data()};
    std::array<const DeadNozzleTable*, kNeddPens> tables{};
    // Every pen gets the table, so an edited pen index still finds one if it is in range.
    tables.fill(&pen);
    RecordFields rich;
    // With deadCount left at 0, this seed takes its dead nozzles from the pen's list.
    rich.nozRep = 1;
    rich.flags = 0x3FF;
    rich.depletion = 20;
    const Record seeds[] = {Encode({}), Encode(rich)};
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0, generated = 0;
    AssertRecorder quiet;
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5); ++i) {
        Record record = seeds[i % 2];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % record.size();
            switch (random() % 4) {
                case 0: record[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: record[at] = static_cast<std::uint8_t>(random()); break;
                case 2: record.resize(at); break;
                default: record[at] = (random() & 1) != 0 ? 0xFF : 0; break;
            }
            // A cut at 0 empties the record, and the next random() % record.size() would divide by
            // zero. The empty record still goes to the reader.
            if (record.empty()) break;
        }
        auto d = std::make_unique<FWGeneratedMaskDesc>();
        if (!d->ReconstructParms(record, tables, static_cast<std::int16_t>(random() % 3), 0)) continue;
        ++accepted;
        // A null mask is an allowed outcome for an accepted record; it is just not counted.
        if (d->FWGenerateMask() != nullptr) ++generated;
    }
    // Without these two, a reader that refused everything would pass the loop unnoticed.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(generated, 0);
}

}  // namespace
