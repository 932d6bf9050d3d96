// The uber engine's geometry: resolutions, address modes, passes, divisions,
// pixel expansion, paper advances and the nozzle window of every pen slot.
#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

// Vertical distances here are counted in these units. Dividing the constant by a pitch in units
// gives the nozzle density and the other way round, so a zero pitch has to be refused before each
// such division.
constexpr std::int32_t kCommon = uber::kCommonUnits;
// Start value for the minimum taken in ComputeAdvancesPenSet1. It wins if neither black nor color
// has passes, and it then goes into RoundAdvance like a real length.
constexpr std::int32_t kNoPasses = 9999;

// Integer division drops the remainder, so 23 with a multiple of 8 gives 16. A multiple of zero or
// less returns the value unchanged instead of dividing by it.
std::int32_t FloorToMultiple(std::int32_t v, std::int32_t m) { return m > 0 ? v / m * m : v; }

// A bare cast with no range test: 256 narrowed to eight bits becomes 0. Callers that can't live
// with that test the stored result afterwards or bound the value first.
template <typename T>
T Narrow(std::int32_t v) {
    return static_cast<T>(v);
}

}  // namespace

// Caps the resolution of the slot's plane at what the nozzles can do and stores it per group,
// black for slot 0 and color for the rest. The color slots share one field, so the last usable one
// decides it. With halve set, a plane at 1200 that qualifies counts as 600.
void CUberEngine::ComputeEffectiveResolutions(bool halve) {
    for (int g = 0; g < uber::kGroups; ++g) {
        UberPenGroup& grp = Group(g);
        if (grp.installed == 0) continue;
        for (int s = 0; s < uber::kSlots; ++s) {
            if (!SlotUsable(s) || slotPlane[static_cast<std::size_t>(s)] >= uber::kPlanes) continue;
            const int p = slotPlane[static_cast<std::size_t>(s)];
            const UberPlaneState& plane = Plane(p);
            std::int32_t r = plane.resolution;
            // Plane 0 may come without a resolution of its own and then borrows that of plane 1.
            if (p == 0 && r == 0) r = Plane(1).resolution;
            Check(r != 0, "\nuber, whats up with the stagger?");
            // Halving needs a plane linked to itself with mode bit 0 present in both masks, the
            // same kind of plane whose pitch ChooseAddressModes may halve.
            if (halve && (plane.addressModes & 1u) != 0 && plane.linkedPlane == p && (plane.linkedAddressModes & 1u) != 0) {
                r /= 2;
            }
            if (s == 0) {
                grp.blackEffRes = Narrow<std::uint16_t>(std::min<std::int32_t>(r, grp.blackNozzleRes));
            } else {
                grp.colorEffRes = Narrow<std::uint16_t>(std::min<std::int32_t>(r, grp.colorNozzleRes));
            }
        }
    }
}

