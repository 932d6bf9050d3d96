/*
 * Computes one print mask from a parameter record and packs it in two forms, as words and as three
 * drop-level sets. Generate loads the values through ReconstructParms, runs FWGenerateMask and
 * packs the result; a failing step ends the run with nothing. The steps share the parameters and
 * the flags that NormaliseGeometry derives, so it has to run before the first mask exists. The
 * base mask is filled with levels, then shifted and overlapped in place, and the later steps work
 * on an expanded copy. Normalising and quantizing rewrite the parameters, so one object makes one
 * mask.
 */
#include "kestrin/KestrinMasker.h"

#include <algorithm>

#include "kestrin/KestrinMaskerTables.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"

namespace {

// Mask cells are signed bytes: values a step writes must stay below this.
constexpr int kByteValues = 128;

// The row is cast to an unsigned index, so a negative row would address far outside the mask;
// callers must keep it at zero or above.
std::int8_t& At(CKestrinPrintMask& mask, int row, std::uint32_t column) {
    return mask.Row(static_cast<std::size_t>(row))[column];
}

// Each set from the one-level form: set k fires drop levels 1 to k.  A pen
// whose mask holds several bits a pixel takes its drop counts from the
// packed mask; its sweep data, two bits a dot, fires wherever a level does.
std::vector<std::uint8_t> DropLevelMaskSet(std::span<const std::uint8_t> pixels, int rows, int columns,
                                           int bitsPerPixel) {
    constexpr std::size_t kHeader = 16;
    constexpr std::uint8_t kSets = 3;
    const int wide = bitsPerPixel == 2 ? 2 : 1;
    std::vector<std::uint8_t> sets;
    // One entry per dot: at two bits a pixel the rows are twice as wide and both dots of a pixel
    // get the same value.
    std::vector<std::uint8_t> fires(pixels.size() * static_cast<std::size_t>(wide));
    for (std::uint8_t k = 1; k <= kSets; ++k) {
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint8_t v = pixels[i];
            // In the one-dot form with k = 2, levels 1 and 2 fire and level 3 does not. Level 0
            // fires in none of the sets.
            const bool fire = v >= 1 && (wide == 2 || v <= k);
            for (int b = 0; b < wide; ++b) fires[i * static_cast<std::size_t>(wide) + static_cast<std::size_t>(b)] = fire;
        }
        const std::vector<std::uint8_t> one = PixelsToMaskSet(fires, rows, columns * wide);
        // A result with no data after the header becomes an empty vector, which Generate treats as
        // failure.
        if (one.size() <= kHeader) return {};
        const std::size_t bytes = (one.size() - kHeader) / kSets;
        // Call k yields a full three-set form, of which slice k is kept. With 100 bytes a set, k =
        // 2 copies from offset 16 + 100 = 116.
        const auto from = one.begin() + static_cast<std::ptrdiff_t>(kHeader + (k - 1u) * bytes);
        if (k == 1) sets.assign(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(kHeader));
        sets.insert(sets.end(), from, from + static_cast<std::ptrdiff_t>(bytes));
    }
    return sets;
}

}  // namespace

