// Sweep buffers: the masked 16-bit words of every slot, compared with a
// reference that works bit by bit from the layout rules, and the sweeps the
// builder refuses rather than write past an entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dalmor/CDalmorJobWriter.h"
#include "dalmor/CDalmorSwathBuilder.h"
#include "dalmor/DalmorProfile.h"
#include "zemvi_encap/CZeltException.h"

namespace {

using Builder = CDalmorSwathBuilder;
using Bytes = std::vector<std::uint8_t>;

// Index 0 is the leftmost bit, so Bit(0x80, 0) is 1 and Bit(0x01, 7) is 1. The shift binds tighter
// than the mask, which leaves a plain 0 or 1 that the reference can combine with & and |.
int Bit(std::uint8_t byte, int msbIndex) { return byte >> (7 - msbIndex) & 1; }

TEST(DalmorSweepTables, GatherAndDoubleBits) {
    struct Case {
        std::uint8_t in, even, odd;
        std::uint16_t doubled;
    };
    // The even and odd tables gather every second bit, counted from the left, into the high nibble
    // and leave the low nibble zero. 0xC3 has its bits 0, 1, 6 and 7 set: bits 0, 2, 4, 6 read
    // 1001 and bits 1, 3, 5, 7 read 1001, so both give 0x90. Doubling repeats each bit in place,
    // giving 0xF00F.
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x0000}, {0x80, 0x80, 0x00, 0xC000}, {0x01, 0x00, 0x10, 0x0003},
        {0xAA, 0xF0, 0x00, 0xCCCC}, {0x55, 0x00, 0xF0, 0x3333}, {0xC3, 0x90, 0x90, 0xF00F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Builder::EvenBits()[c.in], c.even) << int(c.in);
        EXPECT_EQ(Builder::OddBits()[c.in], c.odd) << int(c.in);
        EXPECT_EQ(Builder::Doubled()[c.in], c.doubled) << int(c.in);
    }
    // Only bytes 0, 2 and 4 may reach the result; the 0xFF bytes between them would show if they
    // were read. 0x22 has its bits 2 and 6 set, which gathers to 0101 and is written twice as
    // 0x55. The three results then repeat to fill the row, and the 0xEE preset exposes a byte left
    // unwritten.
    const Bytes row = {0xAA, 0xFF, 0x80, 0xFF, 0x22, 0xFF};
    Bytes out(6, 0xEE);
    Builder::ExpandMaskRow(row.data(), out.data(), row.size());
    EXPECT_EQ(out, (Bytes{0xFF, 0x88, 0x55, 0xFF, 0x88, 0x55}));
}

// Relates the raster's horizontal resolution to the 600 of the slots: equal, 1200 (two raster
// pixels for each output dot) or 300 (one pixel for two dots). One 16-bit output word therefore
// takes two, four or one raster bytes.
enum class Ratio { Same, Coarse, Fine };

// One sweep over slots 1 (colour) and 4 (photo), with random rasters and masks.
struct SweepCase {
    Ratio ratio;
    int direction;
    int levels;
    // Affects slot 4 alone, so one sweep mixes a slot with a column offset and one without. In the
    // reference it changes the result only for Ratio::Coarse, where it picks the odd pixels in
    // place of the even ones.
    bool oddColumns = false;
};

