// The uber engine's transition records: for every transition id of the
// print-mode machine the condition and the element records that a resource
// mode would store, generated from the pen groups, and the engine steps that
// prepare the distances they use.  Lengths are common units until a record
// takes them, in rows of the black plane (slot 0) unless said otherwise.
#include <algorithm>
#include <cstdlib>

#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

// A distance times a resolution, divided by this, gives rows at that resolution; MakeAdvanceRecord
// relies on it.
constexpr std::int32_t kCommon = uber::kCommonUnits;

// Condition types.
constexpr int kSmartPass = 0;
constexpr int kDistanceAbs = 2;
constexpr int kConstant = 3;
constexpr int kAdvanceDistance = 9;
constexpr int kCountMod = 10;
constexpr int kNoCondition = 11;

// Element types.
constexpr int kAdvanceUntil = 0;
constexpr int kAdvance = 1;
constexpr int kAdvanceSmartPass = 3;
constexpr int kPrintK = 5;
constexpr int kPrintColor1 = 6;
constexpr int kPrintKColor1 = 9;
constexpr int kAdvanceModIndex = 13;
constexpr int kIncModifier = 20;
// A marker that MakePrintRecord returns when neither side has anything left to print; it is never
// stored in a record.
constexpr int kNoPrint = 22;
// Stands in for a transition without records, so that a caller still receives one element with the
// status Finished.
constexpr int kEmptyElement = 23;

// Shingle selectors of the print records, by group.
constexpr std::array<int, uber::kGroups> kBlackSelector = {2, 0, 5, 3};

constexpr const char* kTooMany = "uber, whoa too many elements for the memory";
constexpr const char* kBad = "uber, oh thats bad";
constexpr const char* kWowBad = "uber, wow that's bad";
constexpr const char* kZero = "uber, zero?";
constexpr const char* kUnknown = "don't know this transition";

// Word 0 holds the number of values and the values follow from word 1, so {7, 9} is stored as 2,
// 7, 9. Push relies on that count to find the next free word.
void SetParams(ElementParams& p, std::initializer_list<std::int32_t> values) {
    p.Clear();
    p.words[0] = static_cast<std::int32_t>(values.size());
    std::size_t i = 1;
    for (std::int32_t v : values) {
        if (i < p.words.size()) p.words[i++] = v;
    }
}

// Appends behind the values SetParams stored and raises the count in word 0. When the array is
// full the value is dropped and the count stays as it was.
void Push(ElementParams& p, std::int32_t v) {
    const auto n = static_cast<std::size_t>(p.words[0]) + 1;
    if (n >= p.words.size()) return;
    p.words[n] = v;
    p.words[0] = static_cast<std::int32_t>(n);
}

// Rounds towards plus infinity for a positive d: 7 / 2 gives 4 and -7 / 2 gives -3. The negative
// case is needed because the shift step of ComputeTransitionParams can pass a negative length.
std::int32_t CeilDiv(std::int32_t v, std::int32_t d) { return v >= 0 ? (v + d - 1) / d : -((-v) / d); }

// Tells the groups that may print colour from the black-only ones; MakePassRecords strips the
// colour planes from the latter.
bool TwoPlane(int g) { return uber::kGroupKind[static_cast<std::size_t>(g)] == 6; }

}  // namespace

// A record beyond kMaxRecords is refused and the list stays unchanged. recordsOverflow_ then stays
// set until MakeTransitionElements starts its next list, so the builders need not test each call;
// the whole list is reported as overflowed at the end.
bool CUberEngine::Append(Records& out, const ElementRecord& record) {
    if (!Check(out.size() < kMaxRecords, kTooMany)) {
        recordsOverflow_ = true;
        return false;
    }
    out.push_back(record);
    return true;
}

// r of a group: colour passes per black pass of one sub-sweep.
int CUberEngine::PassRatio(int g) {
    // With 4 colour and 2 black passes r is 2, and with either count zero it stays 1. One colour
    // pass to two black ones divides to 0, which fails the check and falls back to 1, as callers
    // use r as a modulus. A black-only group has to come out as 1, because it must print black in
    // every sweep.
    const UberPenGroup& grp = Group(g);
    int r = 1;
    if (grp.blackPassesPerSub != 0 && grp.colorPassesPerSub != 0) r = grp.colorPassesPerSub / grp.blackPassesPerSub;
    if (!Check(r != 0, kBad)) return 1;
    if (!Check(TwoPlane(g) || r == 1, "uber, um whats that, KONLY state that doesn't print black every sweep?")) return 1;
    return r;
}

// ---------------------------------------------------------------- records

void CUberEngine::MakeAdvanceRecord(Records& out, std::int32_t distance, int flag) {
    ElementRecord r;
    r.type = kAdvance;
    r.status = ElementYield;
    // The distance is stored as whole data rows, so it must be a multiple of kCommon /
    // colorDataResY. Otherwise the division below would cut off the rest and the paper position
    // would drift from the nozzle windows computed in common units.
    Check(distance * colorDataResY % kCommon == 0, "uber, advance not an unit of data");
    SetParams(r.params, {distance * colorDataResY / kCommon, colorDataResY, flag});
    Append(out, r);
}

// MakePrintRecord adds one of these per call when a side has more than one speed.
void CUberEngine::MakeAdvanceModIndexRecord(Records& out) {
    ElementRecord r;
    r.type = kAdvanceModIndex;
    r.status = ElementYield;
    SetParams(r.params, {1});
    Append(out, r);
}

// Closes the tail sequence with the row count of stepWindow, which ComputeTransitionParams must
// have set before.
void CUberEngine::MakeIncModifierRecord(Records& out, int g) {
    ElementRecord r;
    r.type = kIncModifier;
    r.status = ElementYield;
    SetParams(r.params, {Rows(Group(g).stepWindow)});
    Append(out, r);
}

// The target row is the upper edge of the higher side, lowered by the travel of the sub-sweeps.
// With offset it is lowered by one uniform advance instead: for an edge at 400, three sub-sweeps
// 20 apart and an advance of 100, the target is 360 without offset and 300 with it. The latter
// equals the start window e in ComputeTransitionParams, so the two must change together.
void CUberEngine::MakeAdvanceUntilRecord(Records& out, int g, bool offset) {
    const UberPenGroup& grp = Group(g);
    const std::int32_t sub = (grp.subSweeps - 1) * grp.subSweepAdvance;
    std::int32_t f = std::max(grp.blackFirst + grp.blackSpan, grp.colorFirst + grp.colorSpan) - sub;
    if (offset) f += sub - grp.uniformAdvance;
    const std::int32_t first = NozzleRows(f);
    // The target is a window one data row high, and at least one row, so that a data row finer
    // than a black row still leaves something to hit.
    const std::int32_t last = first + std::max<std::int32_t>(1, Rows(unitsPerDataRow)) - 1;
    ElementRecord r;
    r.type = kAdvanceUntil;
    r.status = ElementYield;
    SetParams(r.params, {1, first, last, TwoPlane(g) ? 1 : 0, first, last, UnitsToNativeRows(unitsPerDataRow)});
    Append(out, r);
}

void CUberEngine::MakeSmartPassAdvanceRecord(Records& out, int g) {
    const UberPenGroup& grp = Group(g);
    // The last nozzle is inclusive, hence the - 1. A two-plane group ends at its colour window,
    // yet the record's first nozzle is the black one for both kinds of group. windowCap comes from
    // SetSecondSetLimits, which has to run before this record is made.
    const std::int32_t end = TwoPlane(g) ? grp.colorFirst + grp.colorSpan - 1 : grp.blackFirst + grp.blackSpan - 1;
    ElementRecord r;
    r.type = kAdvanceSmartPass;
    r.status = ElementYield;
    SetParams(r.params, {1, TwoPlane(g) ? 1 : 0, NozzleRows(grp.blackFirst), NozzleRows(end),
                         UnitsToNativeRows(unitsPerDataRow), grp.swingCount, Rows(grp.windowCap)});
    Append(out, r);
}

// Turns the address mode shared by the colour planes in planeBits into the position of its lowest
// set bit, so mode 4 gives 2. Plane 0, black, is not looked at. With no colour plane, or mode 0,
// the result is 0. If planes disagree or several bits are set, the checks report it and the first
// plane's mode and the lowest bit are kept.
int CUberEngine::GetAddressModeIndex(int g, int planeBits) {
    const UberPenGroup& grp = Group(g);
    int mode = -1;
    for (int p = 1; p < uber::kPlanes; ++p) {
        if ((planeBits & (1 << p)) == 0) continue;
        const int m = grp.planeAddressMode[static_cast<std::size_t>(p)];
        if (mode < 0) mode = m;
        Check(mode == m, "uber, two address modes in the same sweep");
    }
    int index = 0;
    bool set = false;
    for (int bit = 0; bit < 4 && mode > 0; ++bit) {
        if ((mode & (1 << bit)) == 0) continue;
        Check(!set, "uber, already set");
        if (!set) index = bit;
        set = true;
    }
    return index;
}