// Picks one address mode per plane for groups 1 and 3 and reports what that did to the geometry. 2
// means the self-linked planes that got a mode all took mode 1 and the pitches were halved; 0
// means they disagreed and mode bit 0 was withdrawn from them; 1 means no self-linked plane took
// mode 1 and the pitches stand.
int CUberEngine::ChooseAddressModes() {
    bool selfLinkedAll = false;    // a self-linked plane took the all mode
    bool selfLinkedOther = false;  // a self-linked plane did not
    for (int g : {1, 3}) {
        UberPenGroup& grp = Group(g);
        if (grp.installed == 0) continue;
        for (int p = 1; p < uber::kPlanes; ++p) {
            UberPlaneState& plane = Plane(p);
            std::uint8_t m = plane.addressModes;
            if (m == 0 || plane.usable == 0) continue;
            const int q = plane.linkedPlane;
            // Mode 1 needs the consent of the linked plane. A link outside the plane range sets no
            // limit, hence 15, while an unusable partner offers nothing, hence 0. If a usable
            // partner lacks bit 0, it is struck from this plane's mask too, so 3 becomes 2 and is
            // then handled as a single-mode plane.
            std::uint8_t linked = plane.linkedAddressModes;
            if (q >= uber::kPlanes) {
                linked = 15;
            } else if (Plane(q).usable == 0) {
                linked = 0;
            } else if ((m & 1u) != 0 && (linked & 1u) == 0) {
                m = static_cast<std::uint8_t>(m & ~1u);
            }
            // Mode 8 halves the drop levels, so they must be even: 2 and 4 qualify, 1 and 2 do
            // not. The test looks at the plane's first slot; without a valid one the answer stays
            // false.
            bool even = false;
            const std::uint32_t f = plane.slots[0];
            if (f < uber::kSlots) {
                const UberSelector& first = Selector(g, static_cast<int>(f));
                even = true;
                for (int i = 0; i < first.dropLevelCount; ++i) even = even && first.dropLevels[static_cast<std::size_t>(i)] % 2 == 0;
            }
            // Speed times effective resolution is the rate held against auxValue as the limit for
            // mode 1. colorEffRes must have its value by now; ComputeEffectiveResolutions fills it
            // in.
            const std::int32_t firing = grp.colorSpeeds[0] * grp.colorEffRes;
            // A plane with a single mode takes it whatever the rate. Otherwise the order of
            // preference is 1 if the rate and the linked plane allow it, 8 if the levels are even,
            // then 2, then 4. A mask of 11 with too high a rate and an odd level therefore ends at
            // 2.
            int mode = 0;
            if (m == 1) {
                Check((linked & 1u) != 0, "\nuber, only mode is all, but the linked plane doesn't support it");
                mode = 1;
            } else if (m == 8) {
                Check(even, "\nuber, only mode is dumb double, but the drop levels don't work with it");
                mode = 8;
            } else if (m == 2 || m == 4) {
                mode = m;
            } else if (firing <= plane.auxValue && (m & 1u) != 0 && (linked & 1u) != 0) {
                mode = 1;
            } else if (even && (m & 8u) != 0) {
                mode = 8;
            } else if ((m & 2u) != 0) {
                mode = 2;
            } else if ((m & 4u) != 0) {
                mode = 4;
            } else {
                Check(false, "\nuber, got to have valid address mode");
                continue;
            }
            grp.planeAddressMode[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(mode);
            // Under mode 8 the levels are rewritten in place, 2 and 4 becoming 1 and 2, and the
            // later steps work with the halved counts. Evenness was established for the first slot
            // alone, so it is checked again for the levels of each slot.
            if (mode == 8) {
                for (int i = 0; i < plane.slotCount && i < 6; ++i) {
                    const std::uint32_t slot = plane.slots[static_cast<std::size_t>(i)];
                    if (slot >= uber::kSlots) continue;
                    UberSelector& sel = Selector(g, static_cast<int>(slot));
                    sel.highestLevel = static_cast<std::uint8_t>(sel.highestLevel / 2);
                    for (int k = 0; k < sel.dropLevelCount; ++k) {
                        std::uint8_t& level = sel.dropLevels[static_cast<std::size_t>(k)];
                        Check(level % 2 == 0, "\nuber, somethings gone very wrong");
                        level = static_cast<std::uint8_t>(level / 2);
                    }
                }
            }
            if (q == p) {
                (mode == 1 ? selfLinkedAll : selfLinkedOther) = true;
            } else if (mode != 1 && q < uber::kPlanes && Plane(q).usable != 0) {
                // Two different linked planes that don't fire in mode 1 may not share a plane set.
                // Find the set holding p among the first four, falling back to index 4, and move q
                // to the next one. With p 1, q 2 and set 0 at binary 0110, set 0 becomes 0010 and
                // set 1 gains 0100. When q has its own turn, p is no longer in its set and nothing
                // moves.
                std::size_t set = 4;
                for (std::size_t k = 0; k < 4; ++k) {
                    if ((planeSetUsable[k] >> p) & 1u) {
                        set = k;
                        break;
                    }
                }
                if (set < 5 && ((planeSetUsable[set] >> q) & 1u) != 0) {
                    planeSetUsable[set] = static_cast<std::uint8_t>(planeSetUsable[set] & ~(1u << q));
                    planeSetUsable[set + 1] = static_cast<std::uint8_t>(planeSetUsable[set + 1] | (1u << q));
                }
            }
        }
    }
    // With mode 1 on these planes the pitch is half as wide: units, data rows per nozzle row and
    // resolution halve while density and columns double. A plane at 8 units and density 300 goes
    // to 4 units and 600. The finest pitch must follow, because the advance rounding is built on
    // it.
    if (selfLinkedAll && !selfLinkedOther) {
        for (int p = 1; p < uber::kPlanes; ++p) {
            UberPlaneState& plane = Plane(p);
            if (plane.linkedPlane != p || plane.addressModes == 0 || plane.installed == 0) continue;
            plane.unitsPerNozzle = static_cast<std::uint16_t>(plane.unitsPerNozzle / 2);
            plane.dataRowsPerNozzleRow = static_cast<std::uint8_t>(plane.dataRowsPerNozzleRow / 2);
            plane.resolution = static_cast<std::uint16_t>(plane.resolution / 2);
            plane.npi = static_cast<std::uint16_t>(plane.npi * 2);
            plane.columns = static_cast<std::uint16_t>(plane.columns * 2);
        }
        unitsPerFinestNozzle = static_cast<std::uint16_t>(unitsPerFinestNozzle / 2);
        finestNpi = static_cast<std::uint16_t>(finestNpi * 2);
        // The finest pitch divides everything that follows.
        Require(unitsPerFinestNozzle != 0 && finestNpi <= kCommon, "\nuber, bad common to lowest pen ratio");
        return 2;
    }
    // A mix can't be expressed by one pitch, so mode 1 is ruled out for the self-linked planes.
    // The bit goes from both masks, which keeps a further call from choosing it for them.
    if (selfLinkedAll && selfLinkedOther) {
        for (int p = 1; p < uber::kPlanes; ++p) {
            UberPlaneState& plane = Plane(p);
            if (plane.linkedPlane != p) continue;
            plane.addressModes = static_cast<std::uint8_t>(plane.addressModes & ~1u);
            plane.linkedAddressModes = static_cast<std::uint8_t>(plane.linkedAddressModes & ~1u);
        }
        return 0;
    }
    return 1;
}

// Turns the print passes into passes of the mask, according to how nozzle density compares with
// the data rows. At density 300 and 600 data rows, r is 2 and 4 passes leave 2 mask passes; at
// density 1200, n is 2 and 4 passes give 8. The plane pitches must be final before this runs.
void CUberEngine::ComputeMaskPasses() {
    for (int g = 0; g < uber::kGroups; ++g) {
        const UberPenGroup& grp = Group(g);
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active == 0) continue;
            const int p = slotPlane[static_cast<std::size_t>(s)];
            if (!Require(p < uber::kPlanes && Plane(p).installed != 0,
                         "\nuber, oops, plane not installed, how'd we get here?")) {
                return;
            }
            const std::int32_t upn = Plane(p).unitsPerNozzle;
            if (!Require(upn != 0, "\nuber, hey how can i be here before setting this")) return;
            const std::int32_t passes = SideOf(s, grp.blackPasses, grp.colorPasses);
            const std::int32_t sub = sel.subSweeps;
            const std::int32_t npi = kCommon / upn;
            const std::int32_t y = colorDataResY;
            std::int32_t r = 1;
            std::int32_t n = 1;
            if (npi < y) {
                r = y / std::max(npi, 1);
            } else {
                n = npi / std::max(y, 1);
            }
            // These zeros have to be turned away here, since the checks and quotients below divide
            // by npi, y, r and sub.
            if (!Require(n != 0 && r != 0 && npi != 0 && y != 0 && sub != 0, "\nuber, doh zero passes")) return;
            Check(npi % y == 0 || y % npi == 0, "\nuber, soemthings gone bad between data and NPI ratio");
            Check(passes % r == 0 && passes % sub == 0, "\nuber, doh fractional passes");
            // The product is narrowed first and tested for zero after, which also catches a
            // product that wrapped to 0 in eight bits. The remainder check then reports a quotient
            // that was rounded.
            sel.maskPasses = Narrow<std::uint8_t>(passes * n / r);
            // Pen set 1 keeps the given sub-sweeps and splits the passes among them: 4 passes, 2
            // sub-sweeps and r of 2 make 1 pass per sub-sweep.
            if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
                sel.passesPerSubSweep = Narrow<std::uint8_t>(passes / sub / r);
                if (!Require(sel.maskPasses != 0, "\nuber, doh zero passes")) return;
                Check(passes * n % r == 0, "\nuber, doh fractional passes");
                if (!Require(sel.passesPerSubSweep != 0, "\nuber, doh zero passes")) return;
                Check(passes / sub % r == 0, "\nuber, doh fractional passes");
            } else {
                // Outside pen set 1 each print pass becomes a sub-sweep with one pass in it. This
                // overwrites the count that sub was read from, so sub must be taken earlier. Full
                // taper is then reported below, because it needs more than one pass.
                sel.subSweeps = Narrow<std::uint8_t>(passes);
                sel.passesPerSubSweep = 1;
                if (!Require(sel.maskPasses != 0, "\nuber, doh zero passes")) return;
                Check(passes * n % r == 0, "\nuber, doh fractional passes");
            }
            Check(sel.fullTaper == 0 || sel.passesPerSubSweep > 1,
                  "\nuber, can't fully taper in a one pass mask or a 2p NUA mask");
        }
    }
}

