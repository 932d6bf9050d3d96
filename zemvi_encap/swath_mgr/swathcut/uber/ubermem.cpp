// The uber engine's memory plan: swaths short enough for the printer's raster
// store, and mask widths that fit its SRAM, its mask memory and the masker's
// working memory.  Byte and bit counts are 64-bit: page-wide rows times
// hundreds of rows pass 32 bits.
#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

constexpr std::int64_t kCommon = uber::kCommonUnits;
constexpr const char* kBad = "\nuber, bad bad bad";

// Rounds a non-negative count up to a multiple of 8: 9 gives 16, and 16 stays 16.
std::int64_t Ceil8(std::int64_t v) { return (v + 7) / 8 * 8; }

// Columns of a generated mask before the fit, by passes (groups 0 and 1).
std::int64_t PassCap(int passes) {
    // Entry 0 is not read: pass counts below 1 or above 5 take 256.
    static constexpr std::int64_t kCaps[] = {0, 16, 64, 96, 128, 192};
    return passes >= 1 && passes <= 5 ? kCaps[passes] : 256;
}

}  // namespace

// Takes row counts in common units and turns them into data rows before multiplying by bytes per
// row and slots of each kind.
std::int64_t CUberEngine::RasterStoreBytes(std::int64_t blackRows, std::int64_t colorRows) {
    Check(nativeResX != 0, "\nuber, guess natives haven't been set yet");
    Check(blackDataResY == colorDataResY, "\nuber, no mixed res");
    const auto rowBytes = [this](std::int64_t bits, std::int64_t resX) {
        // Adding a full 32 before the division gives an exact multiple one more 32-bit word: 63
        // bits take 8 bytes, but 64 take 12, before rowOverhead.
        return ((bits * resX * std::int64_t{rasterWidth}) / kCommon + 32) / 32 * 32 / 8 + rowOverhead;
    };
    const std::int64_t k = UnitsToDataRows(static_cast<std::int32_t>(blackRows));
    const std::int64_t c = UnitsToDataRows(static_cast<std::int32_t>(colorRows));
    return c * rowBytes(colorBitDepth, colorDataResX) * colorSlotCount + k * rowBytes(blackBitDepth, blackDataResX) * blackSlotCount;
}

// The plane's height is held in common units, so it is divided by the units per nozzle. A slot
// without a plane counts as 0 nozzles, which makes the sizes built on it vanish.
std::int64_t CUberEngine::PlaneNozzles(int s) {
    const int p = slotPlane[static_cast<std::size_t>(s)];
    if (p >= uber::kPlanes) return 0;
    const std::int64_t divisor = Plane(p).unitsPerNozzle;
    if (!Check(divisor != 0, "\nuber, doh zero ratio")) return 0;
    return Plane(p).nozzleCount / divisor;
}

// Bits for one selector's mask: nozzles rounded up to whole bytes, times bit depth, times width,
// times the number of copies. Slot 0 uses the black depth and the others the colour depth.
std::int64_t CUberEngine::MaskStorageBits(int g, int s, bool withSubSweeps) {
    const UberSelector& sel = Selector(g, s);
    if (featuresFlag != 0 && sel.vpc == 1) return 0;
    const std::int64_t bits = Ceil8(PlaneNozzles(s)) * (s == 0 ? blackBitDepth : colorBitDepth);
    std::int64_t factor = withSubSweeps ? Group(g).subSweeps : 1;
    // An overload other than 100 needs at least two copies, but does not add to the sub-sweep
    // copies: one sub-sweep becomes 2, while four stay 4.
    if (sel.overloadPercent != 100) factor = std::max<std::int64_t>(factor, 2);
    return bits * factor * sel.maskWidth;
}

std::int64_t CUberEngine::PixelCacheBits(int s) {
    const int p = slotPlane[static_cast<std::size_t>(s)];
    if (p >= uber::kPlanes) return 0;
    const std::int64_t c = Plane(p).columns;
    if (!Check(c != 0, "\nuber, doh zero columns?")) return 0;
    // Each column holds its share of the nozzles, rounded up to 8, at 64 bits apiece, plus the
    // extra bytes. With 300 nozzles in 2 columns, 150 becomes 152, so the cache takes 2 * 9728
    // bits before the extra.
    return (Ceil8(PlaneNozzles(s) / c) * 64 + std::int64_t{pixelCacheExtra} * 8) * c;
}