// Works out both nozzle windows in common units, then converts them into the record. The windows
// are lowered for sub-sweep j, cut by a and b, and moved by t; a side left without nozzles is
// taken out of the type. The type finally chosen is returned, or kNoPrint when no print record was
// made.
int CUberEngine::MakePrintRecord(Records& out, int g, int planeBits, std::int32_t a, std::int32_t b, int j, int mode,
                                 int blackPass, int colorPass, bool reverse, int flag, std::int32_t t) {
    const UberPenGroup& grp = Group(g);
    const int c = std::max(grp.blackSpeedCount, grp.colorSpeedCount);
    // The list of a reverse call is turned round by BuildPrintSequence, so what is pushed before
    // the print record here ends up behind it. That gives the same order as the forward path,
    // which pushes it last.
    if (c > 1 && reverse) MakeAdvanceModIndexRecord(out);

    const bool black = (planeBits & 1) != 0;
    // Bit 0 of planeBits is black and bits 1 to 5 are the colour planes.
    const bool colour = (planeBits & 0x3E) != 0;
    int type = black && colour ? kPrintKColor1 : black ? kPrintK : kPrintColor1;

    // Offsets are 16-bit on the way in: a lead-in's b is negative.
    a = static_cast<std::int16_t>(a);
    b = static_cast<std::int16_t>(b);
    const std::int32_t sub = j * grp.subSweepAdvance;
    // Each further sub-sweep uses nozzles one subSweepAdvance lower. A window starting at 100 with
    // a span of 200 and an advance of 10 becomes 80 to 279 for j = 2.
    std::int32_t kFirst = grp.blackFirst - sub;
    std::int32_t kLast = kFirst + grp.blackSpan - 1;
    std::int32_t cFirst = grp.colorFirst - sub;
    std::int32_t cLast = cFirst + grp.colorSpan - 1;
    std::int32_t kOverlap = grp.blackOverlapSum;
    std::int32_t cOverlap = grp.colorOverlapSum;
    // The two offsets describe one cut, so they are either both zero or both set.
    Check((a == 0) == (b == 0), kTooMany);
    // A negative b is a lead-in: the lower end rises by -b and the upper end falls by a. With a =
    // 150 and b = -20, the window 100 to 299 becomes 120 to 149. The overlap is cleared for such a
    // cut.
    if (b < 0) {
        kFirst -= b;
        cFirst -= b;
        kLast -= a;
        cLast -= a;
        kOverlap = cOverlap = 0;
    } else if (b > 0) {
        kLast -= b;
        cLast -= b;
        kFirst += a;
        cFirst += a;
    }
    kFirst += t;
    kLast += t;
    cFirst += t;
    cLast += t;
    // The net shift of the window's upper end for b >= 0, passed on in the record beside the
    // window itself.
    const std::int32_t m = t - b;

    // A side is dropped when its window is empty or lies wholly below the first nozzle of its pen.
    // A combined record then shrinks to the other side, and a single one to kNoPrint.
    if (kFirst > kLast || kLast < blackFirstNozzle) {
        if (type == kPrintKColor1) type = kPrintColor1;
        else if (type == kPrintK) type = kNoPrint;
    }
    if (cFirst > cLast || cLast < colorFirstNozzle) {
        if (type == kPrintKColor1) type = kPrintK;
        else if (type == kPrintColor1) type = kNoPrint;
    }
    // A record that would make no element is left out: the list must end on
    // one that does.
    if (type == kNoPrint) {
        // The index record is still due when nothing prints; a reverse call has already pushed it
        // above. With c > 1 a call thus adds one index record whether it prints or not, and the
        // speed entries stay in step with the sweeps.
        if (c > 1 && !reverse) MakeAdvanceModIndexRecord(out);
        return type;
    }

    ElementRecord r;
    r.type = type;
    r.status = ElementYield;
    r.extras[2] = 8;
    r.extras[3] = 8;
    if (type == kPrintK) {
        r.extras[5] = static_cast<std::int32_t>(grp.blackAddressMode);
        r.extras[4] = grp.blackSpeeds[0];
    } else if (type == kPrintColor1) {
        r.extras[5] = static_cast<std::int32_t>(grp.colorAddressMode);
        r.extras[4] = grp.colorSpeeds[0];
    } else {
        // Both sides share one sweep, so their address modes must agree unless one of them is 3.
        // Taking the smaller value lets 3 give way to the other mode, and the lower first speed
        // suits both sides.
        Check(grp.blackAddressMode == grp.colorAddressMode || grp.blackAddressMode == 3 || grp.colorAddressMode == 3,
              "uber, failed new");
        r.extras[5] = static_cast<std::int32_t>(std::min(grp.blackAddressMode, grp.colorAddressMode));
        r.extras[4] = std::min(grp.blackSpeeds[0], grp.colorSpeeds[0]);
    }
    if (type != kPrintColor1) r.extras[0] = kBlackSelector[static_cast<std::size_t>(g)];
    if (type != kPrintK) r.extras[1] = g == 1 ? 1 : 4;

    const bool kWindow = type != kPrintColor1;
    const bool cWindow = type != kPrintK;
    Check((!kWindow || kFirst <= kLast) && (!cWindow || cFirst <= cLast), "uber, whoa last nozzle smaller than the first?");
    // Moves plane 1 to bit 0, since the record's colour mask has no bit for black.
    const int colourMask = (planeBits >> 1) & 0x1F;
    // Appends the count and then the differences from the first speed, so speeds 30, 40, 50 are
    // stored as 3, 0, 10, 20. A single speed adds nothing, as extra 4 already carries it.
    auto speedTable = [&](ElementParams& p, int count, const std::array<std::uint8_t, 4>& speeds) {
        if (count <= 1) return;
        Push(p, count);
        for (int i = 0; i < count && i < 4; ++i) Push(p, speeds[static_cast<std::size_t>(i)] - speeds[0]);
    };
    ElementParams& p = r.params;
    if (type == kPrintK) {
        SetParams(p, {mode, NozzleRows(kFirst), NozzleRows(kLast), grp.blackEffRes, Rows(kOverlap), Rows(m), blackPass,
                      0, grp.blackSlowSpeed, flag});
        speedTable(p, grp.blackSpeedCount, grp.blackSpeeds);
    } else if (type == kPrintColor1) {
        // Colour values are converted for slot 1: the last argument of ToSlotRows is false for
        // nozzle positions and true for lengths such as the overlap and the shift.
        // ShiftedMaskReads parses these records by word position, so the order of the words must
        // not change alone.
        SetParams(p, {mode, colourMask, ToSlotRows(1, cFirst, false), ToSlotRows(1, cLast, false), grp.colorEffRes,
                      ToSlotRows(1, cOverlap, true), ToSlotRows(1, m, true), colorPass, 0, grp.colorSlowSpeed, flag,
                      GetAddressModeIndex(g, planeBits)});
        speedTable(p, grp.colorSpeedCount, grp.colorSpeeds);
    } else {
        SetParams(p, {mode, colourMask, NozzleRows(kFirst), NozzleRows(kLast), grp.blackEffRes, Rows(kOverlap), Rows(m),
                      blackPass, 0, ToSlotRows(1, cFirst, false), ToSlotRows(1, cLast, false), grp.colorEffRes,
                      ToSlotRows(1, cOverlap, true), ToSlotRows(1, m, true), colorPass, 0,
                      std::min(grp.blackSlowSpeed, grp.colorSlowSpeed), flag, GetAddressModeIndex(g, planeBits)});
        // The combined table takes the lower of the two speeds in each entry, as a difference from
        // base. A zero entry falls back to that side's first speed, and a side that has none is
        // ignored. Black 30, 40 with colour 35, 0 has base 30 and gives the entries 0 and 5, the
        // second from min(40, 35) - 30.
        if (c > 1) {
            const std::int32_t base = std::min(grp.blackSpeeds[0], grp.colorSpeeds[0]);
            Push(p, c);
            for (int i = 0; i < c && i < 4; ++i) {
                auto entry = [&](const std::array<std::uint8_t, 4>& speeds) -> std::int32_t {
                    const std::int32_t v = speeds[static_cast<std::size_t>(i)];
                    return v != 0 ? v : speeds[0];
                };
                const std::int32_t kv = entry(grp.blackSpeeds);
                const std::int32_t cv = entry(grp.colorSpeeds);
                std::int32_t v = kv == 0 ? cv : cv == 0 ? kv : std::min(kv, cv);
                if (!Check(v != 0, "uber, both black or color speed list entries are zero?")) v = base;
                Push(p, v - base);
            }
        }
    }
    Append(out, r);
    if (c > 1 && !reverse) MakeAdvanceModIndexRecord(out);
    return type;
}