// A division count is how many times the effective resolution goes into the nozzle resolution:
// 1200 over 600 gives 2. The plane keeps the largest count found over its slots and groups. Needs
// the effective resolutions, which ComputeEffectiveResolutions caps at the nozzle resolution, so a
// larger one signals an error.
void CUberEngine::ComputeDivisions() {
    for (int g = 0; g < uber::kGroups; ++g) {
        const UberPenGroup& grp = Group(g);
        if (grp.installed == 0) continue;
        for (int s = 0; s < uber::kSlots; ++s) {
            if (!SlotUsable(s) || slotPlane[static_cast<std::size_t>(s)] >= uber::kPlanes) continue;
            UberPlaneState& plane = Plane(slotPlane[static_cast<std::size_t>(s)]);
            const std::int32_t n = SideOf(s, grp.blackNozzleRes, grp.colorNozzleRes);
            const std::int32_t e = SideOf(s, grp.blackEffRes, grp.colorEffRes);
            std::int32_t d = std::max<std::int32_t>(plane.divisions, 1);
            if (e < n) {
                if (!Require(e != 0, "\nuber, somethings wrong with stagger or print dpi")) return;
                Check(n % e == 0, "\nuber, somethings wrong with stagger or print dpi");
                // The limit of 255 keeps the count within the eight-bit fields it is stored in
                // below.
                d = std::max(d, std::min<std::int32_t>(n / e, 255));
            } else if (e > n) {
                Check(false, "\nuber, doh, must have missed something");
            }
            plane.divisions = Narrow<std::uint8_t>(d);
            Selector(g, s).divisions = Narrow<std::uint8_t>(d);
        }
    }
    // The dominant plane has the most divisions, and among equals the widest pitch.
    int dominant = 0;
    for (int p = 1; p < uber::kPlanes; ++p) {
        const UberPlaneState& a = Plane(p);
        const UberPlaneState& best = Plane(dominant);
        if (a.divisions > best.divisions || (a.divisions == best.divisions && a.unitsPerNozzle > best.unitsPerNozzle)) {
            dominant = p;
        }
    }
    const UberPlaneState top = Plane(dominant);
    Check(top.divisions != 0, "\nuber, that can't be good");
    // Planes that match the dominant one in both count and pitch stay divided, the others fall
    // back to 1. The selectors are not touched, so a slot may still hold a count above 1, and that
    // is what ChooseExpansionTables reads.
    for (UberPlaneState& plane : planes) {
        if (plane.divisions != top.divisions || plane.unitsPerNozzle != top.unitsPerNozzle) plane.divisions = 1;
    }
}

