#include "dalmor/CDalmorSwathBuilder.h"

#include <algorithm>
#include <vector>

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
    }

    void Run() {
        const auto s = static_cast<std::size_t>(plan_.slot);
        for (std::uint32_t j = 0; j < plan_.rows; ++j) {
            const std::uint32_t vdr = record_.dataVerticalResolution[s];
            const std::uint32_t npi = record_.nozzlesPerInch[s];
            const std::int64_t maskRow = static_cast<std::int64_t>(j) * npi / vdr + record_.firstNozzle[s] -
                                         record_.maskFirstRow[s] - 1;
            LoadMaskRows(static_cast<std::size_t>(maskRow));
            const CRasterLine* r1 = LineOfRow(j, 0);
            const CRasterLine* r2 = plan_.twoLevel ? LineOfRow(j, 1) : nullptr;
            MaskRow(j, r1, r2);
        }
    }

private:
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

    // The bytes of the line the sweep's columns read, from the left edge on,
    // in `row` (zero past what the line stores), so that the words are read
    // without a check for every byte.
    const std::uint8_t* Gather(const CRasterLine* line, std::vector<std::uint8_t>& row) const {
        const std::size_t span = Unit() * columns_;
        row.resize(span);
        std::size_t stored = 0;
        if (line != nullptr && static_cast<std::uint64_t>(left_) < line->StoredLength())
            stored = std::min<std::size_t>(span, static_cast<std::size_t>(line->StoredLength() - left_));
        if (stored != 0) std::copy_n(line->Data() + left_, stored, row.begin());
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(stored), row.end(), std::uint8_t{0});
        return row.data();
    }

    // The two bytes of raster word k (in the order the head crosses), from
    // the gathered row.
    template <Ratio R>
    static std::array<std::uint8_t, 2> RasterWord(const std::uint8_t* row, std::size_t k,
                                                  const std::array<std::uint8_t, 256>& nibbles) {
        if constexpr (R == Ratio::Same) {
            return {row[2 * k], row[2 * k + 1]};
        } else if constexpr (R == Ratio::Coarse) {
            const std::uint8_t* at = row + 4 * k;
            return {static_cast<std::uint8_t>(nibbles[at[0]] | nibbles[at[1]] >> 4),
                    static_cast<std::uint8_t>(nibbles[at[2]] | nibbles[at[3]] >> 4)};
        } else {
            const std::uint16_t v = CDalmorSwathBuilder::Doubled()[row[k]];
            return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        }
    }

    void MaskRow(std::uint32_t j, const CRasterLine* r1, const CRasterLine* r2) {
        switch (ratio_) {
            case Ratio::Same: MaskRowAs<Ratio::Same>(j, r1, r2); return;
            case Ratio::Coarse: MaskRowAs<Ratio::Coarse>(j, r1, r2); return;
            case Ratio::Fine: MaskRowAs<Ratio::Fine>(j, r1, r2); return;
        }
    }

    template <Ratio R>
    void MaskRowAs(std::uint32_t j, const CRasterLine* r1, const CRasterLine* r2) {
        const std::size_t words = plan_.maskBytesPerRow / 2;
        const bool back = record_.direction != 0;
        const std::uint32_t unit = static_cast<std::uint32_t>(Unit());
        const std::int64_t startWord = back ? static_cast<std::int64_t>(right_ / unit) - 1 : left_ / unit;
        const std::size_t first = static_cast<std::size_t>(((startWord % static_cast<std::int64_t>(words)) +
                                                            static_cast<std::int64_t>(words)) %
                                                           static_cast<std::int64_t>(words));
        const bool odd = record_.maskColumnOffset[static_cast<std::size_t>(plan_.slot)] != 0;
        const auto& nibbles = odd ? CDalmorSwathBuilder::OddBits() : CDalmorSwathBuilder::EvenBits();
        const std::uint8_t* row1 = Gather(r1, row1_);
        const std::uint8_t* row2 = plan_.twoLevel ? Gather(r2, row2_) : nullptr;
        const std::uint8_t* p = masks_[0].data();
        const std::uint8_t* jj = plan_.twoLevel ? masks_[1].data() : nullptr;
        const std::uint8_t* kk = plan_.twoLevel ? masks_[2].data() : nullptr;
        const std::size_t stride = 2 * static_cast<std::size_t>(rowsPerColumn_);
        std::uint8_t* at = out_ + 2 * (static_cast<std::size_t>(plan_.offset) + j);
        // The mask word steps with the column, forward or back, round the row.
        std::size_t w = first;
        for (std::uint32_t c = 0; c < columns_; ++c, at += stride) {
            const std::size_t k = back ? columns_ - 1 - c : c;
            const auto a = RasterWord<R>(row1, k, nibbles);
            if (row2 == nullptr) {
                at[0] = static_cast<std::uint8_t>(a[0] & p[2 * w]);
                at[1] = static_cast<std::uint8_t>(a[1] & p[2 * w + 1]);
            } else {
                const auto b2 = RasterWord<R>(row2, k, nibbles);
                for (std::size_t half = 0; half < 2; ++half) {
                    const std::size_t m = 2 * w + half;
                    at[half] = static_cast<std::uint8_t>((a[half] & (p[m] | (b2[half] & kk[m]))) | (jj[m] & b2[half]));
                }
            }
            if (back) {
                w = w == 0 ? words - 1 : w - 1;
            } else if (++w == words) {
                w = 0;
            }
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
    std::vector<std::uint8_t> row1_, row2_;  // gathered raster rows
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
