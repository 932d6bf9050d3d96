/*
 * Turns the numbered records of a transition sequence into element and condition objects, checking
 * their parameter words before the values reach 32-bit arithmetic. BuildElement first lets the
 * module's profile answer, then sends the shared type numbers to direct construction, BuildAdvance
 * or BuildPrint. BuildCondition does the same job for conditions, gathering range failures in one
 * flag. Rows become page locations through RowPgLocs and PgLocs. Elements with value lists share
 * one CModIndex, whose modulus is set by the first non-empty list and must match in later ones.
 */
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/advance.h"
#include "zemvi_encap/swath_mgr/swathcut/advbop.h"
#include "zemvi_encap/swath_mgr/swathcut/advmod.h"
#include "zemvi_encap/swath_mgr/swathcut/advmodix.h"
#include "zemvi_encap/swath_mgr/swathcut/advsmart.h"
#include "zemvi_encap/swath_mgr/swathcut/advsmmod.h"
#include "zemvi_encap/swath_mgr/swathcut/advuntil.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/clrmodif.h"
#include "zemvi_encap/swath_mgr/swathcut/cndaccum.h"
#include "zemvi_encap/swath_mgr/swathcut/cndadvds.h"
#include "zemvi_encap/swath_mgr/swathcut/cndcntmd.h"
#include "zemvi_encap/swath_mgr/swathcut/cndconst.h"
#include "zemvi_encap/swath_mgr/swathcut/cnddabs.h"
#include "zemvi_encap/swath_mgr/swathcut/cnddatap.h"
#include "zemvi_encap/swath_mgr/swathcut/cnddist.h"
#include "zemvi_encap/swath_mgr/swathcut/cndpgend.h"
#include "zemvi_encap/swath_mgr/swathcut/cndposwn.h"
#include "zemvi_encap/swath_mgr/swathcut/cndsmart.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/incmodif.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/printkc.h"
#include "zemvi_encap/swath_mgr/swathcut/rowrange.h"
#include "zemvi_encap/swath_mgr/swathcut/setmodix.h"
#include "zemvi_encap/swath_mgr/swathcut/setstval.h"
#include "zemvi_encap/swath_mgr/swathcut/setswpr.h"
#include "zemvi_encap/swath_mgr/swathcut/setswval.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