// Expands one pass into its sub-sweeps, with an advance between neighbours and up to six print
// records in each, one per usable plane set. The masks and shingler passes are settled in
// sub-sweep order first, so a reverse call gives sub-sweep j the same values as a forward one. The
// advance that leads to the pass itself is left to the caller.
void CUberEngine::MakePassRecords(Records& out, int g, int i, int mode, std::int32_t a, std::int32_t b, int planeFlags,
                                  bool reverse, int flag, std::int32_t t) {
    const UberPenGroup& grp = Group(g);
    // The fixed arrays below have eight places, so the count is held to that range.
    const int subSweeps = std::clamp<int>(grp.subSweeps, 1, 8);
    int r = 1;
    if (grp.subSweeps >= 2 && grp.colorPasses != 0) {
        const bool even = grp.blackPassesPerSub != 0 && grp.colorPassesPerSub % grp.blackPassesPerSub == 0;
        Check(even, "\nuber, only 2p NUA is supported");
        // r tells how many sub-sweeps go by for one that prints black. With 8 colour and 2 black
        // passes it is 4; in pen set 1 with 2 colour passes per black one in a sub-sweep, it is
        // then halved to 2.
        r = grp.blackPasses != 0 ? grp.colorPasses / grp.blackPasses : 0;
        // The first pen set's pass sequences already keep black to every
        // (colour / black passes per sub-sweep)-th pass: within a pass black
        // skips only the sub-sweeps its own plane is not split into, or a
        // black split like colour would print one of its sub-sweep masks.
        if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1 && even) {
            r /= grp.colorPassesPerSub / grp.blackPassesPerSub;
        }
        // r is a modulus below, so a zero, from fewer colour than black passes, is reported and
        // replaced by 1.
        if (!Check(r != 0, kBad)) r = 1;
    }
    const int f = OverloadPhase();
    std::array<std::array<int, 6>, 8> masks{};
    std::array<bool, 8> printsBlack{};
    std::array<bool, 8> printsColour{};
    for (int j = 0; j < subSweeps; ++j) {
        for (std::size_t k = 0; k < 6; ++k) {
            int mask = planeSetUsable[k];
            // Black stays in the mask when the caller allows it with flag 2 and the sub-sweep is
            // its turn: with phase f = 1 and r = 2 it prints at j = 1, 3, 5. Callers pass 6 for a
            // pass with black and 4 for one without.
            if ((planeFlags & 2) == 0 || (f + j) % r != 0) mask &= ~1;
            if (!TwoPlane(g)) mask &= 1;
            masks[static_cast<std::size_t>(j)][k] = mask;
            printsBlack[static_cast<std::size_t>(j)] = printsBlack[static_cast<std::size_t>(j)] || (mask & 1) != 0;
            // A mask of 2 or more has at least one colour bit.
            printsColour[static_cast<std::size_t>(j)] = printsColour[static_cast<std::size_t>(j)] || mask >= 2;
        }
    }
    // Shingler passes: pen set 2 moves on only every d sub-sweeps, where d
    // sub-sweeps share the data rows of one nozzle row.
    int dK = 1;
    int dC = 1;
    if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 2) {
        // Black takes its divisor from plane 0, while the colour planes share the largest one
        // found among those installed.
        if (Plane(0).installed != 0) dK = std::max<int>(1, Plane(0).dataRowsPerNozzleRow);
        for (int p = 1; p < uber::kPlanes; ++p) {
            if (Plane(p).installed != 0) dC = std::max<int>(dC, Plane(p).dataRowsPerNozzleRow);
        }
    }
    std::array<int, 8> kPass{};
    std::array<int, 8> cPass{};
    int kn = 0;
    int cn = 0;
    for (int j = 0; j < subSweeps; ++j) {
        const auto js = static_cast<std::size_t>(j);
        if (printsBlack[js]) {
            // Passes count from 1 at the first sub-sweep that prints the side, and go up where j
            // is a multiple of the divisor. With dK = 2 and black in four sub-sweeps this gives 1,
            // 1, 2, 2. A sub-sweep that does not print the side keeps 0.
            if (j % dK == 0 || kn == 0) ++kn;
            kPass[js] = kn;
        }
        if (printsColour[js]) {
            if (j % dC == 0 || cn == 0) ++cn;
            cPass[js] = cn;
            // With overloaded colour that has more passes than black, pass i of the cycle uses at
            // least shingler pass i + 1, so successive passes do not all begin again at 1.
            if (grp.colorOverloaded != 0 && grp.blackPassesPerSub < grp.colorPassesPerSub) {
                cPass[js] = std::max(cPass[js], i + 1);
            }
        }
    }
    for (int n = 0; n < subSweeps; ++n) {
        // A reverse call walks down from the last sub-sweep, because its records are turned round
        // afterwards and must then read 0, 1, 2.
        const int j = reverse ? subSweeps - 1 - n : n;
        const auto js = static_cast<std::size_t>(j);
        if (n > 0) MakeAdvanceRecord(out, grp.subSweepAdvance, flag);
        for (std::size_t k = 0; k < 6; ++k) {
            if (masks[js][k] == 0) continue;
            MakePrintRecord(out, g, masks[js][k], a, b, j, mode, kPass[js], cPass[js], reverse, flag, t);
        }
    }
}

// ---------------------------------------------------------------- sequences

void CUberEngine::BuildPassSequence(Records& out, int g, int mode, bool skipFirstAdvance) {
    const UberPenGroup& grp = Group(g);
    const int r = PassRatio(g);
    const int f = OverloadPhase();
    for (int i = 0; i < r; ++i) {
        if (i > 0 || !skipFirstAdvance) {
            // The sub-sweeps have already moved the paper by part of the uniform advance, so only
            // the rest is left. With an advance of 300 and three sub-sweeps 20 apart the record
            // holds 260, and 260 + 20 + 20 makes 300 from pass to pass.
            MakeAdvanceRecord(out, grp.uniformAdvance - (grp.subSweeps - 1) * grp.subSweepAdvance, 0);
        }
        MakePassRecords(out, g, i, mode, 0, 0, (f + i) % r == 0 ? 6 : 4, false, 0, 0);
    }
}

void CUberEngine::BuildStartSequence(Records& out, int g) {
    MakeAdvanceUntilRecord(out, g, true);
    BuildPassSequence(out, g, 0, true);
}

// The second pen set reaches its first pass by a smart-pass advance, and further passes follow one
// subSweepAdvance apart. planeBits has the same meaning as the plane flags of MakePassRecords: 4
// keeps black out of all passes, while 6 lets it print in one pass of each r.
void CUberEngine::BuildSecondSetSequence(Records& out, int g, int planeBits) {
    if (!Check(planeBits == 2 || planeBits == 4 || planeBits == 6, "uber, so i only use BLACK and COLOR here")) return;
    const int r = PassRatio(g);
    const int f = OverloadPhase();
    MakeSmartPassAdvanceRecord(out, g);
    for (int i = 0; i < r; ++i) {
        if (i > 0) MakeAdvanceRecord(out, Group(g).subSweepAdvance, 0);
        MakePassRecords(out, g, i, 2, 0, 0, (f + i) % r == 0 ? (planeBits & 6) : (planeBits & 4), false, 0, 0);
    }
}

// The passes of a print sequence: r colour passes per black one, and n
// passes to cover a sweep's rows (one more on a side whose passes overlap).
bool CUberEngine::SequencePasses(int g, int& r, int& n) {
    const UberPenGroup& grp = Group(g);
    // A side without slots counts as zero passes, so it neither raises n nor takes part in the
    // ratio. One black and two colour passes with a colour overlap give r = 2 and n = max(1, 3) =
    // 3. On failure r and n are left alone, and the callers make no records.
    const int pk = blackSlotCount != 0 ? grp.blackPassesPerSub : 0;
    const int pc = colorSlotCount != 0 ? grp.colorPassesPerSub : 0;
    if (!Check(pk != 0 || pc != 0, kBad)) return false;
    r = pk > 0 && pc > 0 ? std::max(1, pc / pk) : 1;
    n = std::max(pk + (grp.blackOverlapSum != 0 ? 1 : 0), pc + (grp.colorOverlapSum != 0 ? 1 : 0));
    return true;
}

void CUberEngine::BuildLeadInSequence(Records& out, int g, int mode, int flag) {
    const UberPenGroup& grp = Group(g);
    int r = 1;
    int n = 0;
    if (!SequencePasses(g, r, n)) return;
    // The last of the n passes is a full one and belongs to the sequence around it, so a mode with
    // n = 1 has no lead-in passes.
    --n;
    const int f = OverloadPhase();
    const std::int32_t span = grp.subAdvanceSpan;
    for (int k = 0; k < n; ++k) {
        MakeAdvanceRecord(out, span - (grp.subSweeps - 1) * grp.subSweepAdvance, flag);
        // The cut grows with each pass. For a span of 100 and a uniform advance of 120, the passes
        // get the offsets 100, -20 and then 200, -40, so the window narrows from both ends. The
        // negative b selects the lead-in branch of MakePrintRecord.
        const std::int32_t b = static_cast<std::int16_t>((k + 1) * (span - grp.uniformAdvance));
        MakePassRecords(out, g, k, mode, (k + 1) * span, b, (f + k) % r == 0 ? 6 : 4, false, flag, 0);
    }
}