// Working memory the masker needs besides the mask itself, for a given width. The zero checks come
// first because those pattern and pass counts are divisors below.
std::int64_t CUberEngine::MaskerWorkBytes(int g, int s, std::int64_t width) {
    const UberSelector& sel = Selector(g, s);
    const int p = slotPlane[static_cast<std::size_t>(s)];
    if (p >= uber::kPlanes || sel.expVert == 0 || sel.expHor == 0 || sel.passesPerSubSweep == 0) return 0;
    const std::int64_t divisor = Plane(p).unitsPerNozzle;
    if (!Check(divisor != 0, "\nuber, doh zero ratio")) return 0;
    // The masker sees the mask in rows of its base pattern.
    const std::int64_t h = PlaneNozzles(s) / sel.expVert;
    const std::int64_t w = width / sel.expHor;
    const std::int64_t overlap = sel.overlap / divisor / sel.expVert;
    const std::int64_t sine = sel.sineAmplitude / divisor / sel.expVert;
    const std::int64_t advance = (h - overlap - sine) / sel.passesPerSubSweep;
    // One slot per pass, one more if there is any overlap or sine, and another if the advance is
    // shorter than both together. With h = 100, 4 passes and overlap 10 the advance is 22, giving
    // 5 slots; overlap 30 makes the advance 17, giving 6.
    const std::int64_t slots = sel.passesPerSubSweep + (overlap != 0 || sine != 0 ? 1 : 0) + (advance < overlap + sine ? 1 : 0);
    return slots * (13 * w + 11) + w + 6 * h;
}

// Scales the width down in proportion when the mask is larger than what the work area leaves: 100
// nozzles at width 64 need 6400 bytes, so a budget of 3200 gives 32. The work area is measured at
// the unreduced width, so the result errs on the small side. A budget of 0 gives width 0, which
// PlanSram raises to one block.
std::int64_t CUberEngine::FitMaskWidth(int g, int s, std::int64_t width) {
    const std::int64_t budget = std::max<std::int64_t>(std::int64_t{maskerMemory} - MaskerWorkBytes(g, s, width), 0);
    const std::int64_t need = PlaneNozzles(s) * width;
    return need > budget && need > 0 ? width * budget / need : width;
}

std::int64_t CUberEngine::MaskerBytes(int g, int s) {
    const std::int64_t width = Selector(g, s).maskWidth;
    return PlaneNozzles(s) * width + MaskerWorkBytes(g, s, width);
}

bool CUberEngine::StoreFits(std::int64_t blackRows, std::int64_t colorRows) {
    return RasterStoreBytes(blackRows, colorRows) <= std::int64_t{rasterStore};
}

// Black and colour rows that groups 0 and 1 need together, from their current spans and installed
// flags. Each group needs its span plus one pass's advance, and the two results are merged by
// maximum because the rows are shared. Callers switch a group's installed flag off to measure the
// other alone.
CUberEngine::RowPair CUberEngine::FirstGroupsRows(bool& colourMoved) {
    const std::int64_t d = std::int64_t{Plane(0).nozzleCount} - Plane(1).nozzleCount + blackFirstNozzle - colorFirstNozzle;
    const UberPenGroup& g0 = Group(0);
    const UberPenGroup& g1 = Group(1);
    RowPair k0{}, k1{};
    std::int64_t c0 = 0, c1 = 0;
    if (g0.installed != 0 && Check(g0.blackSpan != 0 && g0.blackPassesPerSub != 0, kBad)) {
        c0 = g0.blackSpan / g0.blackPassesPerSub + 1;
    }
    if (g1.installed != 0) {
        // A pass count of 0 means that colour is not counted, so the other one is used; with both
        // present the smaller count gives the longer advance.
        const int passes = g1.blackPasses == 0 ? g1.colorPasses
                           : g1.colorPasses == 0 ? g1.blackPasses
                                                 : std::min(g1.blackPasses, g1.colorPasses);
        const std::int64_t span = std::max(g1.blackSpan, g1.colorSpan);
        if (passes != 0) c1 = span / passes + 1;
        k1 = {span + c1, span + c1};
    }
    colourMoved = false;
    if (g0.installed != 0 && g1.installed != 0) {
        // Raising c0 here keeps `move` from going negative. With d = 100, group 0 at span 400 in 4
        // passes and group 1 at span 300 in 3, both c0 and c1 are 101 and move is 100. Group 1's
        // colour need drops from 401 to 301, and the result is 501 black rows and 301 colour rows.
        c0 = std::max(c0, c1 - d);
        const std::int64_t move = c0 + d - c1;
        if (move > 0) {
            k1.color -= move;
            colourMoved = true;
        }
    }
    if (g0.installed != 0) k0 = {g0.blackSpan + c0, c0};
    return {std::max(k0.black, k1.black), std::max(k0.color, k1.color)};
}