namespace {

// Element record types of the six-plane module.
enum ElementType : int {
    // These numbers are compared with the record's type, so they must not be renumbered. Type 7
    // has no name here but is still built: BuildPrint counts it as two colour groups.
    AdvanceUntil = 0, Advance = 1, AdvanceMod = 2, AdvanceSmartPass = 3, AdvanceSmartPassMod = 4, PrintK = 5,
    PrintColor1 = 6, PrintColor3 = 8, PrintKColor1 = 9, PrintKColor2 = 10, PrintKColor3 = 11, SetModIndex = 12,
    AdvanceModIndex = 13, AdvancePos = 14, AdvanceBop = 15, SetSweepValue = 16, SetSweepPair = 17, RowRangeOp = 18,
    SetStoreValue = 19, IncModifier = 20, ClearModifier = 21,
};

// Borrows everything for the length of one BuildElement call; the references point at the caller's
// arguments, so a Context must not be kept.
struct Context {
    const ElementParams& p;
    const ElementTrailer& e;
    const CPrintModeConfig* config;
    const EngineProfile* profile;
    CModIndex* modIndex;
};

// The flag, not the pointer, tells refusal apart: true with a null element is an accepted record
// that has no element to run.
ElementBuild Refused() { return ElementBuild{false, nullptr}; }

// Transition values go into 32-bit page-location arithmetic: a nozzle times
// the nozzle pitch, rows times page locations per row, margins added to page
// locations.  Values past these bounds could not be held there, so the
// element that takes them is refused and the print mode with it.  Nozzles
// travel in 16 bits in the sweep record; no page comes near 2^24 page
// locations, and sums of a few such values stay inside 32 bits.
constexpr std::int64_t kMaxPgLocs = std::int64_t{1} << 24;
// Used by BuildCondition only, as a ceiling on the scale itself before any row count is multiplied
// by it.
constexpr std::int32_t kMaxRowPgLocs = 256;

// Takes 64 bits so that a product can be tested before it is narrowed.
bool IsPgLocs(std::int64_t v) { return v >= -kMaxPgLocs && v <= kMaxPgLocs; }

// Rows (or a count of rows) in page locations, when the product can be held.
std::optional<std::int32_t> PgLocs(std::int64_t rows, std::int32_t perRow) {
    // The 64-bit operand makes the multiplication 64-bit, so a large product is seen by the test
    // below instead of wrapping. 300 rows at 4 per row give 1200.
    const std::int64_t v = rows * perRow;
    if (!InNozzleRange(rows) || !IsPgLocs(v)) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Tests each word of the block alike, including flags and counts that are not nozzles, so callers
// add their own sign and zero checks.
template <std::size_t N>
bool AllNozzles(const std::array<std::int32_t, N>& words) {
    return std::all_of(words.begin(), words.end(), [](std::int32_t v) { return InNozzleRange(v); });
}
ElementBuild Made(std::unique_ptr<CTransitionElement> element) { return ElementBuild{true, std::move(element)}; }

// Parameter words count from 1 while the array counts from 0: by default words[0] is P(1) and
// words[6] is P(7), which matters when reading the index checks in the builders.
template <std::size_t N>
std::array<std::int32_t, N> Words(const ElementParams& p, int from = 1) {
    std::array<std::int32_t, N> words{};
    for (std::size_t i = 0; i < N; ++i) words[i] = p.P(from + static_cast<int>(i));
    return words;
}

// Rows to page locations: N / R, R the rows per inch (0 = the black plane's).
std::optional<std::int32_t> RowPgLocs(const CPrintModeConfig& config, std::int32_t rowsPerInch) {
    const std::int32_t native = config.GetNativeVerticalResolution();
    // With a native resolution of 2400, 600 rows per inch give 4 page locations per row; 700 is
    // refused because it does not divide evenly.
    const std::int32_t r = rowsPerInch != 0 ? rowsPerInch : config.GetPlaneNpi(0);
    ZASSERT(r > 0 && native % r == 0, 0, "doh!");
    // Repeats the asserted condition as a real exit, and tests r first so that the remainder is
    // not taken with a zero divisor.
    if (r <= 0 || native % r != 0) return std::nullopt;
    return native / r;
}

// The list at Pk: its count and values, which must lie inside the block;
// the pass counter takes its length.  Lists of one machine share a length.
std::optional<std::vector<std::int32_t>> List(const Context& c, int k) {
    const std::int32_t count = c.p.P(k);
    // The last value sits at word k + count, which must be below wordsUsed: a list at word 6 with
    // 3 values ends at word 9 and needs wordsUsed of at least 10.
    if (count < 0 || k + count >= c.p.wordsUsed) {
        ZASSERT(false, 0, "Walked off end of params");
        return std::nullopt;
    }
    std::vector<std::int32_t> values;
    for (int i = 1; i <= count; ++i) values.push_back(c.p.P(k + i));
    const std::uint32_t modulus = c.modIndex->GetModulus();
    // A modulus of 0 means no length is set yet. The mismatch test comes before Configure, so a
    // refused list leaves the counter as it was; an empty list skips the test.
    if (count > 0 && modulus != 0 && modulus != static_cast<std::uint32_t>(count)) return std::nullopt;
    c.modIndex->Configure(static_cast<std::uint32_t>(count));
    return values;
}

// With a mask, word k holds the colour mask and the group proper starts one word later; without
// one, the group starts at k and the caller may set the mask itself.
PenGroupSpec Group(const Context& c, int selector, bool withMask, int k) {
    PenGroupSpec g = ReadPenGroup(c.p, withMask ? k + 1 : k, selector);
    if (withMask) g.colourMask = c.p.P(k);
    return g;
}

// The last three arguments are word positions, not values. Position 0 for value4 means the type
// has no such word, and the field is then 0. Speed and direction come from the record's trailer.
PrintElementSetup PrintSetup(const Context& c, int cap, int modifierFlag, int value4) {
    PrintElementSetup s;
    s.mode = c.p.P(1);
    s.carriageSpeed = c.e[4];
    s.direction = c.e[5];
    s.returnSpeedCap = c.p.P(cap);
    s.modifierFlag = c.p.P(modifierFlag) != 0;
    s.value4 = value4 > 0 ? c.p.P(value4) : 0;
    return s;
}

// Print elements judge their own setup while being constructed, so they are built first and
// dropped here if they report themselves unusable.
template <typename T>
ElementBuild IfUsable(std::unique_ptr<T> element) {
    if (!element->Usable()) return Refused();
    return Made(std::move(element));
}

// Colour groups of the print types: count, where the first starts, and
// whether the black group comes first.
ElementBuild BuildPrint(const Context& c, int type) {
    if (c.config == nullptr) return Refused();
    // A black group takes 7 words and a masked colour group 8. PrintKColor1 differs: its mask is
    // at word 2, black at 3 to 9 and colour at 10 to 16. The other black-and-colour types have
    // black at 2 to 8 and colour from 9.
    const int groupsStart = type == PrintKColor1 ? 10 : type >= PrintKColor2 ? 9 : 2;
    // Relies on consecutive type numbers: 6, 7 and 8 give 1, 2 and 3 groups, and so do 9, 10 and
    // 11.
    const int colourGroups = type == PrintK ? 0 : type <= PrintColor3 ? type - PrintColor1 + 1 : type - PrintKColor1 + 1;
    const bool black = type == PrintK || type >= PrintKColor1;
    // Words after the groups: cap, modifier flag, [fourth sweep value], list.
    int k = type == PrintK ? 9 : type == PrintKColor1 ? 17 : groupsStart + 8 * colourGroups;
    const int cap = k;
    const int flag = k + 1;
    const int value4 = type == PrintK ? 0 : k + 2;
    // The list comes last in the block, so passing its bounds check also shows that the fixed
    // words before it lie inside.
    const auto list = List(c, type == PrintK ? k + 2 : k + 3);
    if (!list) return Refused();
    const PrintElementSetup setup = PrintSetup(c, cap, flag, value4);
    const PenGroupSpec blackGroup = Group(c, c.e[0], false, type == PrintKColor1 ? 3 : 2);
    std::vector<PenGroupSpec> colour;
    for (int g = 0; g < colourGroups; ++g) {
        if (type == PrintKColor1) {
            // The group is read without a mask because the mask stands apart from it, at word 2,
            // ahead of the black group.
            PenGroupSpec spec = Group(c, c.e[1], false, 10);
            spec.colourMask = c.p.P(2);
            colour.push_back(spec);
        } else {
            // Trailer word 0 is the black selector, and words 1 to 3 belong to the colour groups
            // in order.
            colour.push_back(Group(c, c.e[static_cast<std::size_t>(1 + g)], true, groupsStart + 8 * g));
        }
    }
    if (type == PrintK) return IfUsable(std::make_unique<CPrintKElement>(setup, blackGroup, c.modIndex, *list, c.config));
    if (!black) return IfUsable(std::make_unique<CPrintColorElement>(setup, colour, c.modIndex, *list, c.config));
    return IfUsable(std::make_unique<CPrintKColorElement>(setup, blackGroup, colour, c.modIndex, *list, c.config));
}

// The smart-pass advances work on black (K flag), the colour planes (colour
// flag) or, refused here, neither.
std::optional<int> SmartPassPlane(const Context& c) {
    // Colour is tested first, so it wins when both flags are set.
    if (c.p.P(2) != 0) return c.profile->planeAllColour;
    if (c.p.P(1) != 0) return 0;
    ZASSERT(false, 0, "invalid param");
    return std::nullopt;
}

ElementBuild BuildAdvance(const Context& c, int type) {
    switch (type) {
    case AdvanceUntil: {
        const auto p = Words<7>(c.p);
        // P(7) must be positive, and P(1) and P(4) may not both be zero.
        if (p[6] <= 0 || (p[0] == 0 && p[3] == 0) || !AllNozzles(p)) return Refused();
        return Made(std::make_unique<CAdvanceUntilElement>(p));
    }
    case Advance: {
        const auto row = RowPgLocs(*c.config, c.p.P(2));
        // P(2) is rows per inch and P(1) the rows to move. A bad resolution leaves row empty, and
        // the condition keeps it from being dereferenced.
        const auto distance = row ? PgLocs(c.p.P(1), *row) : std::nullopt;
        if (!distance) return Refused();
        return Made(std::make_unique<CAdvanceElement>(*distance, static_cast<std::uint16_t>(c.p.P(3) != 0),
                                                      c.modIndex));
    }
    case AdvanceMod: {
        const std::int32_t count = c.p.P(2);
        // The rows-per-inch word follows the list, so its place depends on the count: 4 values
        // fill words 3 to 6 and put it at word 7. This bound is one word stricter than the one in
        // List and must hold before that word is read.
        if (count < 0 || 3 + count >= c.p.wordsUsed) return Refused();
        const auto row = RowPgLocs(*c.config, c.p.P(3 + count));
        auto list = List(c, 2);
        const auto first = row ? PgLocs(c.p.P(1), *row) : std::nullopt;
        if (!first || !list) return Refused();
        // The list values are rows too, and are scaled in place with the same factor as the first
        // distance; a single value out of range refuses the whole element.
        for (auto& v : *list) {
            const auto pgLocs = PgLocs(v, *row);
            if (!pgLocs) return Refused();
            v = *pgLocs;
        }
        return Made(std::make_unique<CAdvanceModElement>(c.modIndex, *first, *list));
    }
    case AdvanceSmartPass: {
        const auto p = Words<7>(c.p);
        const auto plane = SmartPassPlane(c);
        // P(5) must be positive, while P(6) may be zero.
        if (!plane || p[4] <= 0 || p[5] < 0 || !AllNozzles(p)) return Refused();
        return Made(std::make_unique<CAdvanceSmartPassElement>(p, *plane));
    }
    case AdvanceSmartPassMod: {
        const auto plane = SmartPassPlane(c);
        // Word 6, a single value in the plain smart-pass advance, is here the count of a list that
        // follows it.
        auto list = List(c, 6);
        // Only words 3 to 5 are tested as nozzles, as the list's values are tested on their own
        // below.
        if (!plane || !list || c.p.P(5) <= 0 || !AllNozzles(Words<3>(c.p, 3)) ||
            !std::all_of(list->begin(), list->end(), InNozzleRange)) {
            return Refused();
        }
        return Made(std::make_unique<CAdvanceSmartPassModElement>(c.modIndex, *list, *plane, c.p.P(3), c.p.P(4),
                                                                  c.p.P(5)));
    }
    case AdvancePos:
    case AdvanceBop: {
        const auto p = Words<4>(c.p);
        // Both types take the same four words under the same limits, with P(4) positive; they
        // differ only in the class made.
        if (p[3] <= 0 || !AllNozzles(p)) return Refused();
        if (type == AdvancePos) return Made(std::make_unique<CAdvancePosElement>(p));
        return Made(std::make_unique<CAdvanceBopElement>(p));
    }
    default: return Refused();
    }
}

}  // namespace

ElementBuild BuildElement(int type, const ElementParams& params, const ElementTrailer& trailer,
                          const TransitionBuildParams& build) {
    // From here on the builders may use modIndex, config and profile without testing them again.
    if (build.abstraction == nullptr || build.modIndex == nullptr) return Refused();
    const CPrintModeConfig* config = build.abstraction->GetConfig();
    const DatFileSet* files = config != nullptr ? config->GetDatFileSet() : nullptr;
    const EngineProfile* profile = files != nullptr ? files->Profile() : nullptr;
    if (config == nullptr || profile == nullptr) return Refused();
    const Context c{params, trailer, config, profile, build.modIndex};
    // Accepted with a null element, so the caller must be ready for a successful build that has
    // nothing to run. This is settled before the module's own builder is asked.
    if (type == profile->machine.emptyElementType) return ElementBuild{true, nullptr};
    // The module's builder goes before the shared numbering and can therefore take over a number
    // used below. When it answers false, its result is ignored and the shared types are tried.
    if (ElementBuild own; profile->buildElement != nullptr && profile->buildElement(type, params, trailer, build, own)) {
        return own;
    }
    if (type == profile->machine.unrecognisedElementType) {
        // A defined type with no element: its record still carries a status.
        ZASSERT(false, 0, "Unknown Transition Sequence Element Type");
        return ElementBuild{true, nullptr};
    }
    // Numbers above the unrecognised type are refused outright, unlike that type itself, which was
    // accepted just above.
    if (type > profile->machine.unrecognisedElementType) {
        ZASSERT(false, 0, "Unknown Transition Sequence Element Type");
        return Refused();
    }
    switch (type) {
    case AdvanceUntil:
    case Advance:
    case AdvanceMod:
    case AdvanceSmartPass:
    case AdvanceSmartPassMod:
    case AdvancePos:
    case AdvanceBop: return BuildAdvance(c, type);
    case SetModIndex: return Made(std::make_unique<CSetModIndexElement>(c.modIndex, params.P(1)));
    case AdvanceModIndex: return Made(std::make_unique<CAdvanceModIndexElement>(c.modIndex, params.P(1)));
    case SetSweepValue: return Made(std::make_unique<CSetSweepValueElement>(params.P(1)));
    case SetSweepPair: return Made(std::make_unique<CSetSweepPairElement>(params.P(1), params.P(2)));
    case RowRangeOp: {
        const auto p = Words<8>(params);
        // P(7) may not be zero, but a negative value passes if it is within the nozzle range.
        if (p[6] == 0 || !AllNozzles(p)) return Refused();
        return Made(std::make_unique<CRowRangeElement>(p, config));
    }
    case SetStoreValue: return Made(std::make_unique<CSetStoreValueElement>(params.P(1)));
    case IncModifier: {
        // The 0 asks for the black plane's resolution, so the step is counted in black rows.
        const auto row = RowPgLocs(*config, 0);
        const auto step = row ? PgLocs(params.P(1), *row) : std::nullopt;
        if (!step) return Refused();
        return Made(std::make_unique<CIncModifierElement>(c.modIndex, *step));
    }
    case ClearModifier: return Made(std::make_unique<CClearModifierElement>(c.modIndex));
    default:
        // A range test rather than single cases, so that the unnamed type 7 reaches BuildPrint as
        // well.
        if (type >= PrintK && type <= PrintKColor3) return BuildPrint(c, type);
        ZASSERT(false, 0, "Unknown Transition Sequence Element Type");
        return Refused();
    }
}

// Unlike BuildElement, a null answer here has one meaning: the condition was refused.
std::unique_ptr<CStateSequenceElement> BuildCondition(int type, const ElementParams& p,
                                                      const ConditionBinding& binding,
                                                      CPrintModeAbstraction& abstraction, CModIndex* modIndex) {
    const CPrintModeConfig* config = abstraction.GetConfig();
    const DatFileSet* files = config != nullptr ? config->GetDatFileSet() : nullptr;
    const EngineProfile* profile = files != nullptr ? files->Profile() : nullptr;
    if (config == nullptr || profile == nullptr || modIndex == nullptr) return nullptr;
    auto window = [&](int first) {
        NozzleWindowCondition w;
        // Only the exact value 1 selects a plane; another non-zero value counts as not selected.
        const bool black = p.P(1) == 1;
        const bool colour = p.P(2) == 1;
        if (profile->machine.windowsWatchAllPlanes) {
            // Both flags together watch all planes here. On machines without this setting, the
            // branch below lets black win and the colour flag has no effect.
            w.plane = black && colour ? profile->planeAll : black ? 0 : profile->planeAllColour;
            ZASSERT(black || colour, 0, "Must have a K or ColorPlanes specified");
        } else {
            w.plane = black ? 0 : profile->planeAllColour;
        }
        // A window is three words in a row: first nozzle, last nozzle and mode. With first = 3
        // these are words 3, 4 and 5.
        w.first = p.P(first);
        w.last = p.P(first + 1);
        w.mode = p.P(first + 2);
        ZASSERT(w.first != 0 || w.last != 0, 0, "Must have A K Nozzle Range!");
        ZASSERT(w.last >= w.first, 0, "Bogus!");
        return w;
    };
    const auto row = RowPgLocs(*config, 0);
    // Nozzles times page locations per row must stay far inside 32 bits.
    if (!row || *row > kMaxRowPgLocs) return nullptr;
    // Every value a condition takes must fit the arithmetic it goes into.
    bool fits = true;
    auto pgLocs = [&](std::int64_t rows) {
        const auto v = PgLocs(rows, *row);
        fits = fits && v.has_value();
        return v.value_or(0);
    };
    auto nozzle = [&](std::int32_t v) {
        fits = fits && InNozzleRange(v);
        return v;
    };
    // For words already in page locations: they are tested against the bound but not scaled.
    auto pgLoc = [&](std::int32_t v) {
        fits = fits && IsPgLocs(v);
        return v;
    };
    auto nozzleWindow = [&](int first) {
        const NozzleWindowCondition w = window(first);
        nozzle(w.first);
        nozzle(w.last);
        return w;
    };
    std::unique_ptr<CStateSequenceElement> made;
    switch (type) {
    case 0: {
        SmartPassParams s;
        s.longest = pgLocs(p.P(1));
        s.gap = pgLocs(p.P(2));
        s.lead = pgLocs(p.P(3));
        s.allowBlackBefore = p.P(5) != 0;
        s.allowColourBefore = p.P(6) != 0;
        s.limitNozzle = nozzle(p.P(7));
        // Widened to 64 bits before adding 1, so the largest 32-bit value cannot overflow. With
        // P(8) = 9 and 4 page locations per row, the result is 40.
        s.shortest = pgLocs(std::int64_t{p.P(8)} + 1);
        s.rules = profile->machine.smartPass;
        // Word 9 is read only where the machine's rules use a clearance; elsewhere its content
        // must not cause a refusal.
        if (s.rules.clearance != SmartPassRules::Clearance::None) s.clearance = pgLocs(p.P(9));
        switch (p.P(4)) {
        case 0: s.watchedPlane = 0, s.otherBlankId = 2; break;
        case 1: s.watchedPlane = profile->planeAllColour, s.otherBlankId = 1; break;
        // Watches the same planes as value 1, but with a different blank id and the both flag set.
        case 2: s.watchedPlane = profile->planeAllColour, s.otherBlankId = 8, s.both = true; break;
        default: ZASSERT(false, 0, "invalid pen to check for smart pass in sight"); return nullptr;
        }
        made = std::make_unique<CSmartPassCondition>(binding, s);
        break;
    }
    case 1: {
        const int below = profile->machine.distanceFirstNozzleBelow;
        // A limit of 0 means the machine sets none; otherwise the window's first nozzle must lie
        // below it.
        ZASSERT(below == 0 || p.P(3) < below, 0, "Is this a valid range?");
        // The arguments may be evaluated in either order, which does no harm because each helper
        // can only turn fits from true to false.
        made = std::make_unique<CDistanceCondition>(binding, nozzleWindow(3), nozzle(p.P(6)),
                                                    profile->machine.distanceWindowTakesOwedPasses);
        break;
    }
    case 2: {
        // Its window's height in page locations is worked out as it is made.
        const NozzleWindowCondition w = nozzleWindow(3);
        // Leaves before construction, where the other cases build first and rely on the check at
        // the end.
        if (!fits) return nullptr;
        made = std::make_unique<CDistanceAbsCondition>(binding, w, *row, profile->machine.absoluteWindowFromTop);
        break;
    }
    case 3: made = std::make_unique<CConstantCondition>(binding, p.P(1)); break;
    case 4:
        ZASSERT(p.P(1) > 0 && p.P(1) <= 600, 0, "Bogus Num Rows!");
        // P(1) is a count of rows, expected from 1 to 600; at 4 page locations per row, 600
        // becomes 2400.
        made = std::make_unique<CAccumulateCondition>(binding, pgLocs(p.P(1)));
        break;
    case 5:
        made = std::make_unique<CPageEndInWindowCondition>(binding,
                                                           std::array{nozzle(p.P(1)), nozzle(p.P(2)), nozzle(p.P(3))});
        break;
    case 6:
        // The first word is a page location and the other three are nozzles, so they are held to
        // different bounds.
        made = std::make_unique<CPositionInWindowCondition>(
            binding, std::array{pgLoc(p.P(1)), nozzle(p.P(2)), nozzle(p.P(3)), nozzle(p.P(4))});
        break;
    case 7: made = std::make_unique<CDataBeyondCondition>(binding, pgLoc(p.P(1))); break;
    case 8: made = std::make_unique<CDataBeyondPositionCondition>(binding, pgLoc(p.P(1))); break;
    case 9: made = std::make_unique<CAdvanceDistanceCondition>(binding, nozzleWindow(3)); break;
    case 10: made = std::make_unique<CCountModCondition>(binding, pgLocs(p.P(1)), nozzle(p.P(3)), modIndex); break;
    default: ZASSERT(false, 0, "Unrecognized SequenceElementType!"); return nullptr;
    }
    // An object built from out-of-range values is destroyed here and does not reach the caller.
    if (!fits) return nullptr;
    return made;
}