// Works in order of dependence: the layout needs the finished mask's size, and the drop level
// count is final after the last step. Each failure leaves before a partly filled result can be
// returned.
std::optional<KestrinPackedMask> KestrinMasker::Generate(const DbView& record, NeddTables deadNozzleTables,
                                                         PackFormat format) {
    const auto parameters = KestrinMaskerParameters::Read(record);
    if (!parameters) return std::nullopt;
    KestrinMasker masker;
    if (!masker.ReconstructParms(*parameters, deadNozzleTables)) return std::nullopt;
    const auto mask = masker.FWGenerateMask();
    if (mask == nullptr) return std::nullopt;

    const MaskShape shape{mask->rows, mask->columns};
    const auto layout = GetPackedMaskLayout(shape, format);
    if (!layout || layout->totalSize == 0) return std::nullopt;
    // The word packer takes each value whole: a value past the pixel's bits
    // would land in its neighbours.  Pixels the clamp removed print nothing.
    if (!Check(masker.DropLevels() < (1 << layout->bitsPerPixel), "drop levels do not fit the mask type")) {
        // The count is read after generation because fortification can raise it. A two-bit type
        // holds values up to 3, so a fourth drop level ends here.
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels(std::size_t{mask->rows} * mask->columns);
    for (std::uint32_t r = 0; r < mask->rows; ++r) {
        const std::int8_t* row = mask->Row(r);
        for (std::uint32_t c = 0; c < mask->columns; ++c) {
            // The marks are negative; cast directly, -3 would become 253 and be packed as a level.
            pixels[std::size_t{r} * mask->columns + c] = row[c] > 0 ? static_cast<std::uint8_t>(row[c]) : 0;
        }
    }
    KestrinPackedMask out;
    out.rows = mask->rows;
    out.columns = mask->columns;
    out.dropLevels = static_cast<std::uint16_t>(masker.DropLevels());
    out.packedSize = AllocPackedMask(shape, format, out.packed);
    if (out.packedSize == 0) return std::nullopt;
    // The packer must report exactly the allocated size; any other count means the buffer does not
    // hold the full mask.
    if (PackMaskWords(pixels, shape, format, {out.packed.get(), out.packedSize}) != out.packedSize) return std::nullopt;
    out.maskSet = DropLevelMaskSet(pixels, static_cast<int>(mask->rows), static_cast<int>(mask->columns),
                                   static_cast<int>(layout->bitsPerPixel));
    if (out.maskSet.empty()) return std::nullopt;
    return out;
}

// A missing table turns replacement off even if the record carries its own nozzle list, because
// the table is looked up first. With a table present, the record's list wins over the table's.
bool KestrinMasker::ReconstructParms(const KestrinMaskerParameters& parameters, NeddTables deadNozzleTables) {
    p_ = parameters;
    deadNozzles_.clear();
    if (p_.nozzleReplacement != 1) return true;
    const std::uint16_t index = p_.deadNozzleTableIndex;
    const DeadNozzleTable* table = index < deadNozzleTables.size() ? deadNozzleTables[index] : nullptr;
    if (table == nullptr) {
        p_.nozzleReplacement = 0;
        return true;
    }
    if (p_.deadNozzleCount != 0) {
        deadNozzles_ = p_.deadNozzles;
        return true;
    }
    // An empty table may have a null list; a count without a list is refused, since the copy below
    // would read through it.
    if (!Check(table->count == 0 || table->list != nullptr, "doh - ReconstructParms - NEDD nozzle rep struct invalid")) {
        return false;
    }
    const auto list = table->Nozzles();
    deadNozzles_.assign(list.begin(), list.end());
    // The count follows the copied list. If the table is empty it stays 0, and NormaliseGeometry
    // then leaves replacement off.
    p_.deadNozzleCount = static_cast<std::uint16_t>(deadNozzles_.size());
    return true;
}

// Moves the nozzle by whole sub-sweep steps relative to this mask's own sub-sweep, then counts
// from the first nozzle. With first nozzle 1, sub-sweep number 2 and step 8, nozzle 20 is row 19
// for subSweep 1 and row 11 for subSweep 0. The result can be negative or past the mask, so
// callers compare it with real rows.
int KestrinMasker::DeadRow(std::uint16_t nozzle, int subSweep) const {
    return int{nozzle} + (1 - int{p_.subSweepNumber} + subSweep) * int{p_.subSweepNozzleStep} - int{p_.firstNozzle};
}

// The geometry has to come first: WithinLimits and the sizes below divide by the expansions and
// use the base height, which NormaliseGeometry checks and sets. On failure the caller's pointer is
// left null.
bool KestrinMasker::AdjustInputsGetMaskStruct(std::unique_ptr<CKestrinPrintMask>& mask) {
    mask.reset();
    if (!NormaliseGeometry() || !WithinLimits()) return false;
    // The bands fill passes x spacing rows; the allocation holds the rows the
    // boundary and the zone add.
    const std::uint32_t passes = p_.levelCount, spacing = p_.partnerSpacing;
    const std::uint32_t width = p_.maskWidth / p_.horizontalExpansion;
    mask = std::make_unique<CKestrinPrintMask>(passes * spacing, width, passes, passes, spacing,
                                               static_cast<std::uint32_t>(baseHeight_), width);
    if (!mask->Valid()) {
        Check(false, "AdjustInputsGetMaskStruct - pp_inPrintMask create failed ");
        mask.reset();
        return false;
    }
    return true;
}

// Brings the record's rows and columns to the base mask's resolution and
// derives the spacing, the pass bands and the overlap zone.
bool KestrinMasker::NormaliseGeometry() {
    if (!Check(p_.passCount != 0, "umm whats that?") ||
        !Check(p_.verticalExpansion != 0 && p_.horizontalExpansion != 0, "Error -  greater than zero please.")) {
        return false;
    }
    const int mexp = p_.verticalExpansion, nexp = p_.horizontalExpansion;
    baseHeight_ = p_.maskHeight / mexp;
    const int width = p_.maskWidth / nexp;
    // Range, amplitude and overlap are integer divisions, so a range smaller than the vertical
    // expansion becomes 0 and switches the shifted boundary off.
    const int range = p_.shiftedRange / mexp;
    int amplitude = p_.sineAmplitude / mexp;
    const int overlapRows = p_.overlapRows / mexp;
    p_.sinePeriod = static_cast<std::uint16_t>(p_.sinePeriod / nexp);
    if (!Check(baseHeight_ != 0 && width != 0, "Error -  greater than zero please.")) return false;

    shifted_ = range != 0;
    if (shifted_) {
        if (!Check(p_.sinePeriodDivisor != 0, "Error -  greater than zero please.") ||
            !Check(range >= amplitude, "Shifted range > amplitude of sine wave.")) {
            return false;
        }
        // The period comes from the mask width here and replaces the value reduced above. It must
        // not be 0, because BoundaryShift takes a remainder by it. The range check before it keeps
        // that method's other divisor, range - amplitude + 1, at 1 or more.
        p_.sinePeriod = static_cast<std::uint16_t>(width / p_.sinePeriodDivisor);
        if (!Check(p_.sinePeriod != 0, "sine period below one column")) return false;
    } else {
        p_.sinePeriod = 1;
        amplitude = 0;
    }
    if (!Check(p_.subSweeps != 0, "doh - NumSubSweeps") ||
        !Check(p_.subSweepNumber <= p_.subSweeps, "doh - SubSweepNumber")) {
        return false;
    }

    // Overlap and range rows are taken off first, and the rest must divide evenly into passes. A
    // base height of 140 with 8 overlap rows, range 4 and 4 passes leaves 128 rows, a spacing of
    // 32.
    int passes = p_.passCount;
    const int rest = baseHeight_ - overlapRows - range;
    if (!Check(rest > 0 && rest % passes == 0, "something wrong w mask height, passes, overlaps")) return false;
    const int spacing = rest / passes;
    if (!Check(overlapRows < spacing, "overlap can't be bigger than partner spacing") ||
        !Check(p_.splittingPeriod != 0, "Error - bogus splitting period, greater than zero please.")) {
        return false;
    }
    // Quantization moves the expanded rows below FirstNozzle - 1 inside the
    // pen, so the pen must hold them at the printer's resolution.
    if (!Check(p_.firstNozzle != 0, "doh - FirstNozzle") ||
        !Check(p_.penHeight >= p_.firstNozzle + baseHeight_ * mexp - 1, "doh - Finishing.PenHeight too small")) {
        return false;
    }

    // A shifted overlap gives one pass band to the zone. In the example above the bands then fill
    // 3 x 32 = 96 rows and the zone takes 32 + 8 = 40; with the 4 range rows that is again 140, so
    // the base allocation fits exactly.
    const bool shiftedOverlap = p_.shiftedOverlap == 1;
    if (shiftedOverlap) passes -= 1;
    overlapped_ = shiftedOverlap || overlapRows != 0;
    zoneHeight_ = shiftedOverlap ? spacing + overlapRows : overlapRows;
    // A shifted overlap is dithered regardless of plainOverlapDither; a plain one needs both
    // overlap rows and that setting.
    dither_ = shiftedOverlap || (overlapRows != 0 && p_.plainOverlapDither != 0);
    if (!Check(passes >= 1 && passes == p_.sourcePasses, "source matrix incompatible")) return false;
    // The zone's partners lie one cycle of the bands below it; a zone
    // deeper than the bands would split its own partners again.
    if (!Check(zoneHeight_ <= passes * spacing, "overlap zone deeper than the pass bands")) return false;

    // From here on the parameters hold base-resolution values. Running this method again would
    // divide them by the expansions a second time.
    p_.shiftedRange = static_cast<std::uint16_t>(range);
    p_.sineAmplitude = static_cast<std::uint16_t>(amplitude);
    p_.overlapRows = static_cast<std::uint16_t>(overlapRows);
    p_.partnerSpacing = static_cast<std::uint16_t>(spacing);
    p_.overlapHeight = static_cast<std::uint16_t>(zoneHeight_);
    p_.overlapDither = dither_ ? 1 : 0;
    p_.overlapRowsPresent = overlapRows != 0 ? 1 : 0;
    p_.levelCount = static_cast<std::uint16_t>(passes);
    dropLevels_ = static_cast<int>(p_.dropsPerPixel.size());
    splitting_ = p_.subSweeps > 1;
    fortification_ = p_.fortificationAmount != 0;
    // Relies on ReconstructParms having settled both the switch and the count.
    replacement_ = p_.nozzleReplacement == 1 && p_.deadNozzleCount != 0;
    return true;
}

// What the later steps index with and write, and the masker's memory.
bool KestrinMasker::WithinLimits() const {
    if (!Check(std::all_of(deadNozzles_.begin(), deadNozzles_.end(),
                           [&](std::uint16_t n) { return n >= 1 && n <= p_.penHeight; }),
               "doh - invalid dead nozzle number")) {
        return false;
    }
    // Every value a step writes must stay a level, not one of the marks:
    // the overlap marks expand past count x (T + 1), splitting multiplies the
    // levels by the sub-sweeps, fortification adds a drop level.
    const int count = Expansions(), passes = p_.levelCount;
    // The shifted overlap's partner marks count as one more level per expansion position. With a 2
    // x 2 expansion and 8 bands that is 4 x 8 + 4 = 36 levels: two sub-sweeps need 72 values and
    // fit, four need 144 and are refused.
    const int expandedLevels = count * passes + (p_.shiftedOverlap == 1 ? count : 0);
    if (!Check(count * (passes + 2) <= kByteValues && (!splitting_ || p_.subSweeps * expandedLevels <= kByteValues) &&
                   dropLevels_ + 1 < kByteValues,
               "mask levels do not fit a mask byte")) {
        return false;
    }
    // The base mask and the expanded mask, which lives at pen height.
    const std::uint64_t width = p_.maskWidth / p_.horizontalExpansion;
    // The sum is done in 64 bits so that large record values cannot wrap below the limit.
    const std::uint64_t bytes =
        width * p_.horizontalExpansion * p_.penHeight + static_cast<std::uint64_t>(baseHeight_) * width;
    return Check(bytes <= kMaskerMemory, "doh, mask too big for avail allocated mem");
}

// The screen has one layer per level, and a layer's cell names the pass band that receives the
// level. With a band of 32 rows, i = 5 and pass 3 in layer 2, level 2 goes to row 3 x 32 + 5 =
// 101. The bands are as many as the levels, so each band gets one level at this position if no two
// layers name the same pass.
bool KestrinMasker::DoPlainFill(CKestrinPrintMask& mask) const {
    // Covers the allocated rows beyond the bands too, because the boundary and zone steps extend
    // the mask into them.
    std::fill_n(mask.Data(), mask.AllocatedBytes(), kUnfilled);
    const int band = static_cast<int>(mask.rows / mask.passes);
    const std::size_t cells = std::size_t{p_.screenRows} * p_.screenColumns;
    for (int i = 0; i < band; ++i) {
        for (std::uint32_t j = 0; j < mask.columns; ++j) {
            const std::size_t cell = std::size_t(i % p_.screenRows) * p_.screenColumns + j % p_.screenColumns;
            for (std::uint32_t k = 0; k < mask.levels; ++k) {
                const int pass = p_.screen[k * cells + cell];
                std::int8_t& pixel = At(mask, pass * band + i, j);
                if (pixel != kUnfilled) return Check(false, "filling in the same place twice");
                pixel = static_cast<std::int8_t>(k);
            }
        }
    }
    return true;
}

// Adds a jitter, limited to range - amplitude, to a scaled sine wave. The column picks both table
// entries, so the same column gives the same shift on every call.
int KestrinMasker::BoundaryShift(std::uint32_t column) const {
    const auto& random = kestrin_masker::RandomTable();
    const auto& sine = kestrin_masker::SineTable();
    const std::uint32_t period = p_.sinePeriod;
    const int spread = p_.shiftedRange - p_.sineAmplitude + 1;
    // Periods of 256 columns or more would round the last columns onto entry
    // 128; the table is one period, so that is entry 0 again.
    const std::uint32_t index = ((column % period) * kestrin_masker::kSineEntries + period / 2) / period %
                                kestrin_masker::kSineEntries;
    return random[column & 255] % spread + ((sine[index] * p_.sineAmplitude) >> 8);
}

// Slides each column down by its own shift, wrapping the rows cut from the top to just below the
// old bottom. With height 96 and shift 3, rows 0 to 2 move to 96 to 98, and the column keeps its
// 96 filled rows, now 3 to 98.
bool KestrinMasker::ShiftedBoundary(CKestrinPrintMask& mask) const {
    if (!Check(p_.shiftedRange != 0, "doh - ShiftedBoundary - Range <= 0") ||
        !Check(mask.attributes[kShifted] == 0, "ShiftedBoundary - already have ShiftyShift")) {
        return false;
    }
    mask.attributes[kShifted] = 1;
    const int height = static_cast<int>(mask.rows);
    if (!Check(height + p_.shiftedRange <= static_cast<int>(mask.allocatedRows), "ShiftedBoundary - mask too short")) {
        return false;
    }
    for (std::uint32_t c = 0; c < mask.columns; ++c) {
        const int shift = BoundaryShift(c);
        for (int r = 0; r < shift; ++r) {
            At(mask, height + r, c) = At(mask, r, c);
            At(mask, r, c) = kUnfilled;
        }
    }
    // The height grows by the full range, not by the largest shift used, so columns shifted less
    // end in unfilled rows.
    mask.rows += p_.shiftedRange;
    return true;
}

// Shares the zone's pixels between the top rows and their partners one band cycle lower. Of each
// pair one keeps the level and the other gets the kToPartner mark, so the level is neither lost
// nor doubled.
bool KestrinMasker::DoOverlappedZone(CKestrinPrintMask& mask) const {
    if (!Check(p_.splittingPeriod >= 1 && p_.splittingPeriod <= 256 &&
                   (p_.splittingPeriod & (p_.splittingPeriod - 1)) == 0,
               "DoOverlappedZone - bits > 8")) {
        return false;
    }
    const int height = static_cast<int>(mask.rows);
    std::vector<int> boundary(mask.columns);
    // The first filled row of a column is the shift ShiftedBoundary gave it, or 0 where that step
    // did not run.
    for (std::uint32_t c = 0; c < mask.columns; ++c) {
        int r = 0;
        while (r < height && At(mask, r, c) == kUnfilled) ++r;
        if (!Check(r < height, "DoOverlappedZone - no active mask found")) return false;
        boundary[c] = r;
    }
    const int zone = zoneHeight_;
    if (!Check(zone > 0, "DoOverlapZone - Overlap_Height <= 0")) return false;
    const bool shiftedOverlap = p_.shiftedOverlap == 1;
    // A shifted overlap walks straight rows, so it must reach past the deepest boundary; a plain
    // one follows each column's boundary and needs just the zone's own depth.
    const int zoneRows = shiftedOverlap ? zone + p_.shiftedRange : zone;
    const int partner = static_cast<int>(mask.passes * mask.advance);
    const int lastRow = height + zone;  // the height once the zone's partners are in
    const int lastZoneRow = shiftedOverlap ? zoneRows : *std::max_element(boundary.begin(), boundary.end()) + zone;
    if (!Check(lastRow <= static_cast<int>(mask.allocatedRows) && lastZoneRow + partner <= lastRow,
               "DoOverlappedZone - zone partners outside the mask")) {
        return false;
    }
    mask.attributes[kOverlapped] = 1;

    const auto& random = kestrin_masker::RandomTable();
    std::size_t draw = 0;
    const int period = p_.splittingPeriod;
    for (std::uint32_t j = 0; j < mask.levels; ++j) {
        const auto level = static_cast<std::int8_t>(j);
        int sum = 0;
        for (int k = 0; k < zoneRows; ++k) {
            // Keep is the share, out of 256, of pixels that stay in the upper row. Undithered it
            // is 128, and with the sum carried from row to row the choices alternate: the first
            // goes to the partner, the second stays.
            int keep = 128;
            if (dither_) {
                // The share grows with depth, so the top rows mostly hand over and the lower ones
                // mostly stay. With 40 zone rows, row 20 gives (20 + 5120) / 40 = 128, and the
                // random part makes it 124 to 131.
                keep = (zoneRows / 2 + k * 256) / zoneRows - (random[draw & 255] & 7) + 3;
                keep = std::clamp(keep, 1, 255);
                sum = random[(draw + 1) & 255];
                draw += 2;
            }
            // Serpentine: even rows from the last column, odd from the first.
            const bool backwards = k % 2 == 0;
            int taken = 0;
            bool stays = true;
            for (std::uint32_t n = 0; n < mask.columns; ++n) {
                const std::uint32_t c = backwards ? mask.columns - 1 - n : n;
                int row;
                if (shiftedOverlap) {
                    if (k >= zone + boundary[c]) continue;
                    row = k;
                } else {
                    row = boundary[c] + k;
                }
                std::int8_t& pixel = At(mask, row, c);
                if (pixel != level) continue;
                // A new choice is made once per period pixels of this level and reused in between,
                // so with period 4 they stay or move in runs of four.
                if (taken++ % period == 0) {
                    sum += keep;
                    stays = sum >= 256;
                    if (stays) sum -= 256;
                }
                std::int8_t& other = At(mask, row + partner, c);
                if (stays) {
                    other = kToPartner;
                } else {
                    pixel = kToPartner;
                    other = level;
                }
            }
        }
    }

    // Rows one further band apart can both carry a kToPartner mark, which expansion turns into
    // printable levels under a shifted overlap. At most one mark of a pair may survive: two marks
    // lose one in a checkerboard, and a single mark is removed.
    if (shiftedOverlap && p_.overlapRows != 0) {
        const int far = static_cast<int>(mask.advance * (mask.passes + 1));
        for (int r = 0; r < p_.overlapRows; ++r) {
            for (std::uint32_t c = 0; c < mask.columns; ++c) {
                const int row = boundary[c] + r;
                if (row + far >= lastRow) continue;
                std::int8_t& pixel = At(mask, row, c);
                std::int8_t& other = At(mask, row + far, c);
                if (pixel == other) {
                    Check(pixel == kToPartner, "doh, DoOverlappedZone line 1183 ");
                    ((row + static_cast<int>(c)) % 2 != 0 ? pixel : other) = kRemoved;
                } else if (pixel == kToPartner) {
                    pixel = kRemoved;
                } else if (other == kToPartner) {
                    other = kRemoved;
                }
            }
        }
    }
    mask.rows = static_cast<std::uint32_t>(lastRow);
    // Brings back the pass that NormaliseGeometry took off for the zone.
    if (shiftedOverlap) mask.passes += 1;
    return true;
}

std::unique_ptr<CKestrinPrintMask> KestrinMasker::FWGenerateMask() {
    if (!Check(!generated_, "masker already generated")) return nullptr;
    // Set before the first step, so a failed run cannot be repeated either; by then the parameters
    // may already be normalised.
    generated_ = true;
    std::unique_ptr<CKestrinPrintMask> base;
    if (!AdjustInputsGetMaskStruct(base) || !DoPlainFill(*base)) return nullptr;
    if (shifted_ && !ShiftedBoundary(*base)) return nullptr;
    if (overlapped_ && !DoOverlappedZone(*base)) return nullptr;
    auto mask = DoPixelExpansion(*base);
    // The base mask is no longer read after expansion, so its memory is released before the later
    // steps.
    base.reset();
    if (mask == nullptr) return nullptr;
    if (replacement_) {
        if (!Check(p_.nozzleReplacement == 1, " FWGenerateMask - NozRep should be disabled") ||
            !NozzleReplacement(*mask)) {
            return nullptr;
        }
    }
    // Splitting needs the mask levels that quantization replaces, and it follows replacement so
    // that it relabels pixels already moved off dead rows.
    if (splitting_ && !DoMaskSplitting(*mask)) return nullptr;
    if (!DoLevelQuantization(*mask)) return nullptr;
    // At 0 or 100 percent the step is skipped, and the clamp with it, since the clamp makes sense
    // just for raised pixels.
    if (p_.fortificationPercentage == 0 || p_.fortificationPercentage == 100) {
        fortification_ = false;
        p_.clampAfterFortification = 0;
    }
    if (fortification_) {
        if (!DoKFortification(*mask)) return nullptr;
        if (p_.clampAfterFortification == 1) ClampKFortifiedLevels(*mask);
    }
    // Tested last because fortification and the clamp change the count. Two bits per level allow
    // values up to 3.
    if (!Check((1 << p_.bitsPerLevel) - 1 >= dropLevels_, "shingle masker: not enough room for all the stuff")) {
        return nullptr;
    }
    return mask;
}
