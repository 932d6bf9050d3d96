#include "dalmor/CDalmorSwathBuilder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum class Ratio { Same, Coarse, Fine };

template <class Bit>
std::array<std::uint8_t, 256> GatherBits(Bit firstBit) {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned out = 0;
        for (unsigned k = 0; k < 4; ++k) out |= (v >> (firstBit - 2 * k) & 1u) << (7 - k);
        table[v] = static_cast<std::uint8_t>(out);
    }
    return table;
}

// What one slot's rows need, checked before anything is written.
struct SlotPlan {
    int slot = 0;
    std::uint32_t rows = 0;
    std::uint32_t offset = 0;  // rows of the earlier slots
    bool twoLevel = false;
    std::size_t maskBytesPerRow = 0;
    std::size_t maskRowsPerSet = 0;
    bool convertMask = false;
};

class SlotMasker {
public:
    SlotMasker(const SweepRecord& record, const CRasterBandList& bands, const SlotPlan& plan, Ratio ratio,
               std::uint32_t left, std::uint32_t right, std::int32_t smallestBandRow, std::uint32_t columns,
               std::uint32_t rowsPerColumn, std::uint8_t* out)
        : record_(record), bands_(bands), plan_(plan), ratio_(ratio), left_(left), right_(right),
          smallestBandRow_(smallestBandRow), columns_(columns), rowsPerColumn_(rowsPerColumn), out_(out) {
        const std::size_t sets = plan.twoLevel ? 3 : 1;
        masks_.assign(sets, std::vector<std::uint8_t>(plan.maskBytesPerRow));
        patterns_.assign(sets, std::vector<std::uint8_t>(RowBytes()));
        block_.resize(kBlockRows * RowBytes());
    }

    // Rows are masked a block at a time, each into a row of the block in
    // the raster's order; the block then goes out column by column.
    void Run() {
        const auto s = static_cast<std::size_t>(plan_.slot);
        for (std::uint32_t j0 = 0; j0 < plan_.rows; j0 += kBlockRows) {
            const std::uint32_t n = std::min(kBlockRows, plan_.rows - j0);
            for (std::uint32_t b = 0; b < n; ++b) {
                const std::uint32_t j = j0 + b;
                const std::uint32_t vdr = record_.dataVerticalResolution[s];
                const std::uint32_t npi = record_.nozzlesPerInch[s];
                const std::int64_t maskRow = static_cast<std::int64_t>(j) * npi / vdr + record_.firstNozzle[s] -
                                             record_.maskFirstRow[s] - 1;
                LoadMaskRows(static_cast<std::size_t>(maskRow));
                const CRasterLine* r1 = LineOfRow(j, 0);
                const CRasterLine* r2 = plan_.twoLevel ? LineOfRow(j, 1) : nullptr;
                MaskRow(r1, r2, block_.data() + b * RowBytes());
            }
            WriteColumns(j0, n);
        }
    }

private:
    static constexpr std::uint32_t kBlockRows = 8;

    // The raster line of data row j: a band holds one row of the page, and
    // of a plane finer than the page's rows several (the second of two black
    // rows half a row lower), of which the sweep's first row may be any.
    const CRasterLine* LineOfRow(std::uint32_t j, int level) const {
        const auto s = static_cast<std::size_t>(plan_.slot);
        const std::int64_t planeRows = bands_.GetPlaneYResolution(0, plan_.slot);
        const std::int64_t pageRows = std::max<std::int64_t>(bands_.GetAt(0)->Format().GetMinYResolution(), 1);
        const std::int64_t perBand = std::max<std::int64_t>(planeRows / pageRows, 1);
        const std::int64_t row =
            static_cast<std::int64_t>(j) * planeRows / record_.dataVerticalResolution[s] + record_.firstSubRow[s];
        const std::int64_t index = row / perBand + record_.firstBandRow[s] - smallestBandRow_;
        // A row the list does not hold is blank.
        if (index < 0 || static_cast<std::size_t>(index) >= bands_.Count()) return nullptr;
        return bands_.GetAt(static_cast<std::size_t>(index))->GetLine(plan_.slot, level, static_cast<int>(row % perBand));
    }