// Finds how many nozzle rows and printed columns one data pixel covers. With density and effective
// resolution at 1200 and data at 600 by 600 both factors are 2. The closing check reads
// maskPasses, so ComputeMaskPasses has to come first.
void CUberEngine::ComputeExpansionRatios() {
    for (int g = 0; g < uber::kGroups; ++g) {
        const UberPenGroup& grp = Group(g);
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            const int p = slotPlane[static_cast<std::size_t>(s)];
            if (sel.active == 0 || p >= uber::kPlanes || Plane(p).installed == 0) continue;
            Check(sel.dropLevelCount != 0, "\nuber, drop levels not init'd");
            const std::int32_t upn = Plane(p).unitsPerNozzle;
            const std::int32_t x = SideOf(s, blackDataResX, colorDataResX);
            const std::int32_t y = SideOf(s, blackDataResY, colorDataResY);
            const std::int32_t e = SideOf(s, grp.blackEffRes, grp.colorEffRes);
            if (!Require(upn != 0 && e != 0 && x != 0 && y != 0, "\nuber, badness")) return;
            const std::int32_t npi = kCommon / upn;
            if (npi < y) {
                // Nozzles coarser than the data can't spread a pixel over several rows.
                // ComputeMaskPasses accounts for that case by spending more passes.
                sel.expVert = 1;
            } else {
                Check(npi % y == 0, "\nuber, bad NPI to data ratio");
                sel.expVert = Narrow<std::uint8_t>(npi / y);
            }
            Check(e % x == 0, "\nuber, bad NPI to data ratio");
            // Expansion factors index the constant tables and size the masks.
            if (!Require(e / x >= 1 && e / x <= 255 && sel.expVert != 0, "\nuber, bad NPI to data ratio")) return;
            sel.expHor = Narrow<std::uint8_t>(e / x);
            // A pixel can receive at most one drop per mask pass and column: 2 passes with 2
            // columns carry levels up to 4.
            Check(sel.highestLevel <= sel.maskPasses * sel.expHor,
                  "\nuber, not enought passes to fire the requested number of drops");
        }
    }
}

// If the drop levels all divide evenly among the nozzle rows of a pixel, the rows can share one
// mask row. With 2 rows, levels 2 and 4 allow it; levels 1 and 2 leave doubleVert as it was. This
// must follow ComputeExpansionRatios and precede the table choice and the mask resolution, which
// both divide by the result.
void CUberEngine::ComputeVerticalDoubling() {
    if (featuresFlag == 0) return;
    for (UberSelector& sel : selectors) {
        if (sel.active == 0 || sel.expVert == 0) continue;
        bool multiple = true;
        for (int i = 0; i < sel.dropLevelCount; ++i) multiple = multiple && sel.dropLevels[static_cast<std::size_t>(i)] % sel.expVert == 0;
        if (multiple) sel.doubleVert = sel.expVert;
    }
}

void CUberEngine::ChooseExpansionTables() {
    for (int g = 0; g < uber::kGroups; ++g) {
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            const int p = slotPlane[static_cast<std::size_t>(s)];
            if (sel.active == 0 || p >= uber::kPlanes || Plane(p).installed == 0) continue;
            // What doubling already covers needs no pattern, so the lookup uses the remaining
            // factors: 2 rows with a doubling of 2 look up as 1. A doubling of zero counts as 1 to
            // keep the division valid.
            const int c1 = sel.expHor / std::max<int>(sel.doubleHor, 1);
            const int c2 = sel.expVert / std::max<int>(sel.doubleVert, 1);
            const uber::ExpansionTable* table = uber::FindExpansionTable(c1, c2, sel.divisions > 1);
            // Every generated mask needs its expansion pattern.
            if (!Require(table != nullptr, "\nnever found a supported pixel expansion combo")) return;
            sel.expTileCols = table->tileCols;
            sel.expTileRows = table->tileRows;
            // The selector keeps the pointer, not a copy, so the table must live as long as the
            // selector uses it.
            sel.expansionTable = table;
            // Shift and amplitude must move whole pattern tiles or the expansion pattern would
            // break at the seams. With 2 rows per pixel and 4 tile rows the step is 8, and a shift
            // of 27 becomes 24.
            const std::int32_t step = sel.expVert * sel.expTileRows;
            sel.rowShift = Narrow<std::uint16_t>(FloorToMultiple(sel.rowShift, step));
            sel.sineAmplitude = Narrow<std::uint16_t>(FloorToMultiple(sel.sineAmplitude, step));
        }
    }
}

// Shortens an advance so that, counted in data rows, it leaves a set remainder over the finest
// nozzle row. At 8 units per nozzle row and 2 per data row, k is 4 and target -1 asks for
// remainder 3: from 21 units, 2 whole nozzle rows plus 3 data rows make 22, which is too long, so
// one nozzle row comes off and 14 is returned. Returns 0 while the finest density or the data
// resolution is unset.
std::uint16_t CUberEngine::RoundAdvance(std::int32_t a) {
    if (!Check(finestNpi != 0, "\nuber, must not have set this yet") || colorDataResY == 0) return 0;
    std::int32_t k = colorDataResY / finestNpi;
    if (k < 2) k = 1;
    // Target -1 leaves the remainder one short of a full nozzle row, target 1 leaves one data row.
    // For k of 2 the two are the same.
    std::int32_t t = k - 1;
    if (advanceTarget == 1) {
        t = 1;
    } else if (advanceTarget != -1) {
        Check(false, "\nuber, not a valid modularity target for the advance length");
    }
    const std::int32_t floored = FloorToDataPitch(a);
    std::int32_t result = floored;
    if (floored % k != t) {
        const std::int32_t rows = (floored - 1) * finestNpi / kCommon;
        result = DataRowsToUnits(rows * colorDataResY / finestNpi + t);
        // Taking off a whole finest nozzle row shortens the result without changing its remainder.
        if (result > a) result -= unitsPerFinestNozzle;
    }
    Check(result <= a, "\nuber, this shouldn't make the advance longer");
    return Narrow<std::uint16_t>(result);
}