// Owns the rasters and the masks, while the record holds bare pointers into masks_. The fixture
// must outlive each use of its record, and a copy's record would still point into the source
// fixture's masks.
class SweepFixture {
public:
    // Random values are drawn for the rasters first and the masks second, and the direction plays
    // no part in it. Two fixtures that differ only in direction thus hold the same ink, which the
    // right-to-left test relies on.
    explicit SweepFixture(const SweepCase& c, unsigned seed = 7) : case_(c), random_(seed) {
        const std::uint16_t c600 = 600;
        const std::uint16_t b = c.ratio == Ratio::Coarse ? 1200 : c.ratio == Ratio::Fine ? 300 : 600;
        format_ = RasterFormat(7, true);
        PlaneTable table{};
        for (int id = 0; id < 7; ++id) {
            table[static_cast<std::size_t>(id)] = {static_cast<std::uint16_t>(c.levels), b, 600, 0, id};
        }
        format_.Set(7, table, 0);
        for (int row = 0; row < kBands; ++row) {
            auto band = std::make_unique<CRasterBand>(format_, kLineBytes);
            for (int id = 0; id < 7; ++id) {
                for (int level = 0; level < c.levels; ++level) {
                    Bytes line(kLineBytes);
                    // Data from byte 3 to 18 (exclusive), the rest zero.
                    for (std::size_t i = 3; i < 18; ++i) line[i] = static_cast<std::uint8_t>(random_());
                    band->StoreLine(id, level, 0, line.data(), kLineBytes, CRasterLine::kCopy);
                }
            }
            bands_.Append(std::move(band));
        }
        bands_.SetPlaneDataByExtents(true);
        record_.direction = static_cast<std::uint8_t>(c.direction);
        for (int slot : {1, 4}) {
            const auto s = static_cast<std::size_t>(slot);
            Bytes& mask = masks_[s];
            // Three mask sets follow one another, each of 4 rows of 6 bytes, 72 bytes in all. The
            // resize has to come before data() is stored in the record, since a later one could
            // move the buffer.
            mask.resize(3 * kMaskRows * kMaskBytes);
            // Two draws combined with OR set about three bits in four, so much of the raster
            // survives the mask and a misplaced word shows up in the comparison.
            for (auto& v : mask) v = static_cast<std::uint8_t>(random_() | random_());
            record_.penPresent[s] = 1;
            record_.nozzlesPerInch[s] = 300;
            record_.dataVerticalResolution[s] = 600;
            // Slot 1 uses nozzles 2 to 5 and slot 4 nozzles 3 to 5. At 600 rows over 300 nozzles
            // per inch each nozzle covers two rows, which makes 8 and 6 rows, 14 words in a
            // column.
            record_.firstNozzle[s] = slot == 1 ? 2 : 3;
            record_.lastNozzle[s] = slot == 1 ? 5 : 5;
            // Counted from 1: slot 1 starts at band 0 and slot 4 at band 2. Both end at band 7,
            // inside the 12 bands of the list.
            record_.firstBandRow[s] = slot == 1 ? 1 : 3;
            record_.dataHorizontalResolution[s] = c600;
            record_.penHorizontalResolution[s] = 1200;
            record_.maskSet[s] = mask.data();
            record_.maskBlockLength[s] = static_cast<std::int32_t>(mask.size());
            record_.maskColumns[s] = kMaskBytes;
            record_.subSweepRows[s] = kMaskRows;
            // With this first row the mask rows used are 0 to 3 for slot 1 and 1 to 3 for slot 4,
            // right up to both ends of the mask. A small change to the nozzles or to this value
            // leaves the mask, as the refusal cases do.
            record_.maskFirstRow[s] = 1;
            record_.maskColumnOffset[s] = c.oddColumns && slot == 4 ? 1 : 0;
        }
    }

    static constexpr int kBands = 12;
    static constexpr std::uint32_t kLineBytes = 24;
    static constexpr std::uint16_t kMaskBytes = 6;
    static constexpr std::uint16_t kMaskRows = 4;