// Builds the passes from the last one back to the first and then copies them in reverse order.
// This way the offsets can start at zero for the full window that ends the sequence and grow
// towards its beginning. With leadIn, q further full-window passes are added at the end, each
// shifted by t.
void CUberEngine::BuildPrintSequence(Records& out, int g, int flag, bool leadIn) {
    const UberPenGroup& grp = Group(g);
    int r = 1;
    int n = 0;
    if (!SequencePasses(g, r, n)) return;
    const std::int32_t span = grp.subAdvanceSpan;
    const std::int32_t A = grp.uniformAdvance;
    int q = 0;
    if (leadIn) {
        // The difference is the divisor of the next line. ComputeTransitionParams stores groupTail
        // as k times this same difference, so q comes back as k.
        if (!Check(A != span, kBad)) return;
        q = grp.groupTail / (A - span);
    }
    // The added passes must fill whole cycles of r, or the turn at which black prints would move.
    if (!Check(q % r == 0, kBad)) return;
    const int total = n + q * r;
    const int cycles = n / r + n % r + q / r;
    const int f = OverloadPhase();
    const std::int32_t step = span - (grp.subSweeps - 1) * grp.subSweepAdvance;
    Records temp;
    temp.reserve(kMaxRecords);
    // The first step below adds span and A - span, which brings both offsets to zero for the first
    // pass that uses them.
    std::int32_t a = -span;
    std::int32_t b = span - A;
    std::int32_t t = 0;
    int p = 0;
    for (int cycle = 0; cycle < cycles && !recordsOverflow_; ++cycle) {
        for (int i = r - 1; i >= 0 && p < total; --i) {
            std::int32_t oa = 0;
            std::int32_t ob = 0;
            // Take A = 120, span = 100, r = 1, n = 2 and q = 2. Passes 0 and 1 have no cut and t =
            // 0 and -20; passes 2 and 3 both have t = -40, with the offsets 0, 0 and 100, 20. Pass
            // 3 is printed first, after the reversal.
            if (p < q) {
                if (p > 0) t += span - A;
            } else {
                a += span;
                b += A - span;
                oa = a;
                ob = b;
                if (p == q && q != 0) t += span - A;
            }
            MakePassRecords(temp, g, i, 0, oa, ob, (f + i) % r == 0 ? 6 : 4, true, flag, t);
            ++p;
            // No advance follows the last pass built, so after the reversal the advances stand
            // between passes and none is put before the first.
            if (p < total) MakeAdvanceRecord(temp, step, flag);
        }
    }
    // Copying through Append applies the record limit again, now counting what the caller already
    // had in out.
    for (auto it = temp.rbegin(); it != temp.rend(); ++it) {
        if (!Append(out, *it)) break;
    }
}

// Used when the sweeps of both groups are merged: one cycle of the new group replaces the lead-in
// and print sequence, with its first advance shortened to line the windows up. d is how far the
// new window's top lies above the old one, and s how much further the old sub-sweeps moved. With
// tops at 300 and 310 and no sub-sweep travel, the advance is shortened by 10.
void CUberEngine::BuildGroupSwitchSequence(Records& out, int from, int to) {
    const UberPenGroup& src = Group(from);
    const UberPenGroup& dst = Group(to);
    const int r = PassRatio(to);
    Check(r == 1, "uber,ok i don't know what i am doing");
    const bool black = src.blackPasses != 0;
    const bool colour = src.colorPasses != 0;
    const std::int32_t srcBlack = black ? src.blackFirst + src.blackSpan : 0;
    const std::int32_t dstBlack = black ? dst.blackFirst + dst.blackSpan : 0;
    const std::int32_t srcColour = colour ? src.colorFirst + src.colorSpan : 0;
    const std::int32_t dstColour = colour ? dst.colorFirst + dst.colorSpan : 0;
    const std::int32_t d = std::max({0, dstBlack - srcBlack, dstColour - srcColour});
    const std::int32_t srcSub = (src.subSweeps - 1) * src.subSweepAdvance;
    const std::int32_t dstSub = (dst.subSweeps - 1) * dst.subSweepAdvance;
    const std::int32_t s = std::max(0, srcSub - dstSub);
    auto single = [](const UberPenGroup& grp) {
        return grp.blackPassesPerSub <= 1 && grp.colorPassesPerSub <= 1 && grp.blackOverlapSum == 0 &&
               grp.colorOverlapSum == 0;
    };
    // A higher window can be made up by one shorter advance only if neither group needs several
    // passes or an overlap to cover its rows.
    Check(d == 0 || (single(src) && single(dst)), "uber, oh thats bad, how'd i get here?");
    Check(s == 0 || dstSub == 0, "uber, oh thats bad, how'd i get here?");
    // The windows already line up, so nothing is added and the transition ends up with the empty
    // element.
    if (s + d == 0) return;
    const int f = OverloadPhase();
    for (int i = 0; i < r; ++i) {
        MakeAdvanceRecord(out, i == 0 ? dst.uniformAdvance - s - d : dst.uniformAdvance, 0);
        MakePassRecords(out, to, i, 0, 0, 0, (f + i) % r == 0 ? 6 : 4, false, 0, 0);
    }
}

// The print and advance records of this sequence carry flag 1, and the modifier record must come
// last, behind the passes it belongs to.
void CUberEngine::BuildTailSequence(Records& out, int g) {
    BuildPrintSequence(out, g, 1, false);
    BuildLeadInSequence(out, g, 0, 1);
    MakeIncModifierRecord(out, g);
}

// ---------------------------------------------------------------- dispatch

bool CUberEngine::KnowsTransition(int id) const {
    // For kind 2 the known ids are 7, 9 to 12 and 19 to 22; otherwise they are 1 to 48, 57 and 58.
    // An id accepted here need not have records: the dispatch may leave its list empty.
    if (stateMachineKind == 2) return id >= 7 && id <= 22 && id != 8 && (id < 13 || id > 18);
    return id >= 1 && id <= 58 && (id < 49 || id > 56);
}

// Read as the print elements read them: the black pens print through the
// shingle selector in extra 0, the colour pens through the one in extra 1.
std::vector<CUberEngine::ShiftedMaskRead> CUberEngine::ShiftedMaskReads(int g, int s) {
    // Finds the nozzle windows that are read with a mask value by generating the records of the
    // known transitions and parsing them back. The lists are made afresh and the cached one is
    // left alone, so a sequence being read through GetNextTransitionElement keeps its place. A
    // list that overflowed is skipped as incomplete.
    std::vector<ShiftedMaskRead> reads;
    const bool black = s == 0;
    for (int id = 1; id < uber::kNoTransition; ++id) {
        if (!KnowsTransition(id)) continue;
        bool overflow = false;
        const Records records = MakeTransitionElements(id, overflow);
        if (overflow) continue;
        for (const ElementRecord& r : records) {
            int k = 0;
            // k is the word where the side's window begins, counted with the length in word 0. A
            // black record has only the mode before it, hence 2; the colour mask makes that 3; and
            // in a combined record the seven black words push the colour window to 10. These
            // numbers follow the layouts in MakePrintRecord and must change with them.
            if (black && (r.type == kPrintK || r.type == kPrintKColor1)) k = r.type == kPrintK ? 2 : 3;
            if (!black && (r.type == kPrintColor1 || r.type == kPrintKColor1)) k = r.type == kPrintColor1 ? 3 : 10;
            if (k == 0) continue;
            const std::int32_t selector = r.extras[black ? 0 : 1];
            std::uint32_t slots = 0;
            // The selector in the record must map to group g and include slot s, as one selector
            // may serve other groups or slots.
            if (MapShingleSelector(selector, slots) != g || (slots >> s & 1u) == 0) continue;
            const PenGroupSpec pens = ReadPenGroup(r.params, k, selector);
            if (pens.maskValue != 0) reads.push_back({pens.firstNozzle, pens.lastNozzle, pens.maskValue});
        }
    }
    // Transitions share their sequences: each window once.
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    return reads;
}