// Works in four steps: record what the unshortened swaths would need, shorten spans stage by stage
// until their rows fit, enlarge the held rows with whatever store is left, then score the result
// in memByte and memValueD. It edits the groups' spans and installed flags as it goes, and
// PlanSram reads those flags, so that has to run on the settled groups.
void CUberEngine::PlanRasterStore() {
    const std::int64_t step = unitsPerDataRow;
    if (!Require(step != 0, "\nuber, bad common to data vertical ratio")) return;
    const std::int64_t d = std::int64_t{Plane(0).nozzleCount} - Plane(1).nozzleCount + blackFirstNozzle - colorFirstNozzle;
    Check(d >= 0, "\nuber, color pen bigger than black?");
    RowPair held{};  // the largest rows accepted so far
    const auto blocked = [this](RowPair r) { return RowPair{ToBlockedLength(Clamp16(r.black)), ToBlockedLength(Clamp16(r.color))}; };
    const auto fitsWith = [&](RowPair r) {
        const RowPair b = blocked(r);
        // Stages share the store, so a new need is joined to the held rows by maximum: {300,200}
        // held with {250,260} asked for tests {300,260}.
        return StoreFits(std::max(b.black, held.black), std::max(b.color, held.color));
    };
    // A stage whose rows do not fit even at its shortest swath adds nothing.
    const auto accept = [&](RowPair r) {
        if (!fitsWith(r)) return;
        const RowPair b = blocked(r);
        held = {std::max(held.black, b.black), std::max(held.color, b.color)};
    };
    // Shortens `spans` by a data row at a time while `rows` does not fit.
    const auto shorten = [&](std::initializer_list<std::uint16_t*> spans, auto rows) {
        // `rows` is called again on each turn so that it sees the spans just cut; a caller must
        // not pass it rows worked out beforehand.
        while (!fitsWith(rows())) {
            bool gone = false;
            for (std::uint16_t* span : spans) {
                if (*span == 0) continue;
                // A span that could not keep a full step after the cut goes straight to zero,
                // which also ends the shortening. With a step of 8, 16 becomes 8 but 15 becomes 0.
                // The rows may still not fit then, which is why `accept` tests them again.
                if (*span < 2 * step) {
                    *span = 0;
                    gone = true;
                } else {
                    *span = static_cast<std::uint16_t>(*span - step);
                }
            }
            if (gone || std::all_of(spans.begin(), spans.end(), [](const std::uint16_t* s) { return *s == 0; })) return;
        }
    };

    // Candidate needs, from the swaths as they stand before any shortening.
    struct Candidate {
        int weight;
        RowPair need;
    };
    // Entries 0 to 3 stand for groups 0 to 3 alone, and entries 6 to 9 for a smart-pass group
    // following a print group. An entry whose need stays zero is left out of both the growth and
    // the score.
    std::array<Candidate, 10> candidates{{{17, {}}, {17, {}}, {17, {}}, {17, {}}, {8, {}}, {8, {}},
                                          {4, {}}, {4, {}}, {4, {}}, {4, {}}}};
    UberPenGroup& g0 = Group(0);
    UberPenGroup& g1 = Group(1);
    UberPenGroup& g2 = Group(2);
    UberPenGroup& g3 = Group(3);
    bool moved = false;
    {
        // FirstGroupsRows looks at both installed flags, so each print group is measured with the
        // other switched off. The flag must be restored before the next measurement.
        const std::uint16_t keep1 = g1.installed;
        g1.installed = 0;
        if (g0.installed != 0) candidates[0].need = FirstGroupsRows(moved);
        g1.installed = keep1;
        const std::uint16_t keep0 = g0.installed;
        g0.installed = 0;
        if (g1.installed != 0) candidates[1].need = FirstGroupsRows(moved);
        g0.installed = keep0;
    }
    const std::array<RowPair, 2> partnerStart = {candidates[0].need, candidates[1].need};
    const auto twoMargins = [](const UberPenGroup& g) { return 2 * std::int64_t{g.smartPassMargin}; };
    if (g2.installed != 0) candidates[2].need = {g2.blackSpan + twoMargins(g2), g2.blackSpan + twoMargins(g2)};
    if (g3.installed != 0) candidates[3].need = {g3.blackSpan + twoMargins(g3), g3.blackSpan + twoMargins(g3)};
    // Fills entries 6 to 9 in the order group 2 after 0, 3 after 0, 2 after 1, 3 after 1. Here the
    // partner's rows are added to the smart-pass rows instead of merged by maximum.
    for (int i = 0; i < 4; ++i) {
        const int g = 2 + i % 2;
        const int partner = i < 2 ? 0 : 1;
        const UberPenGroup& grp = Group(g);
        if (grp.installed == 0 || Group(partner).installed == 0) continue;
        const RowPair& p = partnerStart[static_cast<std::size_t>(partner)];
        candidates[static_cast<std::size_t>(6 + i)].need = {twoMargins(grp) + grp.blackSpan + p.black,
                                                            twoMargins(grp) + grp.blackSpan + p.color};
    }

    // Stage 1: the print groups.  A first-pass row count that a pass span
    // covers marks the swaths short, and can leave group 0 out.
    bool shortSwath = false;
    if (g0.installed != 0 && g0.blackPassesPerSub != 0) {
        const std::int64_t c0 = g0.blackSpan / g0.blackPassesPerSub + 1;
        if (c0 <= PassSpan(0)) shortSwath = true;
        if (g1.installed != 0 && c0 <= PassSpan(0) + SweepReach(1)) g0.installed = 0;
    }
    if (g1.installed != 0) {
        // 255 stands in for an absent colour so that the minimum picks the other: 0 black and 4
        // colour passes give 4. The floor of 1 protects the division below.
        const int passes = std::max<int>(std::min(g1.blackPasses == 0 ? 255 : g1.blackPasses,
                                                  g1.colorPasses == 0 ? 255 : g1.colorPasses), 1);
        const std::int64_t c1 = std::max(g1.blackSpan, g1.colorSpan) / passes + 1;
        if (c1 <= PassSpan(1)) shortSwath = true;
        if (Group(0).installed != 0 && c1 <= PassSpan(1) + SweepReach(0)) g0.installed = 0;
    }
    // Every print-group span shortens together: shortening group 0 alone
    // would lengthen group 1's colour rows, which are offset by group 0's.
    shorten({&g0.blackSpan, &g1.blackSpan, &g1.colorSpan}, [&] { return FirstGroupsRows(moved); });
    // A group shortened to nothing is dropped before the rows are measured again, so the survivor
    // is no longer sized around it.
    if (g0.blackSpan == 0) g0.installed = 0;
    if (g1.blackSpan == 0 && g1.colorSpan == 0) g1.installed = 0;
    Check(g0.installed != 0 || g1.installed != 0, kBad);
    const RowPair firstRows = FirstGroupsRows(moved);
    accept(firstRows);
    bool partnerMoved = false;
    const auto partnerRows = [&](int partner) {
        // Measures the partner alone again, this time with its shortened spans; partnerStart still
        // holds the needs from before shortening.
        if (Group(partner).installed == 0) return RowPair{};
        const std::uint16_t other = Group(1 - partner).installed;
        Group(1 - partner).installed = 0;
        const RowPair r = FirstGroupsRows(partnerMoved);
        Group(1 - partner).installed = other;
        return r;
    };

    // Stages 2 and 3: the smart-pass groups alone.
    if (g2.installed != 0) {
        shorten({&g2.blackSpan}, [&] { return RowPair{g2.blackSpan + twoMargins(g2), g2.blackSpan + twoMargins(g2)}; });
        if (g2.blackSpan == 0) g2.installed = 0;
        accept({g2.blackSpan + twoMargins(g2), g2.blackSpan + twoMargins(g2)});
        g2.s[0] = g2.blackSpan;
    }
    if (g3.installed != 0) {
        // The need depends on blackSpan alone, but colorSpan is cut by the same steps so that the
        // two swaths keep their difference.
        shorten({&g3.blackSpan, &g3.colorSpan},
                [&] { return RowPair{g3.blackSpan + twoMargins(g3), g3.blackSpan + twoMargins(g3)}; });
        if (g3.blackSpan == 0) g3.installed = 0;
        accept({g3.blackSpan + twoMargins(g3), g3.blackSpan + twoMargins(g3)});
        g3.s[0] = g3.blackSpan;
    }
    // Stages 4 and 5: a smart-pass group arriving from the other.
    g3.s[3] = g2.s[0];
    // Each group takes the other's own span, so this exchange has to wait until both s[0] values
    // are settled.
    g2.s[3] = g3.s[0];
    // Stages 6 to 9: a smart-pass group arriving from a print group.
    for (int partner : {0, 1}) {
        for (int g : {2, 3}) {
            UberPenGroup& grp = Group(g);
            if (grp.installed == 0 || Group(partner).installed == 0) continue;
            std::uint16_t& window = grp.s[partner == 0 ? 2 : 1];
            // Short swaths start with no window, so there is nothing to shorten and `accept`
            // decides at once. Otherwise the window starts at the full span, and `rows` follows it
            // through the reference as it is cut.
            window = shortSwath ? 0 : grp.blackSpan;
            const RowPair p = partnerRows(partner);
            const auto rows = [&] { return RowPair{window + twoMargins(grp) + p.black, window + twoMargins(grp) + p.color}; };
            shorten({&window}, rows);
            accept(rows());
        }
    }

    // Cleared in the candidates as well as in the held rows; otherwise the unused colour would
    // take store in the growth below and pull the score down.
    if (colorOnly != 0) {
        held.black = 0;
        for (Candidate& c : candidates) c.need.black = 0;
    }
    if (blackOnly != 0) {
        held.color = 0;
        for (Candidate& c : candidates) c.need.color = 0;
    }
    Check(StoreFits(held.black, held.color), kBad);

    // The largest candidate pair that still fits is worth holding.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (it->need.black == 0 && it->need.color == 0) continue;
        RowPair pair = blocked(it->need);
        // Cuts both colours a data row at a time, with the held rows as a floor, until the pair
        // fits or offers nothing more than is already held.
        while (!StoreFits(std::max(held.black, pair.black), std::max(held.color, pair.color)) &&
               (pair.black > held.black || pair.color > held.color)) {
            pair.black = std::max(held.black, pair.black - step);
            pair.color = std::max(held.color, pair.color - step);
        }
        const RowPair grown{std::max(held.black, pair.black), std::max(held.color, pair.color)};
        // The byte comparison accepts a pair only when it really adds storage, so later candidates
        // build on a larger plan or leave it alone.
        if (StoreFits(grown.black, grown.color) &&
            RasterStoreBytes(grown.black, grown.color) > RasterStoreBytes(held.black, held.color)) {
            held = grown;
        }
    }

    std::int64_t total = 0;
    std::int64_t served = 0;  // in hundredths of a weight
    RowPair largest{};
    for (const Candidate& c : candidates) {
        if (c.need.black == 0 && c.need.color == 0) continue;
        const RowPair need = blocked(c.need);
        largest = {std::max(largest.black, need.black), std::max(largest.color, need.color)};
        total += c.weight;
        if (held.black >= need.black && held.color >= need.color) {
            if (held.black != 0 || held.color != 0) served += 100 * c.weight;
            continue;
        }
        // A need that is partly met counts by its worse colour. Holding {300,200} against a need
        // of {400,250} gives 75 and 80, so a weight of 17 adds 17 * 75 = 1275 hundredths.
        const std::int64_t kShare = need.black == 0 ? 100 : 100 * std::min(held.black, need.black) / need.black;
        const std::int64_t cShare = need.color == 0 ? 100 : 100 * std::min(held.color, need.color) / need.color;
        served += c.weight * std::min(kShare, cShare);
    }
    // The weighted average as a percentage; with no candidates there is nothing to miss, so it is
    // 100.
    memByte = static_cast<std::uint8_t>(total == 0 ? 100 : served / total);
    // Bytes that would meet the largest black and largest colour need at once, which may be more
    // than the store has.
    std::int64_t valueD = RasterStoreBytes(largest.black, largest.color);

    // Hold at least what the print group reaches over its pass.
    const int g = g1.installed != 0 ? 1 : 0;
    Check(Group(g).installed != 0, kBad);
    const UberPenGroup& print = Group(g);
    // Raises the held rows to cover a reach without lowering them, and leaves the unused colour
    // alone in a single-colour job.
    const auto growTo = [&](std::int64_t reach) {
        const std::int64_t r = ToBlockedLength(Clamp16(reach));
        return RowPair{colorOnly != 0 ? held.black : std::max(held.black, r), blackOnly != 0 ? held.color : std::max(held.color, r)};
    };
    RowPair grown = growTo(SweepReach(g) + colorPenHeight);
    if (!StoreFits(grown.black, grown.color)) {
        grown = held;
        const std::int64_t stride = std::int64_t{print.uniformAdvance} - print.subAdvanceSpan;
        if (stride > 0) {
            // Counts the strides needed to cover the pen height beyond the span and takes one
            // sub-advance for each. With a pen height of 300, a span of 100 and a stride of 50
            // that is 200 / 50 + 1 = 5. The stride test above keeps zero out of the division, and
            // if this reach does not fit either, the held rows stay as they were.
            const std::int64_t reach = colorFirstNozzle + colorPenHeight +
                                       (std::max<std::int64_t>(0, colorPenHeight - print.blackSpan) / stride + 1) * print.subAdvanceSpan +
                                       SweepReach(g) - vertAlign;
            const RowPair alt = growTo(reach);
            if (StoreFits(alt.black, alt.color)) grown = alt;
        }
    }
    held = grown;
    const std::int64_t heldBytes = RasterStoreBytes(held.black, held.color);
    // Once more is held than was asked for, the held size becomes the reference and the score
    // shrinks with it: 100 at 800 bytes becomes 80 at 1000.
    if (heldBytes > valueD) {
        if (heldBytes > 0) memByte = static_cast<std::uint8_t>(memByte * valueD / heldBytes);
        valueD = heldBytes;
    }
    memValueD = static_cast<std::uint32_t>(std::min<std::int64_t>(valueD, UINT32_MAX));
    Check(StoreFits(held.black, held.color), kBad);
    blackStoreRows = static_cast<std::uint16_t>(Clamp16(held.black));
    colorStoreRows = static_cast<std::uint16_t>(Clamp16(held.color));

    for (int grp = 0; grp < uber::kGroups; ++grp) {
        if (Group(grp).installed != 0) continue;
        Group(grp).blackSpan = 0;
        Group(grp).colorSpan = 0;
        // PlanSram reads the active flag of group 0's black selector without checking that the
        // group is installed, so a flag left set here would bring a dropped group back into its
        // width matching.
        for (int s = 0; s < uber::kSlots; ++s) Selector(grp, s).active = 0;
    }
}