// Tries both remainders on the shortest candidate length and keeps the one giving the shorter
// advance, with 1 winning a tie. Up to 2 data rows per nozzle row there is no trial and 1 is
// taken.
void CUberEngine::ChooseAdvanceTarget() {
    if (finestNpi == 0) return;
    if (colorDataResY / finestNpi <= 2) {
        advanceTarget = 1;
        return;
    }
    const std::int32_t c = std::max({std::int32_t{unitsPerFinestNozzle}, std::int32_t{minAdvance}, DataRowsToUnits(2)});
    // A minimum below 5 is treated as 4, so the floor for an advance can't fall under 4 units. The
    // other advance methods use the same rule.
    const std::int32_t least = minAdvance < 5 ? 4 : minAdvance;
    // RoundAdvance reads the target from the member, so each trial has to set it; the assignment
    // at the end replaces what the last trial left behind.
    const auto trial = [&](std::int8_t target) {
        advanceTarget = target;
        std::int32_t a = RoundAdvance(c);
        if (a < least) a += unitsPerFinestNozzle;
        return a;
    };
    const std::int32_t a1 = trial(-1);
    const std::int32_t a2 = trial(1);
    advanceTarget = a2 <= a1 ? 1 : -1;
}

// Starts from the same candidate as ChooseAdvanceTarget and grows it by the smallest nozzle pitch
// until it reaches the minimum. It depends on the target already being chosen, because
// RoundAdvance applies it.
std::int32_t CUberEngine::ShortestStep() {
    const std::int32_t least = minAdvance < 5 ? 4 : minAdvance;
    const std::int32_t c = std::max({std::int32_t{unitsPerFinestNozzle}, std::int32_t{minAdvance}, DataRowsToUnits(2)});
    std::int32_t m = RoundAdvance(c);
    const std::int32_t step = CeilToNozzlePitch(1);
    if (step <= 0) return m;  // no pitch to grow by
    while (m < least) m += step;
    return m;
}

// Paper travel between the first and last pass of a sub-sweep. An overlap costs one more pass: 2
// black passes with overlap against 2 color passes without count as 3, giving 2 steps. With no
// passes on either side the result is negative, which is why ComputeAdvancesPenSet1 clamps it at
// zero.
std::int32_t CUberEngine::PassSpan(int g) const {
    const UberPenGroup& grp = Group(g);
    const std::int32_t black = grp.blackPassesPerSub + (grp.blackOverlapSum != 0 ? 1 : 0);
    const std::int32_t color = grp.colorPassesPerSub + (grp.colorOverlapSum != 0 ? 1 : 0);
    return (std::max(black, color) - 1) * grp.subAdvanceSpan;
}

// Adds the travel of the sub-sweeps to PassSpan; a single sub-sweep contributes nothing. The
// answer follows whatever subAdvanceSpan holds at the time, and ComputeAdvancesPenSet1 sets that
// field twice.
std::int32_t CUberEngine::SweepReach(int g) const {
    const UberPenGroup& grp = Group(g);
    return (grp.subSweeps - 1) * grp.subSweepAdvance + PassSpan(g);
}

// The target comes first because the rounding in both pen set methods relies on it. The loop ends
// as soon as the engine has stopped, so later groups are not computed from broken values.
void CUberEngine::ComputeAdvances() {
    ChooseAdvanceTarget();
    for (int g = 0; g < uber::kGroups && !Stopped(); ++g) {
        if (Group(g).installed == 0) continue;
        Group(g).unitsPerDataRow = Narrow<std::uint8_t>(unitsPerDataRow);
        if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
            ComputeAdvancesPenSet1(g);
        } else {
            ComputeAdvancesPenSet2(g);
        }
    }
}

// Shrinks the overlap, sine amplitude and row shift of the slots when their sum is longer than the
// advance. The factor is in thousandths: a sum of 200 and an advance of 150 give 750, and an
// overlap of 100 becomes 75 before it is floored to the nozzle pitch. The shared sum is updated
// through the reference.
void CUberEngine::ScaleOverlaps(int g, int firstSlot, int lastSlot, std::int32_t a) {
    UberPenGroup& grp = Group(g);
    const bool black = firstSlot == 0;
    std::uint16_t& sum = black ? grp.blackOverlapSum : grp.colorOverlapSum;
    // This also leaves before the division below when the sum is zero, given an advance that is
    // not negative.
    if (a >= sum) return;
    const std::int32_t f = a * 1000 / sum;
    std::int32_t maxShifted = 0;
    std::int32_t maxRowShift = 0;
    std::int32_t maxOverlap = 0;
    for (int s = firstSlot; s <= lastSlot; ++s) {
        UberSelector& sel = Selector(g, s);
        if (sel.active == 0) continue;
        if (!Require(sel.expVert != 0 && sel.expTileRows != 0, "\nuber, badness")) return;
        const std::int32_t step = sel.expTileRows * sel.expVert;
        sel.overlap = Narrow<std::uint16_t>(FloorToNozzlePitch(sel.overlap * f / 1000));
        sel.sineAmplitude = Narrow<std::uint16_t>(FloorToMultiple(FloorToNozzlePitch(sel.sineAmplitude * f / 1000), step));
        sel.shiftedRange = sel.sineAmplitude;
        // Scaling can break the tile multiple that ChooseExpansionTables set up, so shift and
        // amplitude are floored to it again.
        sel.rowShift = Narrow<std::uint16_t>(FloorToMultiple(FloorToNozzlePitch(sel.rowShift * f / 1000), step));
        maxShifted = std::max<std::int32_t>(maxShifted, sel.shiftedRange);
        maxRowShift = std::max<std::int32_t>(maxRowShift, sel.rowShift);
        maxOverlap = std::max<std::int32_t>(maxOverlap, sel.overlap);
    }
    // The three maxima may come from different slots, so their total covers the needs of each slot
    // in the range. If everything was rounded away, the old sum is scaled instead.
    const std::int32_t scaled = maxShifted + maxRowShift + maxOverlap;
    sum = Narrow<std::uint16_t>(scaled != 0 ? scaled : FloorToNozzlePitch(sum * f / 1000));
}

