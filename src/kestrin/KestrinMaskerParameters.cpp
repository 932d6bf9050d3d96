#include "kestrin/KestrinMaskerParameters.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

// Reads fields one after the other; once a read runs past the view, every
// later read answers 0 and the reader stays failed.
class FieldReader {
public:
    explicit FieldReader(const DbView& view) : view_(view) {}

    std::uint16_t U16() { return Take(2) ? view_.U16(at_ - 2) : 0; }
    std::uint32_t U32() { return Take(4) ? view_.U32(at_ - 4) : 0; }
    void Skip(std::size_t bytes) { Take(bytes); }
    // Room for `count` items of `size` bytes; checked before anything is made
    // for them, so a huge count never allocates.
    bool Has(std::uint64_t count, std::size_t size) const {
        return !failed_ && count <= (view_.Size() - at_) / size;
    }
    template <class T, class Read>
    void ReadArray(std::vector<T>& out, std::uint64_t count, std::size_t size, Read read) {
        if (!Has(count, size)) {
            failed_ = true;
            return;
        }
        out.resize(static_cast<std::size_t>(count));
        for (T& item : out) item = static_cast<T>(read());
    }
    bool Failed() const { return failed_; }
    std::size_t Offset() const { return at_; }
    std::uint8_t U8() { return Take(1) ? view_.U8(at_ - 1) : 0; }

private:
    bool Take(std::size_t bytes) {
        if (failed_ || !view_.Has(at_, bytes)) {
            failed_ = true;
            return false;
        }
        at_ += bytes;
        return true;
    }

    const DbView& view_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

bool PowerOfTwoUpTo(std::uint32_t value, std::uint32_t most) {
    return value >= 1 && value <= most && (value & (value - 1)) == 0;
}

}  // namespace

std::optional<KestrinMaskerParameters> KestrinMaskerParameters::Read(const DbView& record) {
    KestrinMaskerParameters p;
    FieldReader r(record);
    p.sourcePasses = r.U16();
    p.unused2 = r.U16();
    p.unused3 = r.U16();
    p.screenRows = r.U16();
    p.screenColumns = r.U16();
    const std::uint32_t screenLength = r.U32();
    r.ReadArray(p.screen, screenLength, 1, [&] { return static_cast<std::int8_t>(r.U8()); });
    if (screenLength % 2 != 0) r.Skip(1);
    p.verticalExpansion = r.U16();
    p.horizontalExpansion = r.U16();
    p.unused9 = r.U16();
    p.unused10 = r.U16();
    p.unused11 = r.U16();
    p.unused12 = r.U16();
    p.expansionMaskRows = r.U16();
    p.expansionMaskColumns = r.U16();
    const std::uint32_t expansionCount = r.U32();
    r.ReadArray(p.expansionMask, expansionCount, 4, [&] { return r.U32(); });
    for (std::uint16_t* field :
         {&p.passCount, &p.levelCount, &p.maskHeight, &p.maskWidth, &p.partnerSpacing, &p.shiftedRange,
          &p.sineAmplitude, &p.sinePeriodDivisor, &p.sinePeriod, &p.overlapHeight, &p.overlapDither,
          &p.shiftedOverlap, &p.overlapRowsPresent, &p.plainOverlapDither, &p.overlapRows, &p.splittingPeriod,
          &p.bitsPerLevel}) {
        *field = r.U16();
    }
    const std::uint16_t dropCount = r.U16();
    r.ReadArray(p.dropsPerPixel, dropCount, 2, [&] { return r.U16(); });
    for (std::uint16_t* field :
         {&p.fortified, &p.clampAfterFortification, &p.fortificationAmount, &p.fortificationLevel,
          &p.fortificationPercentage, &p.penHeight, &p.firstNozzle, &p.nozzleReplacement, &p.deadNozzleTableIndex,
          &p.deadNozzleCount, &p.firingDivisions, &p.unused45}) {
        *field = r.U16();
    }
    // The list belongs to the record whenever its replacement word is 1, even
    // if replacement is later turned off for a missing table.
    if (p.nozzleReplacement == 1 && p.deadNozzleCount != 0) {
        r.ReadArray(p.deadNozzles, p.deadNozzleCount, 2, [&] { return r.U16(); });
    }
    p.subSweeps = r.U16();
    p.subSweepNumber = r.U16();
    p.subSweepNozzleStep = r.U16();
    p.splitPeriod = r.U16();
    ZASSERT(!r.Failed(), 0, "ReconstructParms - record too short");
    if (r.Failed()) return std::nullopt;
    p.size_ = r.Offset();
    const bool valid = p.Valid();
    ZASSERT(valid, 0, "ReconstructParms - record out of range");
    if (!valid) return std::nullopt;
    p.DeriveFortification();
    return p;
}