// Rounds down to whole blocks but keeps at least one: with blocks of 32, 70 gives 64 and 20 gives
// 32.
std::int64_t CUberEngine::RoundToBlock(std::int64_t width, std::int64_t block) { return std::max(width / block * block, block); }

// Keeps memWord on a whole repeat of the tiled base pattern: with a unit of 16, 50 becomes 48, and
// anything under 16 becomes 0.
void CUberEngine::RoundMemWord(UberSelector& sel) {
    const int unit = sel.expHor * sel.expTileCols;
    if (!Check(unit != 0, "\nuber, can't divide by this")) return;
    sel.memWord = static_cast<std::uint16_t>(sel.memWord / unit * unit);
}

// Width and memWord have to change together, since memWord is a fraction of the width in 256ths: a
// table value of 128 puts it at half, so width 96 gives 48.
void CUberEngine::SetMaskWidth(int s, UberSelector& sel, std::int64_t width) {
    sel.maskWidth = static_cast<std::uint16_t>(std::min<std::int64_t>(width, 0xFFFF));
    sel.memWord = static_cast<std::uint16_t>((uber::kStaggerB[static_cast<std::size_t>(s)] * sel.maskWidth) >> 8);
    RoundMemWord(sel);
}

std::int64_t CUberEngine::InitialMaskWidth(int g, int s) {
    const UberPenGroup& grp = Group(g);
    const UberSelector& sel = Selector(g, s);
    std::int64_t copies = 0;
    for (int t = 0; t < uber::kSlots; ++t) {
        if (slotDeclared[static_cast<std::size_t>(t)] != 0 && Selector(g, t).active != 0 && Selector(g, t).duplicateOf == s) {
            ++copies;
        }
    }
    // At least one copy counts even when no slot names this one as its original, and more than
    // three bring no further width.
    copies = std::clamp<std::int64_t>(copies, 1, 3);
    const int passes = s == 0 ? grp.blackPasses : grp.colorPasses;
    std::int64_t w = copies * 16 * std::min(passes, 8);
    if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
        w = std::min(w, PassCap(passes));
        // Black ends up between 48 and 96 columns, colour at no more than 256. Two copies in 4
        // passes start at 128, which PassCap leaves alone; black then takes 96 and colour keeps
        // 128.
        w = s == 0 ? (w <= 48 ? 48 : std::min<std::int64_t>(w, 96)) : std::min<std::int64_t>(w, 256);
    } else {
        // For the other groups the width stops at one tiled pattern per sub-sweep, or four with
        // depletion on.
        const std::int64_t cap = std::int64_t{sel.expHor} * sel.expTileCols * sel.subSweeps * (sel.depletionPercent != 0 ? 4 : 1);
        w = std::min(w, cap);
    }
    return w;
}