// One paper advance has to serve black and color, so the shorter of the two sides decides. A span
// of 1000 with an overlap of 200 and 4 passes allows 200 units. After rounding, the spans are
// rebuilt from the advance actually used.
void CUberEngine::ComputeAdvancesPenSet1(int g) {
    UberPenGroup& grp = Group(g);
    const std::int32_t least = minAdvance < 5 ? 4 : minAdvance;
    std::int32_t shortest = kNoPasses;
    if (grp.blackPasses != 0) {
        if (!Require(grp.blackPassesPerSub != 0, "\nuber, must have a non zero passes")) return;
        shortest = std::min(shortest, (grp.blackSpan - grp.blackOverlapSum) / grp.blackPassesPerSub);
    }
    if (grp.colorPasses != 0) {
        if (!Require(grp.colorPassesPerSub != 0, "\nuber, must have a non zero passes color")) return;
        shortest = std::min(shortest, (grp.colorSpan - grp.colorOverlapSum) / grp.colorPassesPerSub);
    }
    const std::int32_t a = RoundAdvance(shortest);
    Check(a - grp.subSweepAdvance >= least, "\nuber, uniform advance length is below min advance length");
    Check(grp.subSweepAdvance == 0 || grp.subSweepAdvance >= least, "\nuber, sub advance length is below min advance length");
    // A sub-sweep step as long as the advance or longer is reported and replaced by half the
    // advance, floored to the nozzle pitch.
    if (!Check(grp.subSweepAdvance < a, "\nuber, advance length is shorter than sub sweep advance")) {
        grp.subSweepAdvance = Narrow<std::uint16_t>(FloorToNozzlePitch(a / 2));
    }
    // Overlaps must be fitted to the advance before the spans below are built from their sums.
    // Slot 0 is scaled apart from the others because black has its own sum.
    ScaleOverlaps(g, 0, 0, a);
    ScaleOverlaps(g, 1, uber::kSlots - 1, a);
    if (Stopped()) return;

    grp.uniformAdvance = Narrow<std::uint16_t>(a);
    const std::int32_t p = std::max(grp.colorPassesPerSub, grp.blackPassesPerSub);
    // A zero span marks an unused side and has to stay zero, since PlaceNozzles tests for it. Both
    // sides use the larger pass count so that they cover the same number of advances.
    if (grp.blackSpan != 0) grp.blackSpan = Narrow<std::uint16_t>(p * a + grp.blackOverlapSum);
    if (grp.colorSpan != 0) grp.colorSpan = Narrow<std::uint16_t>(p * a + grp.colorOverlapSum);
    for (int s = 0; s < uber::kSlots; ++s) {
        UberSelector& sel = Selector(g, s);
        if (sel.active == 0) continue;
        sel.lastNozzleSpan = Narrow<std::uint16_t>(p * a + sel.sineAmplitude + sel.overlap);
        sel.subSweepOffset = grp.subSweepAdvance;
    }

    const std::int32_t m = ShortestStep();
    maxMinAdvance = std::max<std::uint32_t>(maxMinAdvance, static_cast<std::uint32_t>(std::max(m, 0)));
    // This first value is temporary: it uses the shortest steps so that PassSpan yields the figure
    // for maxSubAdvance. With m 10, a pitch of 8 and 2 sub-sweeps it is 10 + 16 = 26. The second
    // assignment puts in the real sub-sweep step, and the two must not trade places.
    grp.subAdvanceSpan = Narrow<std::uint16_t>(m + CeilToNozzlePitch(m) * (grp.subSweeps - 1));
    maxSubAdvance = std::max<std::uint32_t>(maxSubAdvance, static_cast<std::uint32_t>(std::max(PassSpan(g), 0)));
    grp.subAdvanceSpan = Narrow<std::uint16_t>((grp.subSweeps - 1) * grp.subSweepAdvance + m);
}

// Here the paper moves in shortest steps between sub-sweeps and there is no uniform advance. The
// usable height is what remains after that travel and the margin. Each active slot must already
// have a valid plane, as ComputeMaskPasses requires.
void CUberEngine::ComputeAdvancesPenSet2(int g) {
    UberPenGroup& grp = Group(g);
    const std::int32_t least = minAdvance < 5 ? 4 : minAdvance;
    const std::int32_t c = std::max({std::int32_t{unitsPerFinestNozzle}, std::int32_t{minAdvance}, DataRowsToUnits(2)});
    std::int32_t a = RoundAdvance(c);
    if (a < least) a += unitsPerFinestNozzle;
    if (grp.subSweeps > 1) grp.subSweepAdvance = Narrow<std::uint16_t>(a);
    grp.uniformAdvance = 0;
    grp.subAdvanceSpan = 0;

    const std::int32_t height = g == 2 ? blackPenHeight : colorPenHeight;
    const std::int32_t v = height - (grp.subSweeps - 1) * grp.subSweepAdvance - grp.margin;
    std::int32_t w = std::min<std::int32_t>(v, grp.blackSpan);
    if (g == 3) w = std::min<std::int32_t>(w, grp.colorSpan);
    for (std::size_t i = 0; i < 4; ++i) {
        // The comparison is signed, so a stored value of 0x8000 or more reads as negative and is
        // left alone.
        if (static_cast<std::int16_t>(grp.s[i]) > w) grp.s[i] = Narrow<std::uint16_t>(w);
    }
    for (int s = 0; s < uber::kSlots; ++s) {
        UberSelector& sel = Selector(g, s);
        if (sel.active == 0) continue;
        const UberPlaneState& plane = Plane(slotPlane[static_cast<std::size_t>(s)]);
        const std::int32_t d = plane.dataRowsPerNozzleRow;
        if (!Require(d != 0, "\nuber, zero data rows per nozzle row")) return;
        // A plane with d data rows per nozzle row needs fewer but longer steps. With d 2 and an
        // advance of 10, 4 sub-sweeps become 2 and the offset becomes 20, covering the same 40
        // units. At least one sub-sweep remains.
        sel.subSweeps = Narrow<std::uint8_t>(std::max<std::int32_t>(sel.subSweeps / d, 1));
        sel.lastNozzleSpan = Narrow<std::uint16_t>(v + (d > 1 ? plane.unitsPerNozzle : 0));
        if (sel.subSweeps > 1) sel.subSweepOffset = Narrow<std::uint16_t>(d * a);
    }
}