    void LoadMaskRows(std::size_t row) {
        const std::uint8_t* data = record_.maskSet[static_cast<std::size_t>(plan_.slot)];
        const std::size_t b = plan_.maskBytesPerRow;
        for (std::size_t set = 0; set < masks_.size(); ++set) {
            const std::uint8_t* src = data + (set * plan_.maskRowsPerSet + row) * b;
            if (plan_.convertMask) {
                CDalmorSwathBuilder::ExpandMaskRow(src, masks_[set].data(), b);
            } else {
                std::copy_n(src, b, masks_[set].begin());
            }
        }
    }

    // Raster bytes per column word.
    std::size_t Unit() const { return ratio_ == Ratio::Same ? 2 : ratio_ == Ratio::Coarse ? 4 : 1; }
    // Bytes of one masked row: a word per column.
    std::size_t RowBytes() const { return 2 * static_cast<std::size_t>(columns_); }

    // The bytes of the line the sweep's columns read, from the left edge on:
    // the line's own when it stores them all, else copied into `row` and
    // zero past what the line stores, so that the words are read without a
    // check for every byte.
    const std::uint8_t* Gather(const CRasterLine* line, std::vector<std::uint8_t>& row) const {
        const std::size_t span = Unit() * columns_;
        std::size_t stored = 0;
        if (line != nullptr && static_cast<std::uint64_t>(left_) < line->StoredLength())
            stored = std::min<std::size_t>(span, static_cast<std::size_t>(line->StoredLength() - left_));
        if (stored == span && span != 0) return line->Data() + left_;
        row.resize(span);
        if (stored != 0) std::copy_n(line->Data() + left_, stored, row.begin());
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(stored), row.end(), std::uint8_t{0});
        return row.data();
    }

    // The raster words of a line, in the raster's order, two bytes each.
    template <Ratio R>
    const std::uint8_t* Words(const CRasterLine* line, std::vector<std::uint8_t>& row,
                              std::vector<std::uint8_t>& words) const {
        const std::uint8_t* raster = Gather(line, row);
        if constexpr (R == Ratio::Same) {
            return raster;
        } else {
            words.resize(RowBytes());
            if constexpr (R == Ratio::Coarse) {
                const bool odd = record_.maskColumnOffset[static_cast<std::size_t>(plan_.slot)] != 0;
                const auto& nibbles = odd ? CDalmorSwathBuilder::OddBits() : CDalmorSwathBuilder::EvenBits();
                for (std::size_t k = 0; k < columns_; ++k) {
                    const std::uint8_t* at = raster + 4 * k;
                    words[2 * k] = static_cast<std::uint8_t>(nibbles[at[0]] | nibbles[at[1]] >> 4);
                    words[2 * k + 1] = static_cast<std::uint8_t>(nibbles[at[2]] | nibbles[at[3]] >> 4);
                }
            } else {
                for (std::size_t k = 0; k < columns_; ++k) {
                    const std::uint16_t v = CDalmorSwathBuilder::Doubled()[raster[k]];
                    words[2 * k] = static_cast<std::uint8_t>(v);
                    words[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            return words.data();
        }
    }

    // The mask row's words in the raster's order: the mask word steps with
    // the column the head crosses, forward or back, round the row.
    void LayPatterns() {
        const std::size_t words = plan_.maskBytesPerRow / 2;
        const bool back = record_.direction != 0;
        const std::uint32_t unit = static_cast<std::uint32_t>(Unit());
        const std::int64_t startWord = back ? static_cast<std::int64_t>(right_ / unit) - 1 : left_ / unit;
        auto mod = [&](std::int64_t v) {
            const auto m = static_cast<std::int64_t>(words);
            return static_cast<std::size_t>((v % m + m) % m);
        };
        const std::size_t first = mod(startWord);
        // Going back, column c reads raster word columns-1-c with mask word first-c.
        std::size_t at = back ? mod(static_cast<std::int64_t>(first) - (static_cast<std::int64_t>(columns_) - 1)) : first;
        // One turn of the mask from word `at` on, then what is laid so far
        // copied after itself: whole turns, in few copies of a short mask.
        for (std::size_t set = 0; set < masks_.size(); ++set) {
            const std::uint8_t* mask = masks_[set].data();
            std::uint8_t* pattern = patterns_[set].data();
            const std::size_t turn = std::min<std::size_t>(words, columns_);
            const std::size_t head = std::min(words - at, turn);
            std::copy_n(mask + 2 * at, 2 * head, pattern);
            std::copy_n(mask, 2 * (turn - head), pattern + 2 * head);
            for (std::size_t filled = turn; filled < columns_;) {
                const std::size_t take = std::min(filled, columns_ - filled);
                std::copy_n(pattern, 2 * take, pattern + 2 * filled);
                filled += take;
            }
        }
    }

    void MaskRow(const CRasterLine* r1, const CRasterLine* r2, std::uint8_t* out) {
        switch (ratio_) {
            case Ratio::Same: MaskRowAs<Ratio::Same>(r1, r2, out); return;
            case Ratio::Coarse: MaskRowAs<Ratio::Coarse>(r1, r2, out); return;
            case Ratio::Fine: MaskRowAs<Ratio::Fine>(r1, r2, out); return;
        }
    }

    // Eight bytes at a time: every mask rule is bitwise.
    template <class Combine>
    void Combine8(std::size_t bytes, std::uint8_t* out, Combine combine) {
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) combine.template operator()<std::uint64_t>(i, out);
        for (; i < bytes; ++i) combine.template operator()<std::uint8_t>(i, out);
    }

    template <Ratio R>
    void MaskRowAs(const CRasterLine* r1, const CRasterLine* r2, std::uint8_t* out) {
        LayPatterns();
        const std::uint8_t* a = Words<R>(r1, row1_, words1_);
        const std::uint8_t* p = patterns_[0].data();
        auto load = [](auto unit, const std::uint8_t* from) {
            decltype(unit) v;
            std::memcpy(&v, from, sizeof v);
            return v;
        };
        if (!plan_.twoLevel) {
            Combine8(RowBytes(), out, [&]<class T>(std::size_t i, std::uint8_t* to) {
                const T v = static_cast<T>(load(T{}, a + i) & load(T{}, p + i));
                std::memcpy(to + i, &v, sizeof v);
            });
            return;
        }
        const std::uint8_t* b2 = Words<R>(r2, row2_, words2_);
        const std::uint8_t* jj = patterns_[1].data();
        const std::uint8_t* kk = patterns_[2].data();
        Combine8(RowBytes(), out, [&]<class T>(std::size_t i, std::uint8_t* to) {
            const T av = load(T{}, a + i), bv = load(T{}, b2 + i);
            const T v = static_cast<T>((av & (load(T{}, p + i) | (bv & load(T{}, kk + i)))) | (load(T{}, jj + i) & bv));
            std::memcpy(to + i, &v, sizeof v);
        });
    }

    // The block's n rows from row j0 on go to each column in the order the
    // head crosses: raster word k is column k going forward, columns-1-k back.
    void WriteColumns(std::uint32_t j0, std::uint32_t n) {
        const bool back = record_.direction != 0;
        const std::size_t stride = 2 * static_cast<std::size_t>(rowsPerColumn_);
        std::uint8_t* base = out_ + 2 * (static_cast<std::size_t>(plan_.offset) + j0);
        auto column = [&](std::size_t k) { return base + (back ? columns_ - 1 - k : k) * stride; };
        const std::uint8_t* block = block_.data();
        std::size_t k = 0;
#if defined(__SSE2__)
        // Eight words of eight rows at a time, turned from rows to columns.
        if (n == kBlockRows) {
            for (; k + 8 <= columns_; k += 8) {
                __m128i r[8];
                for (std::size_t b = 0; b < 8; ++b)
                    r[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + b * RowBytes() + 2 * k));
                __m128i t[8], u[8];
                for (std::size_t q = 0; q < 4; ++q) {
                    t[2 * q] = _mm_unpacklo_epi16(r[2 * q], r[2 * q + 1]);
                    t[2 * q + 1] = _mm_unpackhi_epi16(r[2 * q], r[2 * q + 1]);
                }
                for (std::size_t q = 0; q < 2; ++q) {
                    u[4 * q] = _mm_unpacklo_epi32(t[4 * q], t[4 * q + 2]);
                    u[4 * q + 1] = _mm_unpackhi_epi32(t[4 * q], t[4 * q + 2]);
                    u[4 * q + 2] = _mm_unpacklo_epi32(t[4 * q + 1], t[4 * q + 3]);
                    u[4 * q + 3] = _mm_unpackhi_epi32(t[4 * q + 1], t[4 * q + 3]);
                }
                for (std::size_t q = 0; q < 4; ++q) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column(k + 2 * q)), _mm_unpacklo_epi64(u[q], u[q + 4]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column(k + 2 * q + 1)),
                                     _mm_unpackhi_epi64(u[q], u[q + 4]));
                }
            }
        }