// Settles mask widths group by group, then checks them against two limits: SRAM, which holds one
// group's masks beside the pixel cache, and mask memory, which the groups share. Groups run in the
// order 2, 3, 0, 1, so the final one can be narrowed to fit what is left after the widths before
// it are known.
void CUberEngine::PlanSram() {
    std::int64_t sramBits = std::int64_t{sramSize} * 8;
    // Half of the mask memory, in bits; memValueB doubles the total again when it is reported.
    const std::int64_t budget = std::int64_t{maskMemory} * 8 / 2;
    const std::int64_t block = featuresFlag != 0 ? 32 : 4;
    if (featuresFlag != 0) {
        Check(blackPenHeight != 0, "\nuber, doh, bad assumption");
        const int p0 = slotPlane[0];
        const std::int64_t divisor = p0 < uber::kPlanes ? Plane(p0).unitsPerNozzle : 0;
        if (divisor != 0) sramBits -= blackPenHeight / divisor * 8;
    }
    // Picks the installed group that the loop below reaches last, so the two orders must be kept
    // the reverse of each other.
    const int last = Group(1).installed != 0   ? 1
                     : Group(0).installed != 0 ? 0
                     : Group(3).installed != 0 ? 3
                                               : 2;
    const auto activeOriginals = [this](int g, auto visit) {
        for (int s = 0; s < uber::kSlots; ++s) {
            if (Selector(g, s).active != 0 && Selector(g, s).duplicate == 0) visit(s, Selector(g, s));
        }
    };

    for (int g : {2, 3, 0, 1}) {
        if (Group(g).installed == 0) continue;
        for (int s = 0; s < uber::kSlots; ++s) {
            Selector(g, s).randomSeed = static_cast<std::uint8_t>(7 * s);
            Selector(g, s).randomStride = static_cast<std::uint8_t>(3 * s);
        }
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active == 0) continue;
            if (sel.duplicate != 0) {
                if (!Check(sel.duplicateOf < uber::kSlots, "\nuber, what no duplicate color?")) continue;
                // Slots are visited in ascending order, so the width copied here is settled when
                // the original sits in a lower slot.
                const UberSelector& src = Selector(g, sel.duplicateOf);
                sel.maskWidth = src.maskWidth;
                sel.packedMaskParam = src.packedMaskParam;
                RoundMemWord(sel);
                continue;
            }
            if (sel.maskWidth == 0) {
                // Computed only where no width was set beforehand; a preset width is kept, and
                // just its memWord is worked out again below.
                const std::int64_t w = FitMaskWidth(g, s, InitialMaskWidth(g, s));
                sel.maskWidth = static_cast<std::uint16_t>(std::min<std::int64_t>(RoundToBlock(w, block), 0xFFFF));
                sel.packedMaskParam = 0;
            }
            SetMaskWidth(s, sel, sel.maskWidth);
        }

        std::int64_t a = 0;
        std::int64_t b = 0;
        std::int64_t pixelCache = 0;
        // `a` leaves out the sub-sweep copies and is compared with SRAM; `b` includes them and is
        // compared with mask memory. Duplicates use their original's mask, so they add nothing to
        // either.
        activeOriginals(g, [&](int s, UberSelector&) {
            a += MaskStorageBits(g, s, false);
            b += MaskStorageBits(g, s, true);
        });
        for (int s = 0; s < uber::kSlots; ++s) {
            // Unlike the masks, the pixel cache is counted for duplicates too.
            if (Selector(g, s).active != 0) pixelCache += PixelCacheBits(s);
        }
        const std::int64_t freeBits = sramBits - pixelCache;
        Check(freeBits > 0, "\nuber, doh, no memory left for masks after pixel cache and column config");

        if (g == last) {
            std::int64_t maskBits = budget;
            if (featuresFlag == 0) {
                for (int other = 0; other < uber::kGroups; ++other) {
                    if (other == 1 || Group(other).installed == 0) continue;
                    activeOriginals(other, [&](int s, UberSelector&) { maskBits -= MaskStorageBits(other, s, true); });
                }
                Check(maskBits > 0, "\nuber, doh, no memory left for masks");
            }
            const bool shortOfMasks = featuresFlag == 0 && maskBits < b;
            const bool shortOfSram = memoryOption != 0 && freeBits < a;
            if (shortOfMasks || shortOfSram) {
                activeOriginals(g, [&](int s, UberSelector& sel) {
                    std::int64_t w = sel.maskWidth;
                    if (shortOfSram && a > 0 && (featuresFlag == 0 || sel.vpc > 1)) {
                        // Narrows each mask in proportion to the shortage: with half the needed
                        // bits free, 128 becomes 64. Rounding keeps at least one block, so the
                        // group can still be too large afterwards, and PlanSwings takes over from
                        // there.
                        w = std::min(w, RoundToBlock(std::int64_t{sel.maskWidth} * std::max<std::int64_t>(freeBits, 0) / a, block));
                    }
                    if (featuresFlag == 0 && b > 0 && maskBits < b) {
                        w = std::min(w, RoundToBlock(std::int64_t{sel.maskWidth} * std::max<std::int64_t>(maskBits, 0) / b, block));
                    }
                    Check(w != 0, "\nuber, zero mask width will be an issue");
                    SetMaskWidth(s, sel, w);
                });
                UberSelector& black0 = Selector(0, 0);
                const UberSelector& lastBlack = Selector(g, 0);
                if (featuresFlag == 0 && g != 0 && black0.active != 0 && lastBlack.active != 0 &&
                    lastBlack.maskWidth < black0.maskWidth) {
                    SetMaskWidth(0, black0, lastBlack.maskWidth);
                }
            }
            // The widths may have just changed, so the sum is taken again before it is compared
            // with the free SRAM below.
            a = 0;
            activeOriginals(g, [&](int s, UberSelector&) { a += MaskStorageBits(g, s, false); });
            std::int64_t largest = 0;
            std::int64_t total = 0;
            for (int other = 0; other < uber::kGroups; ++other) {
                if (Group(other).installed == 0) continue;
                activeOriginals(other, [&](int s, UberSelector&) {
                    largest = std::max(largest, MaskerBytes(other, s));
                    total += MaskStorageBits(other, s, true);
                });
            }
            memValueA = static_cast<std::uint32_t>(std::min<std::int64_t>(largest, UINT32_MAX));
            Check(total <= budget, "\nuber, doh i ran out of storage for masks");
            // Bytes for two sets of masks, rounded up: 1001 bits give (2002 + 7) / 8 = 251.
            memValueB = static_cast<std::uint32_t>(std::min<std::int64_t>((2 * total + 7) / 8, UINT32_MAX));
        } else {
            a = 0;
            activeOriginals(g, [&](int s, UberSelector&) { a += MaskStorageBits(g, s, false); });
        }

        std::int64_t used = a;
        if (freeBits < a) used = PlanSwings(g, freeBits);
        // Written for each installed group in turn, so the value left at the end belongs to the
        // last one planned.
        memValueC = static_cast<std::uint32_t>(std::clamp<std::int64_t>((freeBits - used) / 8, 0, UINT32_MAX));
    }
}