// The values the steps divide by, shift by, or index the mask and its tables
// with, against the ranges the record's layout gives them.
bool KestrinMaskerParameters::Valid() const {
    const std::uint32_t expansions = std::uint32_t{verticalExpansion} * horizontalExpansion;
    if (!PowerOfTwoUpTo(verticalExpansion, kMaxPowerOfTwo) || !PowerOfTwoUpTo(horizontalExpansion, kMaxPowerOfTwo) ||
        !PowerOfTwoUpTo(expansionMaskRows, kMaxPowerOfTwo) || !PowerOfTwoUpTo(expansionMaskColumns, kMaxPowerOfTwo) ||
        !PowerOfTwoUpTo(splittingPeriod, kMaxPowerOfTwo) || !PowerOfTwoUpTo(splitPeriod, kMaxPowerOfTwo)) {
        return false;
    }
    if (expansionMask.size() < std::size_t{expansionMaskRows} * expansionMaskColumns) return false;
    if (std::any_of(expansionMask.begin(), expansionMask.end(), [&](std::uint32_t v) { return v >= expansions; })) {
        return false;
    }

    // The screen: a pass band for every level of every cell.
    const int bands = PassBands();
    if (passCount < 1 || bands < 1 || screenRows < 1 || screenColumns < 1) return false;
    const std::size_t cells = std::size_t{screenRows} * screenColumns * static_cast<std::size_t>(bands);
    if (screen.size() < cells) return false;
    if (std::any_of(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(cells),
                    [&](std::int8_t band) { return band < 0 || band >= bands; })) {
        return false;
    }

    // Mask geometry in rows and columns before expansion.
    const int height = maskHeight / verticalExpansion;
    const int width = maskWidth / horizontalExpansion;
    const int range = shiftedRange / verticalExpansion;
    const int amplitude = sineAmplitude / verticalExpansion;
    if (range != 0 && (sinePeriodDivisor == 0 || range < amplitude || width / sinePeriodDivisor < 1)) return false;
    if (firstNozzle < 1 || penHeight < firstNozzle + height - 1) return false;

    // Drop levels: at least one, as many as the level bits can number, and
    // fortification's last interval not empty.
    if (bitsPerLevel > kMaxBitsPerLevel || dropsPerPixel.empty() ||
        dropsPerPixel.size() > (std::size_t{1} << bitsPerLevel) - 1 || dropsPerPixel.back() >= kDropsUpperBound) {
        return false;
    }

    // Splitting numbers sub-sweeps from 1.
    if (subSweeps < 1 || subSweepNumber > subSweeps || (subSweeps > 1 && subSweepNumber < 1)) return false;
    if (nozzleReplacement == 1) {
        if (deadNozzleTableIndex >= kDeadNozzleTables) return false;
        if (std::any_of(deadNozzles.begin(), deadNozzles.end(),
                        [&](std::uint16_t nozzle) { return nozzle < 1 || nozzle > penHeight; })) {
            return false;
        }
    }
    return true;
}

// Level index j: the first with drops[j-1] x 100 <= F < drops[j] x 100, where
// drops[-1] is 0 and drops[D] the upper bound; the percentage is F's place
// inside that interval.
void KestrinMaskerParameters::DeriveFortification() {
    const std::uint32_t amount = fortificationAmount;
    const std::size_t count = dropsPerPixel.size();
    auto bound = [&](std::size_t j) -> std::uint32_t {  // drops[j - 1]
        if (j == 0) return 0;
        return j - 1 < count ? dropsPerPixel[j - 1] : kDropsUpperBound;
    };
    std::size_t j = 0;
    while (j < count && !(bound(j) * 100 <= amount && amount < bound(j + 1) * 100)) ++j;
    const std::uint32_t low = bound(j) * 100;
    const std::uint32_t high = bound(j + 1) * 100;
    fortificationLevel = static_cast<std::uint16_t>(j);
    fortificationPercentage = amount >= low ? static_cast<std::uint16_t>((amount - low) * 100 / (high - low)) : 0;
}