#endif
        for (; k < columns_; ++k) {
            std::uint8_t* at = column(k);
            for (std::size_t b = 0; b < n; ++b) std::memcpy(at + 2 * b, block + b * RowBytes() + 2 * k, 2);
        }
    }

    const SweepRecord& record_;
    const CRasterBandList& bands_;
    const SlotPlan& plan_;
    Ratio ratio_;
    std::int64_t left_;
    std::uint32_t right_;
    std::int32_t smallestBandRow_;
    std::uint32_t columns_;
    std::uint32_t rowsPerColumn_;
    std::uint8_t* out_;
    std::vector<std::vector<std::uint8_t>> masks_;
    std::vector<std::vector<std::uint8_t>> patterns_;  // masks_ laid out per raster word
    std::vector<std::uint8_t> row1_, row2_;      // gathered raster rows
    std::vector<std::uint8_t> words1_, words2_;  // their words, when the raster is not at the data's resolution
    std::vector<std::uint8_t> block_;            // kBlockRows masked rows
};

}  // namespace

const std::array<std::uint8_t, 256>& CDalmorSwathBuilder::EvenBits() {
    static const std::array<std::uint8_t, 256> table = GatherBits(7u);
    return table;
}

const std::array<std::uint8_t, 256>& CDalmorSwathBuilder::OddBits() {
    static const std::array<std::uint8_t, 256> table = GatherBits(6u);
    return table;
}

