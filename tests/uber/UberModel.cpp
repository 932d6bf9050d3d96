/*
 * Recomputes advances, spans, nozzle windows and mask shapes from a description with integer
 * arithmetic, as expected values for the engine. Compute first derives the row pitches and pen
 * geometry, then for each of two groups finds the advance, the spans and the first nozzles, and
 * last the per-pen results. Lengths are in 1/2400 inch until the slot results divide them into
 * nozzle rows. Divisions truncate on purpose, so the order of multiplying and dividing is part of
 * the result.
 */
#include "uber/UberModel.h"

#include <algorithm>
#include <stdexcept>

namespace ubermodel {
namespace {

constexpr int kInch = 2400;

// Row spacings in 1/2400 inch. With 600 dpi data and 600 npi nozzles both data and nozzle are 4.
struct Pitches {
    int units, data, nozzle, dataY, finestNpi;
    // Down to the data rows, then down to the nozzle rows.
    int Floor(int u) const { return u / data * data / nozzle * nozzle; }
    // Converts a file length to common units and rounds it down to a nozzle row: at 1200 units per
    // inch and nozzle 4, 8 becomes 16, while 1 becomes 2 and then 0.
    int FromFile(int v) const { return v * kInch / units / nozzle * nozzle; }
    int CeilNozzle(int u) const { return (u + nozzle - 1) / nozzle * nozzle; }
    // The advance on the modularity target: 1 data row past a whole number
    // of nozzle rows (or the k - 1 target with coarse nozzles).
    int Round(int a, int target) const {
        const int k = std::max(dataY / finestNpi, 1) < 2 ? 1 : dataY / finestNpi;
        const int t = target == 1 ? 1 : k - 1;
        const int down = a / data * data;
        if (down % k == t) return down;
        const int nozzleRows = (down - 1) * finestNpi / kInch;
        // Example with dataY 1200, finestNpi 600 and a = 100: data is 2, nozzleRows is 99 / 4 =
        // 24, and r = (24 * 2 + 1) * 2 = 98, an odd count of 49 data rows. With dataY 600 the same
        // a gives 25 * 4 = 100.
        int r = (nozzleRows * dataY / finestNpi + t) * data;
        if (r > a) r -= nozzle;
        return r;
    }
};

// One colour side of a group. A default Side has 0 passes, which marks it as absent and keeps
// perSub 0 from being used as a divisor.
struct Side {
    int passes = 0, subSweeps = 1, perSub = 0, overlapSum = 0, span = 0, nozzleRes = 0, dataX = 0, bits = 0;
    int overlap = 0, sine = 0, stagger = 0, highest = 0, fullTaper = 0, overload = 100;
};

// 6 gives 4; values below 2 give 1.
int LargestPowerOfTwoUpTo(int v) {
    int b = 1;
    while (b * 2 <= v) b *= 2;
    return b;
}

}  // namespace

// Throws where the model does not apply: data more than twice as fine as the nozzles, or an
// advance shorter than the overlaps.
ModelResult Compute(const uberfix::Description& d) {
    const uberfix::Heads& h = d.heads;
    Pitches pitch{};
    pitch.units = d.general.units;
    pitch.dataY = d.general.colorResY;
    pitch.data = kInch / pitch.dataY;
    int finest = kInch;
    for (const auto& plane : h.planes) {
        // Takes the lowest npi among planes that have pens, so pitch.nozzle is the widest row
        // spacing. In FineNozzleMode black's 600 wins over 1200 and the spacing stays 4.
        if (!plane.pens.empty()) finest = std::min<int>(finest, plane.npi);
    }
    pitch.finestNpi = finest;
    pitch.nozzle = kInch / finest;

    // Pen geometry, in common units; nozzle 1 of each pen.
    const auto& k = h.planes[0];
    const auto& c = h.planes[1];
    const int blackHeight = pitch.FromFile(k.nozzles * pitch.units / k.npi);
    const int blackNozzle1 = pitch.FromFile(k.offset) + 1;
    int colorNozzle1 = 0;
    int colorHeight = 0;
    for (int p = 1; p < 6; ++p) {
        const auto& plane = h.planes[static_cast<std::size_t>(p)];
        if (plane.pens.empty()) continue;
        colorNozzle1 = std::max(colorNozzle1, pitch.FromFile(plane.offset));
        // For the standard heads this is 1152 - 192 + 192 = 1152, and colorNozzle1 ends as 193.
        // The last colour nozzle is then 1344, the same as black's.
        colorHeight = pitch.FromFile(plane.nozzles * pitch.units / plane.npi) - colorNozzle1 + pitch.FromFile(plane.offset);
    }
    colorNozzle1 += 1;
    (void)c;

    const int least = std::max(pitch.FromFile(d.general.minAdvance), 0) < 5 ? 4 : pitch.FromFile(d.general.minAdvance);
    const int target = pitch.dataY / finest <= 2 ? 1 : throw std::runtime_error("model covers fine data only");
    const int minAdvance = pitch.FromFile(d.general.minAdvance);
    // Standard case: the largest of 4, 0 and 8 is 8, and Round leaves it at 8, already above the
    // least advance of 4.
    int step = pitch.Round(std::max({pitch.nozzle, minAdvance, 2 * pitch.data}), target);
    while (step < least) step += pitch.CeilNozzle(1);

    const auto sideOf = [&](const uberfix::PlaneRec& r, bool black) {
        Side s;
        s.passes = r.passes;
        s.subSweeps = r.subSweeps;
        s.perSub = r.passes / r.subSweeps;
        s.overload = r.overload;
        s.overlap = pitch.FromFile(r.overlap);
        s.sine = pitch.FromFile(r.sine);
        s.stagger = pitch.FromFile(r.stagger);
        s.overlapSum = s.overlap + s.sine + s.stagger;
        s.nozzleRes = r.nozzleRes;
        s.dataX = black ? d.general.blackResX : d.general.colorResX;
        s.bits = black ? d.general.blackBits : d.general.colorBits;
        // Needs levelCount of at least 1, since the last used level is taken as the highest.
        s.highest = r.levels[static_cast<std::size_t>(r.levelCount - 1)];
        s.fullTaper = r.planeFlags & 1;
        return s;
    };

    ModelResult result;
    result.minAdvanceStep = step;
    for (int g = 0; g < 2; ++g) {
        GroupResult& out = result.groups[static_cast<std::size_t>(g)];
        // Group 0 prints black alone from record 0; group 1 pairs the black record 2 with the
        // colour record 1.
        const auto& blackRec = d.planes[g == 0 ? 0 : 2];
        const auto& colorRec = d.planes[1];
        if (!blackRec || (g == 1 && !colorRec)) continue;
        out.installed = true;
        Side black = sideOf(*blackRec, true);
        Side color = g == 1 ? sideOf(*colorRec, false) : Side{};
        const int subSweeps = g == 1 ? colorRec->subSweeps : blackRec->subSweeps;
        const int subAdvance = subSweeps == 1 ? 0 : pitch.FromFile(g == 1 ? colorRec->subSweepAdvance : blackRec->subSweepAdvance);
        // Later sub-sweeps move the window by this much, so the pen must keep that length free.
        // SubSweepMode gives (2 - 1) * 32 = 32.
        const int below = (subSweeps - 1) * subAdvance;

        // Usable spans: a single black pen uses its own length; a pair lines
        // black up under the colour pen and keeps what both can print.
        if (g == 0) {
            black.span = blackHeight - below;
        } else {
            const int lead = colorNozzle1 - blackNozzle1;
            color.span = colorHeight - below;
            black.span = colorHeight + lead - below;
            // Both sides must advance together, so the printable length without overlaps is cut to
            // the smaller one and each side's own overlaps are added back.
            const int both = std::min(color.span - color.overlapSum, black.span - black.overlapSum);
            color.span = color.overlapSum + both;
            black.span = black.overlapSum + both;
        }

        // The side needing more passes per sub-sweep sets the advance. SimpleMode: black 1152 / 1,
        // colour 1152 / 2 = 576, so a = 576 and both spans are 2 * 576 = 1152.
        int shortest = 9999;
        if (black.passes) shortest = std::min(shortest, (black.span - black.overlapSum) / black.perSub);
        if (color.passes) shortest = std::min(shortest, (color.span - color.overlapSum) / color.perSub);
        const int a = pitch.Round(shortest, target);
        if (a < black.overlapSum || a < color.overlapSum) throw std::runtime_error("model has no overlap scaling");
        const int p = std::max(black.perSub, color.perSub);
        out.uniformAdvance = a;
        out.blackSpan = p * a + black.overlapSum;
        out.colorSpan = g == 1 ? p * a + color.overlapSum : 0;
        out.subAdvanceSpan = below + step;

        // Windows end at the pen's last nozzle; both sides sit on data rows.
        const int lastBlack = blackHeight + blackNozzle1 - 1;
        const int lastColor = colorHeight + colorNozzle1 - 1;
        // In a pair the black window ends at the colour pen's last nozzle, not at its own.
        int blackFirst = (g == 0 ? lastBlack : lastColor) - out.blackSpan + 1;
        int colorFirst = g == 1 ? lastColor - out.colorSpan + 1 : 0;
        const int rk = (blackFirst - blackNozzle1) % pitch.data;
        const int rc = g == 1 ? (colorFirst - colorNozzle1) % pitch.data : 0;
        // Both windows move up by the larger remainder, so they stay in step with each other.
        const int shift = std::max(rk, rc);
        if (rk != 0 || rc != 0) {
            blackFirst -= shift;
            if (g == 1) colorFirst -= shift;
        }
        out.blackFirst = blackFirst;
        out.colorFirst = colorFirst;

        for (int slot = 0; slot < 28; ++slot) {
            int plane = -1;
            for (int q = 0; q < 6; ++q) {
                for (std::uint32_t pen : h.planes[static_cast<std::size_t>(q)].pens) {
                    if (pen == static_cast<std::uint32_t>(slot)) plane = q;
                }
            }
            // Skips slots no plane claims; group 0 keeps slot 0 alone.
            if (plane < 0 || (g == 0 && slot != 0)) continue;
            const Side& side = slot == 0 ? black : color;
            const auto& hp = h.planes[static_cast<std::size_t>(plane)];
            const int perNozzle = kInch / hp.npi;
            const int npi = hp.npi;
            // Coarse nozzles divide the passes by r and fine ones multiply them by n; at least one
            // of the two is 1. Colour in FineNozzleMode has n = 2, so 2 passes become 4 mask
            // passes.
            const int r = npi < pitch.dataY ? pitch.dataY / npi : 1;
            const int n = npi < pitch.dataY ? 1 : npi / pitch.dataY;
            const int effRes = std::min<int>(hp.resolution, side.nozzleRes);
            SlotResult s;
            s.maskPasses = side.passes * n / r;
            s.passesPerSubSweep = side.passes / side.subSweeps / r;
            s.expVert = npi < pitch.dataY ? 1 : npi / pitch.dataY;
            s.expHor = effRes / side.dataX;
            const int doubleVert = s.expVert > 1 && side.highest % s.expVert == 0 ? s.expVert : 1;
            // Colour in FineNozzleMode: 2 * 4 / 2 / 1 = 4. Full taper takes one off, which can
            // bring the value to 0, hence the clamp to 1 below.
            const int b0 = s.expHor * s.maskPasses / s.expVert / ((side.highest + s.expVert - 1) / s.expVert) - side.fullTaper;
            // Split and overloaded masks are made one column per block.
            const bool oneColumn = side.subSweeps > 1 || side.overload != 100;
            const int block = oneColumn ? 1 : std::min(LargestPowerOfTwoUpTo(std::max(b0, 1)), 4);
            s.vpc = block;
            s.maskResX = effRes / block;
            s.maskResY = npi / doubleVert;
            const int first = slot == 0 ? blackFirst : colorFirst;
            const int offset = pitch.FromFile(hp.offset);
            // Rounds up to a whole nozzle, so the window never starts above its first row. In
            // OverlapMode colour starts at 201; 201 - 192 = 9, and (9 + 3) / 4 gives nozzle 3.
            s.firstNozzle = (std::max(first - offset, 1) + perNozzle - 1) / perNozzle;
            // Stagger is left out because rowShift carries it. OverlapMode: (4 * 276 + 16 + 16) /
            // 4 = 284 nozzles.
            s.lastNozzleSpan = (p * a + side.sine + side.overlap) / perNozzle;
            s.overlap = side.overlap / perNozzle;
            s.sineAmplitude = side.sine / s.expVert * s.expVert / perNozzle;
            const int stagger = side.stagger / s.expVert * s.expVert;
            static constexpr int kStagger[28] = {0,   0,   256, 128, 64, 192, 128, 32, 224, 160, 128, 160, 0,   256,
                                                  128, 32,  32,  256, 0,  0,   256, 0,  0,   256, 128, 128, 32,  128};
            // Table entries are 256ths of the stagger length. With a stagger of 8, an entry of 128
            // gives 4 units, one row at 600 npi.
            s.rowShift = pitch.Floor(kStagger[slot] * stagger / 256) / perNozzle;
            s.nozzleCount = hp.nozzles;
            s.subSweepOffset = subAdvance / perNozzle;
            out.slots[slot] = s;
        }
    }
    return result;
}

}  // namespace ubermodel