// Builds the whole list for one transition. The result holds at least one record, and its last one
// has the status Finished while those before it keep ElementYield. The conditions under which a
// case makes records mirror those of GetStateSequenceElement, so a change in one switch usually
// needs the same change in the other.
CUberEngine::Records CUberEngine::MakeTransitionElements(int id, bool& overflow) {
    Records out;
    out.reserve(kMaxRecords);
    recordsOverflow_ = false;
    const auto on = [this](int g) { return Group(g).installed != 0; };
    const UberPenGroup& g1 = Group(1);
    if (!KnowsTransition(id)) {
        Check(false, kUnknown);
    } else if (stateMachineKind == 2) {
        if (id == 7 && on(0)) BuildPassSequence(out, 0, 0, false);
        if (id == 9 && on(1)) BuildPassSequence(out, 1, 0, false);
        if (id == 20 && on(0)) MakeAdvanceUntilRecord(out, 0, false);
        if (id == 22 && on(1)) MakeAdvanceUntilRecord(out, 1, false);
    } else {
        switch (id) {
        case 1:
        case 4:
        case 3:
        case 6: {
            const int g = id == 1 || id == 4 ? 0 : 1;
            // groupFlagB is cleared by ComputeTransitionParams when the group's window fits below
            // the top-of-form limit and no special start is needed. singleSweepStart then chooses
            // between one positioned cycle and a full sequence with its lead-in.
            if (!on(g) || Group(g).groupFlagB == 0) break;
            if (Group(g).singleSweepStart != 0) {
                BuildStartSequence(out, g);
            } else {
                BuildPrintSequence(out, g, 0, true);
            }
            break;
        }
        case 7:
            if (on(0)) BuildPassSequence(out, 0, 0, false);
            break;
        case 9:
            if (on(1)) BuildPassSequence(out, 1, 0, false);
            break;
        case 8:
            if (on(2)) BuildSecondSetSequence(out, 2, 2);
            break;
        case 29:
            if (on(3)) BuildSecondSetSequence(out, 3, 4);
            break;
        case 30:
            if (on(3)) BuildSecondSetSequence(out, 3, 6);
            break;
        case 13:
        case 31:
        case 33:
        case 17:
        case 45:
        case 47: {
            const int from = id == 13 || id == 31 || id == 33 ? 0 : 1;
            const int to = id == 13 || id == 17 ? 2 : 3;
            // The target group keeps one window per source group, entry 2 for group 0 and entry 1
            // for group 1. MakeSmartPassCondition reads the same entry and gives constant 0 when
            // it is zero, so records and condition agree.
            const std::uint16_t window = Group(to).s[from == 0 ? 2 : 1];
            if (on(from) && on(to) && window != 0) {
                // Before the second pen set takes over, the first one prints a whole cycle and
                // then the narrowing passes, all in mode 1.
                BuildPassSequence(out, from, 1, false);
                BuildLeadInSequence(out, from, 1, 0);
            }
            break;
        }
        case 14:
        case 32:
        case 34:
        case 18:
        case 46:
        case 48: {
            // Here from is the first-set group that prints again after the second set, starting
            // with a print sequence that has no added passes.
            const int from = id == 14 || id == 32 || id == 34 ? 0 : 1;
            const int to = id == 14 || id == 18 ? 2 : 3;
            if (on(from) && on(to)) BuildPrintSequence(out, from, 0, false);
            break;
        }
        case 15:
        case 16: {
            // Between the black and the colour state: a lead-in of the one
            // and the other's print sequence, or a switch of merged sweeps.
            const int from = id == 15 ? 0 : 1;
            const int to = 1 - from;
            if (!on(0) || !on(1)) break;
            if (Group(from).mergedSweeps == 0) {
                BuildLeadInSequence(out, from, 0, 0);
                BuildPrintSequence(out, to, 0, false);
            } else {
                BuildGroupSwitchSequence(out, from, to);
            }
            break;
        }
        case 20:
            if (on(0)) MakeAdvanceUntilRecord(out, 0, false);
            break;
        case 22:
            if (on(1)) MakeAdvanceUntilRecord(out, 1, false);
            break;
        case 57:
        case 58:
            if (on(1) && g1.groupFlagA != 0) BuildTailSequence(out, 1);
            break;
        default: break;  // ids without records
        }
    }
    if (out.empty()) {
        ElementRecord empty;
        empty.type = kEmptyElement;
        empty.status = Finished;
        out.push_back(empty);
    } else {
        // Whatever its type, the last record ends the list; readers go by this status and not by a
        // count.
        out.back().status = Finished;
    }
    overflow = recordsOverflow_;
    return out;
}

// Hands out the list of one transition record by record. The list is built when the id differs
// from the cached one, so a caller has to read a transition to its end before asking for another,
// or it loses its place.
int CUberEngine::GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& extras, int id) {
    if (id != cachedTransition) {
        cachedList_ = MakeTransitionElements(id, cachedOverflow_);
        cachedTransition = id;
        cachedCount = static_cast<std::int32_t>(cachedList_.size());
        cachedCursor = 0;
    }
    // A list that was cut off is refused from the first call on, before a part of it could be
    // printed.
    if (cachedOverflow_) return kReadFault;
    // Reached when a caller goes on with the same id after the record marked Finished: the cursor
    // is then no longer 0, so the check reports it, and an empty finished element is returned.
    if (cachedList_.empty()) {
        Check(cachedCursor == 0, "Deleted transition sequence too early");
        status = Finished;
        return kEmptyElement;
    }
    const ElementRecord& r = cachedList_[static_cast<std::size_t>(cachedCursor)];
    params = r.params;
    status = r.status;
    extras = r.extras;
    // Taken before the list is cleared below, because r refers to a record inside it.
    const int type = r.type;
    if (++cachedCursor >= cachedCount) {
        cachedList_.clear();
        cachedCount = 0;
    }
    return type;
}

// Value 0 is used where a transition must not be taken, and value 1 for known ids that have no
// window to test.
int CUberEngine::MakeConstantCondition(ElementParams& p, int value) {
    SetParams(p, {value});
    return kConstant;
}

namespace {

// The option bits are set at the end of ComputeTransitionParams, 2 for watching black and 4 for
// watching colour.
int BlackBit(const UberPenGroup& g) { return (g.conditionOptions & 2) != 0 ? 1 : 0; }
int ColourBit(const UberPenGroup& g) { return (g.conditionOptions & 4) != 0 ? 1 : 0; }

}  // namespace

// The window conditions: the group's watched planes, then a window of two
// nozzle positions, and for the advance-distance kind the mode word 1.
int CUberEngine::WindowCondition(ElementParams& p, int type, const UberPenGroup& watcher, std::int32_t first,
                                 std::int32_t last) {
    SetParams(p, {BlackBit(watcher), ColourBit(watcher), NozzleRows(first), NozzleRows(last)});
    if (type == kAdvanceDistance) Push(p, 1);
    return type;
}

// The window comes from group a, the state being left, and the watched planes from group b, the
// state being entered. For a state that stays as it is both are the same group.
int CUberEngine::MakeAdvanceDistanceCondition(ElementParams& p, int a, int b) {
    return WindowCondition(p, kAdvanceDistance, Group(b), Group(a).d[0], Group(a).d[1]);
}

int CUberEngine::MakeDistanceAbsCondition(ElementParams& p, int g) {
    return WindowCondition(p, kDistanceAbs, Group(g), Group(g).d[2], Group(g).d[1]);
}

int CUberEngine::MakeDistanceAbsWindowCondition(ElementParams& p, int g) {
    return WindowCondition(p, kDistanceAbs, Group(g), Group(g).d[5], Group(g).d[6]);
}

int CUberEngine::MakeAdvanceDistanceWindowCondition(ElementParams& p, int g) {
    return WindowCondition(p, kAdvanceDistance, Group(g), Group(g).d[5], Group(g).d[6]);
}

int CUberEngine::MakeSecondAdvanceDistanceCondition(ElementParams& p, int g) {
    return WindowCondition(p, kAdvanceDistance, Group(g), Group(g).d[3], Group(g).d[4]);
}

// The repeat distance is stored negated. The upper row is one below d[4], unlike the other use of
// that window in MakeSecondAdvanceDistanceCondition.
int CUberEngine::MakeCountModCondition(ElementParams& p, int g) {
    const UberPenGroup& grp = Group(g);
    SetParams(p, {-Rows(grp.stepSpan), NozzleRows(grp.d[3]), NozzleRows(grp.d[4] - 1)});
    return kCountMod;
}

// Builds the condition for entering second-set group to. From group 0 it reads entries 2, 6 and 9
// of the target's limits, from group 1 entries 1, 5 and 8, and in both cases adds the source's own
// step and offset. Within the second set it uses entry 0 or 3 with 4 and 7, and the source words
// stay zero.
int CUberEngine::MakeSmartPassCondition(ElementParams& p, int from, int to, int side) {
    const UberPenGroup& target = Group(to);
    std::int32_t value = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t joined = 0;
    std::int32_t carried = 0;
    std::int32_t step = 0;
    std::int32_t offset = 0;
    if (from == 0 || from == 1) {
        const UberPenGroup& src = Group(from);
        value = target.s[from == 1 ? 1 : 2];
        first = target.s[from == 1 ? 5 : 6];
        second = target.s[from == 1 ? 8 : 9];
        joined = 1;
        carried = src.groupParam;
        // Entries 7 and 9 of the source belong to target group 2, entries 8 and 10 to group 3;
        // ComputeTransitionParams shifts them in these pairs.
        step = to == 2 ? src.d[9] : src.d[10];
        offset = to == 2 ? src.d[7] : src.d[8];
    } else {
        value = from == to ? target.s[0] : target.s[3];
        first = target.s[4];
        second = target.s[7];
    }
    // A zero window means this way into the group is closed, so the condition becomes constant 0
    // instead of a window of no rows.
    if (value == 0) return MakeConstantCondition(p, 0);
    SetParams(p, {Rows(value), Rows(target.smartPassMargin), Rows(step), side, joined, carried,
                  offset != 0 ? NozzleRows(offset) : 0, Rows(second), Rows(first)});
    return kSmartPass;
}