// Takes the margin off both ends of the pen as well as the sub-sweep travel: height 1000, margin
// 20 and 3 sub-sweeps at 30 leave 900. Negative results become 0, which means unused. The result
// depends on the subSweepAdvance in force, which ComputeAdvancesPenSet2 may change. In group 3
// black and color share one window.
void CUberEngine::ComputeSecondSetSpans() {
    UberPenGroup& g2 = Group(2);
    g2.blackSpan = Narrow<std::uint16_t>(
        std::max(0, blackPenHeight - 2 * g2.margin - (g2.subSweeps - 1) * g2.subSweepAdvance));
    UberPenGroup& g3 = Group(3);
    g3.blackSpan = Narrow<std::uint16_t>(
        std::max(0, colorPenHeight - 2 * g3.margin - (g3.subSweeps - 1) * g3.subSweepAdvance));
    g3.colorSpan = g3.blackSpan;
}

// Decides how many mask columns form a block and derives the mask resolution from it. It needs the
// passes, expansion ratios and doubling to be settled.
void CUberEngine::ComputeMaskGeometry() {
    for (int g = 0; g < uber::kGroups; ++g) {
        const UberPenGroup& grp = Group(g);
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active == 0) continue;
            if (!Require(sel.expVert != 0, "\nuber, how could that be")) return;
            // Drops a pixel asks of each of its nozzle rows, rounded up: a
            // level that is no multiple of the rows would otherwise leave the
            // blocks too few firings for its drops.
            const std::int32_t h = (sel.highestLevel + sel.expVert - 1) / sel.expVert;
            // Firings available to one nozzle row for a pixel. With highest level 3, 2 rows, 2
            // columns and 8 mask passes, q is 8 and h is 2, so blocks may have up to 4 columns.
            const std::int32_t q = sel.expHor * sel.maskPasses / sel.expVert;
            if (!Require(h != 0 && q != 0, "\nuber, how could that be")) return;
            // Full taper gives up one of these. The example drops from 4 to 3, and the loop, which
            // tries powers of two, then settles on 2.
            const std::int32_t b0 = q / h - (sel.fullTaper != 0 ? 1 : 0);
            std::int32_t b = 1;
            while (b * 2 <= b0) {
                b *= 2;
                Check(b <= 256, "\nuber, should have found somehting by now");
            }
            // A larger block is cut to 4 columns.
            b = std::min(b, 4);
            // The masker splits sub-sweeps, overloads and replaces nozzles
            // only in masks of one column per block, and such a mask is sent
            // at the pen's own resolution: a data dot per block is a dot per
            // column.  The masker keeps a block's passes apart only across
            // whole pixels (its blocks are VPC / expHor pixels), so a block
            // narrower than a pixel may hold two drops of one pass, which one
            // data dot cannot carry: such pens also get blocks of one column.
            if (sel.doubleHor > 1 || sel.subSweeps > 1 || sel.overloadPercent != 100 || sel.nozzleReplacement != 0 ||
                b < sel.expHor) {
                b = 1;
            }
            if (featuresFlag != 0) sel.vpc = Narrow<std::uint8_t>(b);
            const std::int32_t e = SideOf(s, grp.blackEffRes, grp.colorEffRes);
            const UberPlaneState& plane = Plane(slotPlane[static_cast<std::size_t>(s)]);
            if (!Require(plane.unitsPerNozzle != 0 && sel.doubleVert != 0, "\nuber, how could that be")) return;
            // Blocks and doubling both lower the resolution at which the mask is sent: an
            // effective 1200 with blocks of 4 and no doubling gives 300.
            sel.maskResX = Narrow<std::uint16_t>(e / (sel.doubleHor * b));
            sel.maskResY = Narrow<std::uint16_t>(kCommon / plane.unitsPerNozzle / sel.doubleVert);
        }
    }
}