    // The expected buffer, bit by bit from the rules.
    Bytes Expected() const {
        const std::int64_t left = bands_.GetDataStart();
        const std::int64_t right = bands_.GetDataEnd();
        const int unit = case_.ratio == Ratio::Same ? 2 : case_.ratio == Ratio::Coarse ? 4 : 1;
        // Partial words round up, so ink at the right edge keeps a column. A width of 20 bytes
        // gives 10, 5 or 20 columns.
        const std::int64_t columns = case_.ratio == Ratio::Same     ? (right - left + 1) / 2
                                     : case_.ratio == Ratio::Coarse ? (right - left + 3) / 4
                                                                    : right - left;
        std::vector<int> slots = {1, 4};
        std::vector<std::int64_t> rows;
        std::int64_t total = 0;
        for (int slot : slots) {
            const auto s = static_cast<std::size_t>(slot);
            // Adding 150, half the divisor, rounds to the nearest row: (4 * 600 + 150) / 300 is 8
            // and (3 * 600 + 150) / 300 is 6.
            rows.push_back(((record_.lastNozzle[s] - record_.firstNozzle[s] + 1) * 600 + 150) / 300);
            total += rows.back();
        }
        Bytes out(static_cast<std::size_t>(total * columns * 2));
        std::int64_t offset = 0;
        for (std::size_t si = 0; si < slots.size(); ++si) {
            const auto s = static_cast<std::size_t>(slots[si]);
            const bool convert = case_.ratio == Ratio::Same || record_.dataHorizontalResolution[s] < 1200;
            for (std::int64_t j = 0; j < rows[si]; ++j) {
                const std::int64_t bandIndex = j + record_.firstBandRow[s] - 1;
                // Two data rows share one mask row, because j * 300 / 600 drops the remainder. For
                // slot 1, rows 0 and 1 give 0 + 2 - 1 - 1 = 0, and rows 6 and 7 give 3.
                const std::int64_t maskRow = j * 300 / 600 + record_.firstNozzle[s] - record_.maskFirstRow[s] - 1;
                const std::int64_t words = kMaskBytes / 2;
                const std::int64_t start = case_.direction != 0 ? right / unit - 1 : left / unit;
                for (std::int64_t col = 0; col < columns; ++col) {
                    // Output columns follow the order of travel. Going right to left, column 0
                    // takes the last raster word and the last column takes word 0; the bits inside
                    // a word are not mirrored.
                    const std::int64_t k = case_.direction != 0 ? columns - 1 - col : col;
                    // The mask repeats every three words and is anchored to the absolute word
                    // position, not to the first column of ink. The remainder of a negative number
                    // is negative in C++, so the divisor is added and the remainder taken again:
                    // -1 becomes 2.
                    const std::int64_t w =
                        ((case_.direction != 0 ? start - col : start + col) % words + words) % words;
                    for (int half = 0; half < 2; ++half) {
                        int value = 0;
                        for (int bit = 0; bit < 8; ++bit) {
                            auto mask = [&](int set) { return MaskBit(s, set, maskRow, 2 * w + half, bit, convert); };
                            const int r1 = RasterBit(s, bandIndex, 0, left, k, half, bit);
                            int v = r1 & mask(0);
                            if (case_.levels == 2) {
                                const int r2 = RasterBit(s, bandIndex, 1, left, k, half, bit);
                                // Each combination of the two levels has its own mask: a dot in
                                // level 0 alone prints through set 0, one in level 1 alone through
                                // set 1, and one in both through any of the three sets.
                                v = (r1 & (mask(0) | (r2 & mask(2)))) | (mask(1) & r2);
                            }
                            value |= v << (7 - bit);
                        }
                        // Words are stored column by column, with slot 1's rows ahead of slot 4's
                        // in each column. Row 2 of slot 4 in column 1 is word 14 + 8 + 2 = 24 and
                        // starts at byte 48.
                        out[static_cast<std::size_t>(2 * ((col * total) + offset + j) + half)] =
                            static_cast<std::uint8_t>(value);
                    }
                }
            }
            offset += rows[si];
        }
        return out;
    }

    SweepRecord& Record() { return record_; }
    const CRasterBandList& Bands() const { return bands_; }

private:
    std::uint8_t RasterByte(std::size_t slot, std::int64_t band, int level, std::int64_t at) const {
        // Reads outside the bands or the line count as white, because the rounded-up last word may
        // reach beyond the data.
        if (band < 0 || band >= static_cast<std::int64_t>(bands_.Count()) || at < 0 || at >= kLineBytes) return 0;
        return bands_.GetAt(static_cast<std::size_t>(band))->GetLine(static_cast<int>(slot), level, 0)->Data()[at];
    }

    // Bit `bit` (0 leftmost) of byte `half` of raster word k.
    int RasterBit(std::size_t slot, std::int64_t band, int level, std::int64_t left, std::int64_t k, int half,
                  int bit) const {
        switch (case_.ratio) {
            case Ratio::Same: return Bit(RasterByte(slot, band, level, left + 2 * k + half), bit);
            case Ratio::Coarse: {
                // Four pixels of every source byte: bits 0, 2, 4, 6 from the left, or 1, 3, 5, 7.
                const std::int64_t source = left + 4 * k + 2 * half + bit / 4;
                // An output byte needs eight pixels but a source byte supplies four, so bits 0 to
                // 3 come from one source byte and bits 4 to 7 from the next. Bit 5 picks pixel 2
                // of the second byte, or pixel 3 with a column offset.
                const int pick = 2 * (bit % 4) + (record_.maskColumnOffset[slot] != 0 ? 1 : 0);
                return Bit(RasterByte(slot, band, level, source), pick);
            }
            case Ratio::Fine: break;
        }
        // Least significant byte first: byte 0 holds the right half of the
        // source byte doubled, byte 1 the left half.
        const std::uint8_t source = RasterByte(slot, band, level, left + k);
        // Halving the position counted from the right maps two output bits to one source bit. A
        // source of 0x80 gives byte 0 as 0x00 and byte 1 as 0xC0, the doubled word 0xC000 with its
        // low byte first.
        const int lsbInOut = 7 - bit;
        const int sourceLsb = (half == 0 ? 0 : 4) + lsbInOut / 2;
        return source >> sourceLsb & 1;
    }