// Gives the condition under which a transition is taken, as the counterpart of its records.
// Nothing is cached, and a transition that needs a group not installed gets constant 0.
int CUberEngine::GetStateSequenceElement(ElementParams& p, int id) {
    const auto on = [this](int g) { return Group(g).installed != 0; };
    if (!KnowsTransition(id)) {
        Check(false, kUnknown);
        return kNoCondition;
    }
    if (stateMachineKind == 2) {
        switch (id) {
        case 7: return on(0) ? MakeAdvanceDistanceCondition(p, 0, 0) : MakeConstantCondition(p, 0);
        case 9: return on(1) ? MakeAdvanceDistanceCondition(p, 1, 1) : MakeConstantCondition(p, 0);
        case 20: return on(0) ? MakeDistanceAbsCondition(p, 0) : MakeConstantCondition(p, 0);
        case 22: return on(1) ? MakeDistanceAbsCondition(p, 1) : MakeConstantCondition(p, 0);
        default: return MakeConstantCondition(p, 1);
        }
    }
    const auto never = [&] { return MakeConstantCondition(p, 0); };
    switch (id) {
    case 1:
    case 4:
    case 3:
    case 6: {
        const int g = id == 1 || id == 4 ? 0 : 1;
        if (!on(g) || Group(g).groupFlagB == 0) return never();
        // The kind of condition has to match the records: a single-sweep start uses an absolute
        // window for its advance-until record, and the full print sequence an advance-distance
        // one.
        return Group(g).singleSweepStart != 0 ? MakeDistanceAbsWindowCondition(p, g)
                                              : MakeAdvanceDistanceWindowCondition(p, g);
    }
    case 2:
    case 5:
    case 8:
    case 23: return on(2) ? MakeSmartPassCondition(p, 2, 2, 0) : never();
    case 7: return on(0) ? MakeAdvanceDistanceCondition(p, 0, 0) : never();
    case 9: return on(1) ? MakeAdvanceDistanceCondition(p, 1, 1) : never();
    case 15: return on(0) && on(1) ? MakeAdvanceDistanceCondition(p, 0, 1) : never();
    case 16: return on(0) && on(1) ? MakeAdvanceDistanceCondition(p, 1, 0) : never();
    case 20: return on(0) ? MakeDistanceAbsCondition(p, 0) : never();
    case 22: return on(1) ? MakeDistanceAbsCondition(p, 1) : never();
    case 14: return on(0) && on(2) ? MakeSecondAdvanceDistanceCondition(p, 0) : never();
    case 32:
    case 34: return on(0) && on(3) ? MakeSecondAdvanceDistanceCondition(p, 0) : never();
    case 18: return on(1) && on(2) ? MakeSecondAdvanceDistanceCondition(p, 1) : never();
    case 46:
    case 48: return on(1) && on(3) ? MakeSecondAdvanceDistanceCondition(p, 1) : never();
    case 13: return on(0) && on(2) ? MakeSmartPassCondition(p, 0, 2, 0) : never();
    case 17: return on(1) && on(2) ? MakeSmartPassCondition(p, 1, 2, 0) : never();
    case 40:
    case 44: return on(2) && on(3) ? MakeSmartPassCondition(p, 3, 2, 0) : never();
    case 25:
    case 27:
    case 29:
    case 35:
    case 41: return on(3) ? MakeSmartPassCondition(p, 3, 3, 1) : never();
    case 26:
    case 28:
    case 30:
    case 37:
    case 42: return on(3) ? MakeSmartPassCondition(p, 3, 3, 2) : never();
    case 31: return on(3) && on(0) ? MakeSmartPassCondition(p, 0, 3, 1) : never();
    case 33: return on(3) && on(0) ? MakeSmartPassCondition(p, 0, 3, 2) : never();
    case 45: return on(3) && on(1) ? MakeSmartPassCondition(p, 1, 3, 1) : never();
    case 47: return on(3) && on(1) ? MakeSmartPassCondition(p, 1, 3, 2) : never();
    case 39: return on(3) && on(2) ? MakeSmartPassCondition(p, 2, 3, 1) : never();
    case 43: return on(3) && on(2) ? MakeSmartPassCondition(p, 2, 3, 2) : never();
    case 57:
    case 58: return on(1) && Group(1).groupFlagA != 0 ? MakeCountModCondition(p, 1) : never();
    default: return MakeConstantCondition(p, 1);  // 10, 11, 12, 19, 21, 24, 36, 38
    }
}

// ---------------------------------------------------------------- engine steps

void CUberEngine::TestSweepMerge() {
    UberPenGroup& g0 = Group(0);
    UberPenGroup& g1 = Group(1);
    if (g0.installed == 0 || g1.installed == 0 || blackOnly != 0) return;
    if (g0.blackPassesPerSub == 1 && g0.blackOverlapSum == 0 && g1.blackPassesPerSub == 1 &&
        g1.blackOverlapSum == 0 && g1.colorPassesPerSub == 1 && g1.colorOverlapSum == 0) {
        g0.mergedSweeps = g1.mergedSweeps = 1;
        return;
    }
    UberSelector& k0 = Selector(0, 0);
    const UberSelector& k1 = Selector(1, 0);
    if (g0.blackPassesPerSub != g1.blackPassesPerSub || g0.blackEffRes != g1.blackEffRes ||
        k0.taperRamp != k1.taperRamp || k0.fullTaper != k1.fullTaper || k0.overloadPercent != k1.overloadPercent) {
        return;
    }
    // The overlap prints no new rows, so it does not count towards the height a window gains.
    const std::int32_t w0 = g0.blackSpan - g0.blackOverlapSum;
    const std::int32_t w1 = g1.blackSpan - g1.blackOverlapSum;
    if (!Check(w0 > 0 && w1 > 0, kZero)) return;
    const std::int32_t k = g0.blackPasses;
    const std::int32_t t0 = CeilDiv(k * 24000, w0);
    const std::int32_t t1 = CeilDiv(k * 24000, w1);
    const std::int32_t m0 = std::max(g0.blackPasses, g0.colorPasses);
    const std::int32_t m1 = std::max(g1.blackPasses, g1.colorPasses);
    const std::int32_t e = (m0 - 1) * g0.subSweeps + (m1 - 1) * g1.subSweeps;
    // Merging is refused when the smaller window costs more than the lead-in passes it saves. With
    // 2 black passes and windows of 600 and 500, t0 = 80 and t1 = 96. For 2 and 4 passes and one
    // sub-sweep each, e = 1 + 3 = 4, and 96 > 84 keeps the groups apart; a window of 580 gives 83
    // and merges them.
    if (t1 > t0 + e) return;
    // The shingling fields are copied together with the window below; black would otherwise be
    // masked for nozzles other than those it prints with after the merge.
    k0.firstNozzle = k1.firstNozzle;
    k0.lastNozzleSpan = k1.lastNozzleSpan;
    k0.overlap = k1.overlap;
    k0.shiftedRange = k1.shiftedRange;
    k0.sineAmplitude = k1.sineAmplitude;
    k0.randomSeed = k1.randomSeed;
    k0.randomStride = k1.randomStride;
    g0.blackSpan = g1.blackSpan;
    g0.uniformAdvance = g1.uniformAdvance;
    g0.blackOverlapSum = g1.blackOverlapSum;
    g0.blackFirst = g1.blackFirst;
    g0.margin = g1.margin;
    g0.mergedSweeps = g1.mergedSweeps = 1;
    // The taken-over window starts at another nozzle, so the sub-sweep advance is held to the room
    // below it. It is only ever lowered here, and not below zero.
    const std::int32_t lowered = g1.blackFirst - g1.margin - 1;
    if (lowered < g0.subSweepAdvance) g0.subSweepAdvance = static_cast<std::uint16_t>(std::max(lowered, 0));
}

// Compares printing black with the black-only group against printing it with the colour group, and
// drops group 0 if it is no faster. ComputeTransitionParams goes by the installed flags, so this
// choice has to be made before the windows are computed.
void CUberEngine::TestBlackState() {
    UberPenGroup& g0 = Group(0);
    const UberPenGroup& g1 = Group(1);
    if (blackOnly != 0 || g0.installed == 0 || g1.installed == 0) return;
    // Time to print a black inch and the carriage speed of each black side;
    // a side that is not printed both ways takes twice as long.
    struct Side {
        std::int32_t time;
        std::int32_t speed;
    };
    auto side = [this](const UberPenGroup& g, Side& out) {
        const std::int32_t w = g.blackSpan - g.blackOverlapSum;
        std::int32_t speed = g.blackSpeeds[0];
        if (!Check(w > 0 && speed > 0, kZero)) return false;
        out.time = CeilDiv(g.blackPasses * 24000, w);
        if (g.blackAddressMode != 3) {
            out.time *= 2;
            // The speed of a side printed one way is averaged with 41 and rounded down, so 30
            // counts as 35, while its time doubles.
            speed = (speed + 41) / 2;
        }
        out.speed = speed;
        return true;
    };
    Side k{};
    Side c{};
    if (!side(g0, k) || !side(g1, c)) return;
    // The quotients are scaled by 100 to keep some precision. For times of 100 and 120 at speeds
    // 30 and 40 black gives 333 and colour 300, so black moves to the colour group; a tie moves it
    // too.
    if (c.time * 100 / c.speed > k.time * 100 / k.speed) return;
    g0.blackMovedToColor = 1;
    g0.installed = 0;
    Selector(0, 0).active = 0;
    g0.blackSpan = 0;
    g0.colorSpan = 0;
}