// Hangs each nozzle window from the far end of the pen, less the margin, then moves it down to a
// data row boundary. With 1000 units, first nozzle 1, margin 20, span 896 and 8 units per row, the
// window is 85 to 980; the remainder of 4 moves it to 81 to 976. The spans must be final by now.
void CUberEngine::PlaceNozzles() {
    const std::int32_t row = unitsPerDataRow;
    if (!Require(row != 0, "\nuber, bad common to data vertical ratio")) return;
    Check((blackFirstNozzle - 1) % row == 0, "\nuber,  black nozzle one doesn't align to the data right");
    Check((colorFirstNozzle - 1) % row == 0, "\nuber,  color nozzle one doesn't align to the data right");
    const std::int32_t lastBlack = blackPenHeight + blackFirstNozzle - 1;
    const std::int32_t lastColor = colorPenHeight + colorFirstNozzle - 1;
    for (int g = 0; g < uber::kGroups; ++g) {
        UberPenGroup& grp = Group(g);
        if (grp.installed == 0) continue;
        const bool single = uber::kGroupKind[static_cast<std::size_t>(g)] == 1;
        Check(grp.blackSpan != 0 || grp.colorSpan != 0, "\nuber, either black or color must have nozzles used");
        std::int32_t blackFirst = 0;
        std::int32_t blackEnd = 0;
        std::int32_t colorFirst = 0;
        std::int32_t colorEnd = 0;
        if (grp.blackSpan != 0) {
            if (single) Check(slotInstalled[0] != 0, "\nuber, k  state but no k pen installed");
            // Groups whose kind is not 1 take their black window from the color pen, so the color
            // pen's end applies.
            blackEnd = (single ? lastBlack : lastColor) - grp.margin;
            blackFirst = blackEnd - grp.blackSpan + 1;
        }
        if (grp.colorSpan != 0) {
            colorEnd = lastColor - grp.margin;
            colorFirst = colorEnd - grp.colorSpan + 1;
        }
        const std::int32_t rk = grp.blackSpan != 0 ? (blackFirst - blackFirstNozzle) % row : 0;
        const std::int32_t rc = grp.colorSpan != 0 ? (colorFirst - colorFirstNozzle) % row : 0;
        if (rk != 0 || rc != 0) {
            // Both windows move by the same amount, the larger remainder, so that black and color
            // keep their distance. The checks below report a side that is still off the boundary
            // or has slid past the margin.
            const std::int32_t r = std::max(rk, rc);
            Check(r >= 0, "\nuber,  shift can't be negative");
            if (grp.blackSpan != 0) {
                blackFirst -= r;
                blackEnd -= r;
            }
            if (grp.colorSpan != 0) {
                colorFirst -= r;
                colorEnd -= r;
            }
        }
        if (grp.blackSpan != 0) {
            Check(blackFirst >= grp.margin + blackFirstNozzle, "\nuber, oops, first nozzle is non-existent");
            Check((blackFirst - blackFirstNozzle) % row == 0, "\nuber, oops, first black nozzle isn't an increment of data");
            Check((blackEnd - blackFirstNozzle + 1) % row == 0, "\nuber, oops, last black nozzle isn't an increment of data");
        }
        if (grp.colorSpan != 0) {
            Check(colorFirst >= grp.margin + colorFirstNozzle, "\nuber, oops, first nozzle is non-existent");
            Check((colorFirst - colorFirstNozzle) % row == 0, "\nuber, oops, first color nozzle isn't an increment of data");
            Check((colorEnd - colorFirstNozzle + 1) % row == 0, "\nuber, oops, last color nozzle isn't an increment of data");
        }
        grp.blackFirst = Narrow<std::uint16_t>(blackFirst);
        grp.colorFirst = Narrow<std::uint16_t>(colorFirst);
        const bool penSet1 = uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1;
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active == 0) continue;
            sel.firstNozzle = s == 0 ? grp.blackFirst : grp.colorFirst;
            // The stagger table holds fractions in 256ths: an entry of 128 halves a shift of 40 to
            // 20, which is then floored to the nozzle pitch. Outside pen set 1 slots are not
            // shifted at all.
            sel.rowShift = penSet1 ? Narrow<std::uint16_t>(FloorToNozzlePitch(
                                         (uber::kStaggerA[static_cast<std::size_t>(s)] * sel.rowShift) >> 8))
                                   : std::uint16_t{0};
        }
    }
}

// Rewrites the selector distances from common units to rows of the slot's own pen. It must run
// once, after PlaceNozzles has set first nozzle and shift in units; a second run would convert
// rows again. The group fields stay in units.
void CUberEngine::ConvertSelectorsToRows() {
    for (int g = 0; g < uber::kGroups; ++g) {
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active == 0) continue;
            const auto rows = [&](std::uint16_t u) { return Narrow<std::uint16_t>(ToSlotRows(s, u, true)); };
            // The first nozzle is a position and the other fields are lengths, so it is converted
            // with the other setting of the flag.
            sel.firstNozzle = Narrow<std::uint16_t>(ToSlotRows(s, sel.firstNozzle, false));
            sel.sineAmplitude = rows(sel.sineAmplitude);
            sel.lastNozzleSpan = rows(sel.lastNozzleSpan);
            sel.overlap = rows(sel.overlap);
            sel.nozzleCount = rows(sel.nozzleCount);
            sel.shiftedRange = rows(sel.shiftedRange);
            sel.subSweepOffset = rows(sel.subSweepOffset);
            sel.rowShift = rows(sel.rowShift);
        }
    }
}

// With nozzle replacement on, the shift becomes part of the start position: first nozzle 81 with
// shift 4 becomes 85 with shift 0. Both fields must be in the same measure, and PlaceNozzles must
// have run, since it would overwrite the sum. Clearing the shift keeps it from being added twice.
void CUberEngine::FoldStaggerForReplacement() {
    if (nozzleReplacement == 0) return;
    for (UberSelector& sel : selectors) {
        if (sel.active == 0) continue;
        Check(sel.duplicate == 0,
              "\nuber, shouldn't have dups in NR (unless i am doing that fastNR thing, in which case i need to fix this)");
        sel.firstNozzle = static_cast<std::uint16_t>(sel.firstNozzle + sel.rowShift);
        sel.rowShift = 0;
    }
}