    int MaskBit(std::size_t slot, int set, std::int64_t row, std::int64_t byte, int bit, bool convert) const {
        const std::uint8_t* r = masks_[slot].data() + (static_cast<std::size_t>(set) * kMaskRows +
                                                       static_cast<std::size_t>(row)) * kMaskBytes;
        if (!convert) return Bit(r[byte], bit);
        // Bytes 0 and 3 both read source byte 0, bytes 1 and 4 read byte 2, and bytes 2 and 5 read
        // byte 4. This is the expanded row that ExpandMaskRow produces, worked out here without
        // the builder's tables.
        const std::int64_t i = byte % (kMaskBytes / 2);
        // Bits 0, 2, 4, 6 from the left, twice.
        return Bit(r[2 * i], 2 * (bit % 4));
    }

    SweepCase case_;
    std::mt19937 random_;
    RasterFormat format_;
    CRasterBandList bands_;
    SweepRecord record_;
    std::array<Bytes, 7> masks_;
};

// Runs all 24 combinations of ratio, direction, levels and column offset. Prepare comes before the
// build, and the finished entry is fetched afterwards with TakeReadySweep; its size must match
// both the return value and the rawBytes that the build writes into the record.
TEST(DalmorSweepBuffers, EveryWordAsTheRulesPlaceIt) {
    for (Ratio ratio : {Ratio::Same, Ratio::Coarse, Ratio::Fine}) {
        for (int direction : {0, 1}) {
            for (int levels : {1, 2}) {
                for (bool odd : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "ratio " << int(ratio) << " direction " << direction
                                                    << " levels " << levels << " odd " << odd);
                    SweepFixture f({ratio, direction, levels, odd});
                    Builder builder;
                    builder.Prepare();
                    const std::uint32_t bytes = builder.BuildSweep(f.Record(), f.Bands());
                    const Bytes expected = f.Expected();
                    ASSERT_EQ(bytes, expected.size());
                    EXPECT_EQ(f.Record().rawBytes, static_cast<std::int32_t>(bytes));
                    SweepData* entry = builder.TakeReadySweep();
                    ASSERT_NE(entry, nullptr);
                    EXPECT_EQ(Bytes(entry->Data(), entry->Data() + entry->Used()), expected);
                }
            }
        }
    }
}

TEST(DalmorSweepBuffers, SizeFollowsTheResolutionRatio) {
    // 8 + 6 rows; the columns from the bands' data edges in bytes.
    for (Ratio ratio : {Ratio::Same, Ratio::Coarse, Ratio::Fine}) {
        SweepFixture f({ratio, 0, 1});
        const std::uint32_t width = static_cast<std::uint32_t>(f.Bands().GetDataEnd() - f.Bands().GetDataStart());
        ASSERT_EQ(width, 20u);  // the line extents run in whole words
        const std::uint32_t columns = ratio == Ratio::Same ? 10 : ratio == Ratio::Coarse ? 5 : 20;
        Builder builder;
        builder.Prepare();
        // Each word is two bytes, so the three ratios give 280, 140 and 560 bytes.
        EXPECT_EQ(builder.BuildSweep(f.Record(), f.Bands()), 14 * columns * 2) << int(ratio);
    }
}