// Used when a group's masks do not fit in SRAM. Each mask is either kept whole or given two small
// swing buffers per column, marked by a nonzero packedMaskParam that holds the buffer size in
// bytes. Returns the bits taken.
std::int64_t CUberEngine::PlanSwings(int g, std::int64_t freeBits) {
    const auto columnsOf = [this](int s) -> std::int64_t {
        const int p = slotPlane[static_cast<std::size_t>(s)];
        return p < uber::kPlanes ? Plane(p).columns : 0;
    };
    std::int64_t columns = 0;
    for (int s = 0; s < uber::kSlots; ++s) {
        if (Selector(g, s).active != 0) columns += columnsOf(s);
    }
    std::int64_t swing = 0;
    for (std::uint16_t v : swingSizes) {
        // Keeps the last listed size that fits with two buffers per column, which is the largest
        // if the list ascends. For 12 columns, 128 bytes need 128 * 16 * 12 = 24576 bits and must
        // stay below the free space.
        if (std::int64_t{v} * 16 * columns < freeBits) swing = v;
    }
    if (!Check(swing != 0, "\nuber, doh sram not big enough to put dotmap swings into")) return 0;
    const std::int64_t swingBits = swing * 8;
    std::int64_t used = 0;
    for (int s = 0; s < uber::kSlots; ++s) {
        UberSelector& sel = Selector(g, s);
        if (sel.active == 0) continue;
        const std::int64_t swingUse = columnsOf(s) * swingBits * 2;
        if (sel.duplicate != 0) {
            // A duplicate swings if its original does and then pays for its own buffers; otherwise
            // it costs nothing. The original's choice has to be made first, in a lower slot.
            if (sel.duplicateOf < uber::kSlots && Selector(g, sel.duplicateOf).packedMaskParam != 0) {
                sel.packedMaskParam = static_cast<std::uint16_t>(swingBits / 8);
                used += swingUse;
            }
            continue;
        }
        // Reserves swing buffers for the slots still to come, so that a mask kept whole here
        // cannot starve them. With 10000 bits free, 2000 used and 3000 reserved, a mask of up to
        // 5000 bits stays whole.
        std::int64_t later = 0;
        for (int t = s + 1; t < uber::kSlots; ++t) {
            if (Selector(g, t).active != 0) later += columnsOf(t) * swingBits * 2;
        }
        const std::int64_t bits = MaskStorageBits(g, s, true);
        if (bits + later + used > freeBits) {
            sel.packedMaskParam = static_cast<std::uint16_t>(swingBits / 8);
            used += swingUse;
        } else {
            used += bits;
        }
    }
    Check(used <= freeBits, "\nuber, doh i ran out of pixelgen sram");
    return used;
}