const std::array<std::uint16_t, 256>& CDalmorSwathBuilder::Doubled() {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned out = 0;
            for (unsigned k = 0; k < 8; ++k) out |= (v >> k & 1u) * (3u << (2 * k));
            t[v] = static_cast<std::uint16_t>(out);
        }
        return t;
    }();
    return table;
}

void CDalmorSwathBuilder::ExpandMaskRow(const std::uint8_t* row, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n / 2; ++i) {
        const std::uint8_t v = EvenBits()[row[2 * i]];
        out[i] = out[i + n / 2] = static_cast<std::uint8_t>(v | v >> 4);
    }
}

std::uint32_t CDalmorSwathBuilder::BuildSweep(SweepRecord& record, const CRasterBandList& bands) {
    refused_ = false;
    record.rawBytes = 0;
    record.coded = 0;
    auto refuse = [&] {
        refused_ = true;
        return 0u;
    };
    if (bands.Count() == 0) return 0;

    std::vector<SlotPlan> plans;
    std::uint64_t total = 0;
    std::int32_t smallestBandRow = 0;
    Ratio ratio = Ratio::Same;
    for (int slot = 0; slot < kSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        if (record.penPresent[s] == 0 || !bands.PlaneHasData(slot)) continue;
        const std::uint32_t npi = record.nozzlesPerInch[s];
        const std::uint32_t vdr = record.dataVerticalResolution[s];
        const std::uint32_t c = record.dataHorizontalResolution[s];
        const std::uint32_t b = bands.GetPlaneXResolution(0, slot);
        if (npi == 0 || vdr == 0 || c == 0 || b == 0 || record.lastNozzle[s] < record.firstNozzle[s]) return refuse();
        Ratio r = Ratio::Same;
        if (c * 2 == b) {
            r = Ratio::Coarse;
        } else if (b * 2 == c) {
            r = Ratio::Fine;
        } else if (b != c) {
            return refuse();  // no worker lays these columns out
        }
        // One column count for the whole sweep: every slot needs the same ratio.
        if (!plans.empty() && r != ratio) return refuse();
        ratio = r;

        SlotPlan plan;
        plan.slot = slot;
        plan.rows = ((record.lastNozzle[s] - record.firstNozzle[s] + 1u) * vdr + npi / 2) / npi;
        plan.offset = static_cast<std::uint32_t>(total);
        plan.twoLevel = bands.GetAt(0)->GetPlaneLinesPerRow(slot) > 1;
        plan.maskBytesPerRow = record.maskColumns[s];
        plan.maskRowsPerSet = record.subSweepRows[s];
        plan.convertMask = r == Ratio::Same || c < record.penHorizontalResolution[s];
        // Every mask row the slot reads lies inside the mask.
        const std::size_t sets = plan.twoLevel ? 3 : 1;
        const std::int64_t firstRow = static_cast<std::int64_t>(record.firstNozzle[s]) - record.maskFirstRow[s] - 1;
        const std::int64_t lastRow =
            firstRow + (plan.rows == 0 ? 0 : static_cast<std::int64_t>(plan.rows - 1) * npi / vdr);
        const bool maskFits = record.maskSet[s] != nullptr && plan.maskBytesPerRow >= 2 &&
                              plan.maskBytesPerRow % 2 == 0 && firstRow >= 0 &&
                              lastRow < static_cast<std::int64_t>(plan.maskRowsPerSet) &&
                              sets * plan.maskRowsPerSet * plan.maskBytesPerRow <=
                                  static_cast<std::size_t>(std::max(record.maskBlockLength[s], 0));
        if (!maskFits) return refuse();
        smallestBandRow = plans.empty() ? record.firstBandRow[s] : std::min(smallestBandRow, record.firstBandRow[s]);
        total += plan.rows;
        plans.push_back(plan);
    }
    if (plans.empty()) return 0;

    const std::int64_t left = bands.GetDataStart();
    const std::int64_t right = bands.GetDataEnd();
    if (right < left) return 0;
    std::int64_t columns = right - left;
    if (ratio == Ratio::Same) columns = (right - left + 1) / 2;
    if (ratio == Ratio::Coarse) columns = (right - left + 3) / 4;
    const std::uint64_t bytes = total * static_cast<std::uint64_t>(columns) * 2;
    if (bytes > kEntryBytes) return refuse();

    SweepData& entry = ring_.WriteEntry();
    entry.Reset(bytes);
    for (const SlotPlan& plan : plans) {
        SlotMasker(record, bands, plan, ratio, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right),
                   smallestBandRow, static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(total),
                   entry.Data())
            .Run();
    }
    entry.SetUsed(bytes);
    ring_.CommitWrite();
    record.rawBytes = static_cast<std::int32_t>(bytes);
    return static_cast<std::uint32_t>(bytes);
}