TEST(DalmorSweepBuffers, RightToLeftIsTheReverseUnderAPlainMask) {
    Bytes columns[2];
    for (int direction : {0, 1}) {
        SweepFixture f({Ratio::Same, direction, 1});
        // The static buffer outlives each fixture whose record points at it, and it has the same
        // 72 bytes as the mask it replaces, so the record's length still holds.
        static const Bytes ones(3 * SweepFixture::kMaskRows * SweepFixture::kMaskBytes, 0xFF);
        for (std::size_t s : {1u, 4u}) f.Record().maskSet[s] = ones.data();
        Builder builder;
        builder.Prepare();
        const std::uint32_t bytes = builder.BuildSweep(f.Record(), f.Bands());
        SweepData* entry = builder.TakeReadySweep();
        ASSERT_NE(entry, nullptr);
        columns[direction].assign(entry->Data(), entry->Data() + bytes);
    }
    const std::size_t column = 14 * 2;
    ASSERT_EQ(columns[0].size() % column, 0u);
    const std::size_t n = columns[0].size() / column;
    for (std::size_t c = 0; c < n; ++c) {
        // Whole columns of 28 bytes swap places while the words within a column keep their order,
        // so column c of one direction equals column n - 1 - c of the other.
        EXPECT_TRUE(std::equal(columns[0].begin() + static_cast<std::ptrdiff_t>(c * column),
                               columns[0].begin() + static_cast<std::ptrdiff_t>((c + 1) * column),
                               columns[1].begin() + static_cast<std::ptrdiff_t>((n - 1 - c) * column)))
            << c;
    }
}

TEST(DalmorSweepBuffers, SweepsThatCannotBeLaidOutAreRefused) {
    struct Case {
        const char* what;
        void (*change)(SweepRecord&);
    };
    // Each case spoils one property of a record that otherwise builds. Last nozzle 9 on slot 4,
    // for instance, makes 7 nozzles and 14 rows, whose last mask row is 6 + 1 = 7 in a mask of 4.
    const Case cases[] = {
        {"more rows than an entry holds", [](SweepRecord& r) { r.lastNozzle[1] = 60000; }},
        {"no nozzle pitch", [](SweepRecord& r) { r.nozzlesPerInch[4] = 0; }},
        {"slots of different ratios", [](SweepRecord& r) { r.dataHorizontalResolution[4] = 300; }},
        {"a ratio no worker takes", [](SweepRecord& r) {
             // Both slots change together, so they still agree with each other and only the ratio
             // of 600 to 150 is left to refuse.
             r.dataHorizontalResolution[1] = 150;
             r.dataHorizontalResolution[4] = 150;
         }},
        {"a mask row before the mask", [](SweepRecord& r) { r.maskFirstRow[1] = 2; }},
        {"a mask row past the mask", [](SweepRecord& r) { r.lastNozzle[4] = 9; }},
        {"an odd mask row", [](SweepRecord& r) { r.maskColumns[4] = 5; }},
        {"a mask shorter than its rows", [](SweepRecord& r) { r.maskBlockLength[1] = 10; }},
        {"no mask", [](SweepRecord& r) { r.maskSet[4] = nullptr; }},
    };
    // A new fixture and builder for each case keep one change, or one refusal, from carrying over
    // into the next.
    for (const Case& c : cases) {
        SweepFixture f({Ratio::Same, 0, 1});
        c.change(f.Record());
        Builder builder;
        builder.Prepare();
        EXPECT_EQ(builder.BuildSweep(f.Record(), f.Bands()), 0u) << c.what;
        EXPECT_TRUE(builder.Refused()) << c.what;
        EXPECT_EQ(builder.TakeReadySweep(), nullptr) << c.what;
    }
}

// The job writer's sweep path: built sweeps wait in its ring, a refused one
// fails the page.
class SweepWriter : public CDalmorJobWriter {
public:
    SweepWriter() : CDalmorJobWriter(DalmorProfile(), 0, 1) {}
    using CDalmorJobWriter::BuildSweepData;
    using CDalmorJobWriter::PrepareSweeps;
    using CDalmorJobWriter::TakeReadySweep;
};

TEST(DalmorSweepBuffers, TheWriterKeepsBuiltSweepsAndFailsThePageOnARefusedOne) {
    SweepWriter writer;
    writer.PrepareSweeps();
    SweepFixture good({Ratio::Same, 0, 1});
    writer.BuildSweepData(good.Record(), good.Bands());
    SweepData* entry = writer.TakeReadySweep();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Used(), static_cast<std::size_t>(good.Record().rawBytes));

    SweepFixture bad({Ratio::Same, 0, 1});
    bad.Record().maskSet[1] = nullptr;
    try {
        writer.BuildSweepData(bad.Record(), bad.Bands());
        // Reached only if the build returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "a sweep without its mask was built";
    } catch (const CZeltException& e) {
        EXPECT_EQ(e.GetErrorCode(), 13u);
    }
    // The good sweep has already been taken, so an entry here could only come from the refused
    // one.
    EXPECT_EQ(writer.TakeReadySweep(), nullptr);
}

}  // namespace