// Finds how much of the pen of a second-set group lies free above the first set's windows, after
// room is taken for the passes of the change. The highest of the listed starts decides, since it
// leaves the least room. d[3] is written by ComputeTransitionParams, which therefore has to run
// first.
std::int32_t CUberEngine::ComputeSweepTop(int g) {
    const UberPenGroup& grp = Group(g);
    if (grp.installed == 0) return 0;
    const UberPenGroup& g0 = Group(0);
    const UberPenGroup& g1 = Group(1);
    const std::int32_t p = std::max({g1.blackPassesPerSub, g1.colorPassesPerSub, g0.blackPassesPerSub});
    const std::int32_t a = std::max(g0.subAdvanceSpan, g1.subAdvanceSpan);
    const std::int32_t h = g == 2 ? blackPenHeight : colorPenHeight;
    const std::int32_t o = g == 2 ? blackFirstNozzle : colorFirstNozzle;
    std::int32_t t = INT32_MAX;
    for (std::int32_t x : {std::int32_t{g0.blackFirst}, std::int32_t{g1.blackFirst}, std::int32_t{g1.colorFirst},
                           std::int32_t{g0.d[3]}, std::int32_t{g1.d[3]}}) {
        t = std::min(t, h + o - 1 - x);
    }
    const std::int32_t r = t + grp.smartPassMargin;
    // With a top nozzle at 1000, a highest start of 400, a margin of 20 and two passes of 150, r
    // is 620 and the result 320. If the passes need all the room, the check fails and one finest
    // nozzle is returned as the smallest usable height.
    if (!Check(r > p * a, "\nuber, can't do SP->SS transition!!!")) return unitsPerFinestNozzle;
    return r - p * a;
}

// Takes from the smart-pass window s[0] of group g the distance group f covers while g makes its
// passes, scaled by the ratio of their speeds. Zero means that a group is missing, a check failed
// or the window itself is tiny.
std::int32_t CUberEngine::ComputeReachLimit(int g, int f) {
    const UberPenGroup& gg = Group(g);
    const UberPenGroup& gf = Group(f);
    if (gg.installed == 0 || gf.installed == 0) return 0;
    const std::int32_t sg = gg.blackSpeeds[0];
    if (!Check(sg != 0 && gf.subSweeps != 0, kZero)) return 0;
    std::int32_t m = std::max(gg.blackPasses, gg.colorPasses);
    std::int32_t v = gf.uniformAdvance / gf.subSweeps;
    if (!TwoPlane(g) && TwoPlane(f)) v = (gf.blackPasses != 0 ? gf.colorPasses / gf.blackPasses : 0) * v;
    // A black-only group with an address mode other than 3 counts as half as fast: f covers half
    // the distance, and g needs twice the passes.
    if (!TwoPlane(f) && gf.blackAddressMode != 3) v /= 2;
    if (!TwoPlane(g) && gg.blackAddressMode != 3) m *= 2;
    const std::int32_t b = gg.s[0];
    const std::int32_t x = b - v * m * gf.blackSpeeds[0] / sg;
    // At least 15 percent of the window is kept. For b = 1000, v = 100 and equal speeds, 4 passes
    // give 600, while 9 passes would give 100 and are raised to 150.
    return std::max(x, b * 15 / 100);
}

std::int32_t CUberEngine::ComputeCatchUpLimit(int g, int f) {
    const UberPenGroup& gg = Group(g);
    const UberPenGroup& gf = Group(f);
    if (gg.installed == 0 || gf.installed == 0) return 0;
    const std::int32_t sg = gg.blackSpeeds[0];
    const std::int32_t sf = gf.blackSpeeds[0];
    if (!Check(sg != 0 && gf.subSweeps != 0, kZero)) return 0;
    const std::int32_t b = gg.s[0];
    std::int32_t mg = std::max(gg.blackPasses, gg.colorPasses);
    std::int32_t mf = std::max(gf.blackPasses, gf.colorPasses);
    std::int32_t v = gf.uniformAdvance / gf.subSweeps;
    if (!TwoPlane(f) && gf.blackAddressMode != 3) {
        mf *= 2;
        v /= 2;
    }
    if (!TwoPlane(g) && gg.blackAddressMode != 3) mg *= 2;
    // With b = 1000, v = 100, both speeds 30 and 2 passes each, the term is -810 * 100 / 360 =
    // -225, so x is 775 and the result 225. The product is divided last, so that the small speed
    // factors are not rounded away.
    std::int32_t x = static_cast<std::int16_t>(((1 - 2 * mf) * sg - 12 * mg * sf) * v / (12 * sg) + b);
    if (x < 1) x = 0;
    const std::int32_t l = b * 5 / 100;
    // The result is held to 95 percent of the window: if x falls to 5 percent of b or less, as
    // with 10 passes in group g above, where x becomes 0, the answer is 950.
    return x <= l ? b - l : b - x;
}

// Fills the limits that MakeSmartPassCondition and MakeSmartPassAdvanceRecord read. Group 2 is
// measured against group 0 when that is installed and otherwise against group 1, while group 3 is
// measured against group 1. Values are clamped to 16 bits, so a negative limit is stored as 0.
void CUberEngine::SetSecondSetLimits() {
    UberPenGroup& g2 = Group(2);
    UberPenGroup& g3 = Group(3);
    auto u16 = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, 0xFFFF)); };
    g2.windowCap = u16(ComputeSweepTop(2));
    g3.windowCap = u16(ComputeSweepTop(3));
    if (g2.installed != 0) {
        if (Group(0).installed != 0) {
            g2.s[4] = u16(ComputeReachLimit(2, 0));
            g2.s[9] = u16(ComputeCatchUpLimit(2, 0));
            // Entry 6 serves the change from group 0, which gets the full cap, and entry 5 the one
            // from group 1, which is also bound by the reach limit.
            g2.s[6] = g2.windowCap;
            g2.s[5] = std::min(g2.s[4], g2.windowCap);
        } else {
            g2.s[4] = u16(ComputeReachLimit(2, 1));
            g2.s[8] = u16(ComputeCatchUpLimit(2, 1));
            g2.s[5] = g2.windowCap;
        }
        // Without any reach the group cannot be entered, so it is removed, and its transitions
        // then get constant 0 and no records.
        if (g2.s[4] == 0) g2.installed = 0;
    }
    if (g3.installed != 0) {
        g3.s[4] = u16(ComputeReachLimit(3, 1));
        if (g3.s[4] == 0) g3.installed = 0;
        g3.s[8] = u16(ComputeCatchUpLimit(3, 1));
        g3.s[5] = g3.windowCap;
        g3.s[6] = std::min(g3.s[4], g3.windowCap);
    }
}

// Derives the windows and offsets of the first pen set that the records and conditions read.
// Entries 0 to 2 of d serve steady printing, 3 and 4 re-entry, 5 and 6 the start of a page, and 7
// to 10 the smart-pass offsets and steps. It needs the final spans, advances and installed flags,
// so it has to follow the merge and black-state tests.
void CUberEngine::ComputeTransitionParams() {
    const bool both = Group(0).installed != 0 && Group(1).installed != 0;
    // The alignment reserve is taken off here and added to topOffset again after the loop.
    const std::int32_t limit = topOfForm - worstVertAlign;
    auto u16 = [](std::int32_t v) { return static_cast<std::uint16_t>(v); };
    // Group 1 comes first because the single-sweep decision of group 0 depends on the one made for
    // group 1.
    for (int g : {1, 0}) {
        UberPenGroup& grp = Group(g);
        if (grp.installed == 0) continue;
        auto& d = grp.d;
        const std::int32_t S = grp.subSweeps;
        const std::int32_t B = grp.subSweepAdvance;
        const std::int32_t A = grp.uniformAdvance;
        const std::int32_t sub = (S - 1) * B;
        const int bp = grp.blackPassesPerSub;
        const int cp = grp.colorPassesPerSub;
        // 1-2: the advance of a whole cycle and the top of the pen's window.
        std::int32_t a = A;
        if (bp != 0 && cp != 0) {
            Check(cp % bp == 0, "\nuber, bad black vs color passes");
            // Black prints in one of cp / bp sweeps, so a full cycle is that many advances: 4
            // colour and 2 black passes with an advance of 100 give 200.
            a = cp / bp * A;
        }
        // The top is exclusive and refers to the last sub-sweep: a start of 100, a span of 200 and
        // a sub-sweep travel of 20 give 280, with 279 as the last nozzle.
        const std::int32_t blackTop = grp.blackFirst - sub + grp.blackSpan;
        const std::int32_t colourTop = grp.colorFirst - sub + grp.colorSpan;
        const std::int32_t top = grp.blackPasses != 0 || grp.colorPasses == 0 ? blackTop : colourTop;
        if (grp.blackPasses != 0 && grp.colorPasses != 0) {
            Check(blackTop == colourTop, "\nuber, last black and color nozzle are supposed to be equal");
        }
        // 3-5: the windows of the conditions.
        const std::int32_t reach = both ? std::max({a, PassSpan(1) + SweepReach(0), PassSpan(0) + SweepReach(1)})
                                        : std::max(a, PassSpan(g));
        d[1] = u16(top + reach);
        d[2] = u16(top);
        d[7] = d[8] = u16(top - 1);
        const bool perPass = TwoPlane(g) && S == 1 && grp.blackPasses != 0;
        d[9] = d[10] = u16(perPass ? grp.colorPasses * A / grp.blackPasses : A);
        // The lowest first nozzle of the sides that print; a side without passes must not pull it
        // down.
        std::int32_t d0 = 0;
        if (grp.blackPasses != 0 && grp.colorPasses == 0) {
            d0 = grp.blackFirst;
        } else if (grp.colorPasses != 0 && grp.blackPasses == 0) {
            d0 = grp.colorFirst;
        } else if (Check(grp.blackPasses != 0, kWowBad)) {
            d0 = std::min(grp.blackFirst, grp.colorFirst);
        }
        d0 -= sub;
        d[0] = u16(d0);
        const std::int32_t R = both ? std::max(SweepReach(0), SweepReach(1)) : SweepReach(g);
        // The re-entry window is the steady one, d0 to top - 1, raised by the sweep reach. The
        // start window begins as a copy of it and may be replaced below.
        d[3] = d[5] = u16(d0 + R);
        d[4] = d[6] = u16(R + top - 1);
        // 6-8: how the group starts printing below the top of form.
        const std::int32_t q = std::max<std::int32_t>(1, Rows(unitsPerDataRow));
        const bool firsts = grp.blackFirst != 0 && grp.colorFirst != 0;
        std::int32_t t = d[3] + (firsts ? std::abs(grp.blackFirst - grp.colorFirst) : 0);
        // The whole window lies below the limit, so neither a special start nor a tail is needed,
        // and clearing both flags turns their transitions off.
        if (top + q - 1 <= limit) {
            grp.groupFlagA = 0;
            grp.groupFlagB = 0;
        } else if (t <= limit) {
            // A single positioned cycle is enough if the edge, lowered by one uniform advance, is
            // still within the limit. Both groups have to start in the same way, so group 0 either
            // follows group 1 or withdraws its choice.
            const std::int32_t e = top + sub - A;
            if (g == 1) {
                grp.singleSweepStart = e <= limit ? 1 : 0;
            } else if (Group(1).singleSweepStart != 0 && e <= limit) {
                grp.singleSweepStart = 1;
            } else {
                Group(1).singleSweepStart = 0;
            }
            if (grp.singleSweepStart != 0) {
                d[5] = u16(e);
                d[6] = u16(top + sub - 1);
            }
            grp.groupFlagA = 0;
        } else {
            // The start lies too high on the pen. Each added pass lowers it by step, the gap
            // between the uniform advance and the sub-advance span, so k passes are sought that
            // bring it below the limit.
            const std::int32_t step = A - grp.subAdvanceSpan;
            const std::int32_t own = SweepReach(g);
            std::int32_t first = 0;
            if (grp.blackSpan != 0 && grp.colorSpan != 0) {
                first = std::max(grp.blackFirst, grp.colorFirst);
            } else if (grp.blackSpan != 0) {
                first = grp.blackFirst;
            } else if (grp.colorSpan != 0) {
                first = grp.colorFirst;
            } else {
                Check(false, kWowBad);
                first = std::min(grp.blackFirst, grp.colorFirst);
            }
            Check(colorFirstNozzle + own <= limit, "uber, doh, max should be greater than min");
            if (Check(step > 0, kZero)) {
                // With first = 101, colorFirstNozzle = 1, own = 50 and step = 20, k is 5 and w is
                // 50 - 100 + 101 = 51. If that is above the limit, one more pass is added, but w
                // is not allowed below colorFirstNozzle + own, again 51.
                std::int32_t k = (first - colorFirstNozzle) / step;
                std::int32_t w = own - k * step + first;
                Check(colorFirstNozzle <= w, "uber, doh, must have not understood this right");
                if (w > limit) {
                    ++k;
                    w -= step;
                }
                const std::int32_t u = k * grp.subAdvanceSpan + d[4];
                w = std::max(w, colorFirstNozzle + own);
                // Both sides have to hold the rows of the start window, so the smaller store
                // decides, or the only one that is not zero.
                std::int32_t store = std::min(blackStoreRows, colorStoreRows);
                if (blackStoreRows == 0 || colorStoreRows == 0) store = std::max(blackStoreRows, colorStoreRows);
                // If the rows between the two ends fit into the store, the added passes replace
                // the tail. Otherwise groupFlagA is not cleared here, and t stays above the limit
                // for the step computed below.
                if (u - w <= store) {
                    grp.groupFlagA = 0;
                    grp.groupTail = u16(k * step);
                    d[5] = u16(w);
                    d[6] = u16(u);
                    t = w;
                }
            }
        }
        // 9: the count-mod window of the tail, and how far up the pen the
        // first raster lies.
        std::int32_t span = std::min(grp.blackSpan, grp.colorSpan);
        if (span == 0) span = std::max(grp.blackSpan, grp.colorSpan);
        Check(span != 0, kWowBad);
        const std::int32_t window = span - SweepReach(g) - PassSpan(g);
        grp.stepWindow = u16(window);
        // A tail is wanted exactly when the start still lies above the limit; any other
        // combination means the branches above and the flag disagree.
        Check((t - limit > 0) == (grp.groupFlagA != 0),
              "uber, humm contradiction, this probably means the TOF load is too far up the pen");
        grp.stepSpan = 0;
        // The excess is rounded up to whole windows: 130 over the limit with a window of 50 gives
        // a step of 150.
        if (grp.groupFlagA != 0 && Check(window > 0, kZero)) grp.stepSpan = u16(window * CeilDiv(t - limit, window));
        // The old value takes part in the maximum, so the second group can raise the offset found
        // for the first but not lower it.
        topOffset = u16(std::max({std::int32_t{topOffset}, SweepReach(g) + colorFirstNozzle - 1, t - grp.stepSpan - 1}));
        Check(topOffset <= limit, "uber, doh, first raster to high up the pen to complete");
        // 10: smart-pass offsets move down to a data row below the margin.
        const std::int32_t unit = unitsPerDataRow;
        if (unit > 0) {
            const std::int32_t pass = PassSpan(g);
            // Moves a whole number of data rows from the length to the offset, which keeps their
            // sum. With offset 90, length 200, margin 20, pass 40, nozzle 1 and a unit of 50, the
            // 131 needed are rounded up to 150, giving 240 and 50. If nothing is needed both stay.
            auto shift = [&](std::uint16_t& offset, std::uint16_t& length, std::int32_t nozzle) {
                const std::int32_t c = CeilDiv(length - offset - grp.smartPassMargin + pass + nozzle, unit) * unit;
                if (c > 0) {
                    offset = u16(offset + c);
                    length = u16(length - c);
                }
            };
            shift(d[7], d[9], blackFirstNozzle);
            shift(d[8], d[10], std::max(blackFirstNozzle, colorFirstNozzle));
        }
    }
    topOffset = u16(topOffset + worstVertAlign);
    UberPenGroup& g0 = Group(0);
    UberPenGroup& g1 = Group(1);
    if (both) {
        // Both states share one set of windows, so a change between them does not alter the test.
        // Upper ends take the maximum and lower ends the minimum, except d[2] and d[1], which are
        // also rounded to nozzle pitches. The other entries stay with their group.
        const auto d1 = u16(CeilToNozzlePitch(std::max(g0.d[1], g1.d[1])));
        const auto d2 = u16(FloorToFinestPitch(std::min(g0.d[2], g1.d[2])));
        const auto d3 = std::min(g0.d[3], g1.d[3]);
        const auto d4 = std::max(g0.d[4], g1.d[4]);
        const auto d5 = std::min(g0.d[5], g1.d[5]);
        const auto d6 = std::max(g0.d[6], g1.d[6]);
        for (UberPenGroup* grp : {&g0, &g1}) {
            grp->d[1] = d1;
            grp->d[2] = d2;
            grp->d[3] = d3;
            grp->d[4] = d4;
            grp->d[5] = d5;
            grp->d[6] = d6;
        }
        Check(g0.singleSweepStart == g1.singleSweepStart, kWowBad);
    } else {
        for (UberPenGroup* grp : {&g0, &g1}) {
            if (grp->installed == 0) continue;
            grp->d[1] = u16(CeilToNozzlePitch(grp->d[1]));
            grp->d[2] = u16(FloorToFinestPitch(grp->d[2]));
        }
    }
    // With a black state present, group 0 watches black and group 1 colour. Without it, as after
    // TestBlackState has moved black, group 1 has to watch both.
    if (g0.installed != 0) {
        g0.conditionOptions = 2;
        g1.conditionOptions = 4;
    } else {
        g0.conditionOptions = 0;
        g1.conditionOptions = 6;
    }
}
