/*
 * Writes a computed print mode into a sub-table and checks such a mode against the features of the
 * print heads. AddUberMode emits one general record and one record per described plane, and keeps
 * a copy of the description in the table; it does no checking itself. CheckUberMode runs
 * ModeCheck, which goes from general values to the set of planes, then to each plane with its
 * geometry, and last to the pairs. Each stage relies on what the earlier ones established, such as
 * divisors that are not zero, so the run stops at the first fault and returns its text, or an
 * empty string.
 */
#include "tools/zemvi-dbwrite/UberModeRecords.h"

#include <algorithm>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/features.h"

namespace dbwrite {
namespace {

// Common vertical grid: resolutions that divide it turn into whole steps, for example 2400 / 600 =
// 4 steps for a data row at 600.
constexpr int kCommonUnits = 2400;
// Pen group and kind of each plane: kind 4 is the colour side of a pair,
// kinds 1 and 2 a black side.
constexpr std::array<int, 6> kGroup = {0, 1, 1, 2, 3, 3};
// Planes 1 and 4 are colour and each is followed by its black partner, which is why Pairs can read
// plane c + 1. Planes 0 and 3 are black and stand alone in their groups.
constexpr std::array<int, 6> kKind = {1, 4, 2, 1, 4, 2};

// A zero part counts as not dividing, which avoids a modulo by zero and makes this test double as
// a check for zero.
bool Divides(int part, int whole) { return part != 0 && whole % part == 0; }
bool PowerOfTwoUpTo4(int v) { return v == 1 || v == 2 || v == 4; }
std::string Str(long long v) { return std::to_string(v); }
std::string PlaneName(int p) { return "plane " + Str(p); }

// Colour gets bits 1 to 27 and black bit 0. AddPlane and the check both use this default, so the
// mask that is checked is the one that gets written.
std::uint32_t DefaultPenMask(int p) { return kKind[static_cast<std::size_t>(p)] == 4 ? 0x0FFFFFFEu : 1u; }

// Plane p becomes record 2 + p, so planes 0 to 5 take the numbers 2 to 7 behind the general
// record. The number that closes each Add call follows the byte position of the field, so a field
// can't be moved or resized without shifting those after it.
void AddPlane(SubTable& table, int p, const UberPlaneDesc& d) {
    Record& r = table.Add(static_cast<std::uint32_t>(2 + p), "uber plane " + Str(p));
    // The lists have a fixed size in the record: shorter ones are padded with zeros, and the copy
    // is capped so that a longer one can't run past the array.
    std::vector<std::int64_t> levels(8, 0);
    std::copy(d.levels.begin(), d.levels.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(d.levels.size(), 8)),
              levels.begin());
    std::vector<std::int64_t> speeds(4, 0);
    std::copy(d.speeds.begin(), d.speeds.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(d.speeds.size(), 4)),
              speeds.begin());
    r.Add(FieldType::U32, "penMask", {d.penMask.value_or(DefaultPenMask(p))}, 0);
    r.Add(FieldType::U32, "addressMode", {d.direction}, 4);
    r.Add(FieldType::U16, "nozzleRes", {d.nozzleRes}, 8);
    r.Add(FieldType::U16, "maxSwath", {d.maxSwath}, 10);
    r.Add(FieldType::U16, "maskWidth", {d.maskWidth}, 12);
    r.Add(FieldType::U16, "overlap", {d.overlap}, 14);
    r.Add(FieldType::U16, "staggerLength", {d.stagger}, 16);
    r.Add(FieldType::U16, "sineAmplitude", {d.sine}, 18);
    r.Add(FieldType::U16, "maskerFlags", {d.maskerFlags}, 20);
    r.Add(FieldType::U16, "margin", {d.margin}, 22);
    r.Add(FieldType::U16, "subSweepAdvance", {d.subSweepAdvance}, 24);
    r.Add(FieldType::U8, "planeFlags", {d.planeFlags}, 26);
    // Fills bytes 27 to 29, between the flags at 26 and the overload at 30.
    r.Zero("reserved", 3);
    r.Add(FieldType::U8, "overloadPercent", {d.overload}, 30);
    r.Zero("reserved", 1);
    r.Add(FieldType::U8, "dropLevels", levels, 32);
    r.Add(FieldType::U8, "speedList", speeds, 40);
    r.Add(FieldType::U8, "passes", {d.passes}, 44);
    r.Add(FieldType::U8, "subSweeps", {d.subSweeps}, 45);
    r.Add(FieldType::U8, "slowSpeed", {d.slowSpeed}, 46);
    // The number of levels given, which lets the real levels be told from the zero padding.
    r.Add(FieldType::U8, "dropLevelCount", {static_cast<std::int64_t>(d.levels.size())}, 47);
}

// What the heads give one side of a mode: the planes that carry its pens.
struct Side {
    bool black;
    int bits;
    int resX;
    int resY;
};

// Checks one mode against one set of heads. It holds references to both, so they have to outlive
// the object.
class ModeCheck {
public:
    ModeCheck(const UberModeDesc& m, const FeaturesRecord& h) : m_(m), h_(h) {}

    // The order matters: Geometry divides by values that General has found to be non-zero, and
    // Pairs divides by sub-sweep counts that Plane has limited to 1 or 2.
    std::string Run() {
        General();
        if (fault_.empty()) Planes();
        for (int p = 0; p < 6 && fault_.empty(); ++p) {
            if (m_.planes[static_cast<std::size_t>(p)]) Plane(p, *m_.planes[static_cast<std::size_t>(p)]);
        }
        if (fault_.empty()) Pairs();
        return fault_;
    }

private:
    // Keeps only the first fault and does not stop the caller. Code that would divide by a refused
    // value must therefore look at fault_ or at the result first.
    bool Need(bool ok, const std::string& why) {
        if (!ok && fault_.empty()) fault_ = why;
        return ok;
    }

    void General() {
        // This also rules out zero, and Geometry divides by the units.
        Need(Divides(m_.units, kCommonUnits), "units " + Str(m_.units) + " do not divide 2400");
        // Because both sides are equal from here on, the later stages read only the colour
        // resolution.
        Need(m_.blackResX == m_.colorResX && m_.blackResY == m_.colorResY,
             "black data " + Str(m_.blackResX) + " x " + Str(m_.blackResY) + " and colour data " + Str(m_.colorResX) +
                 " x " + Str(m_.colorResY) + " differ: both sides share one resolution");
        Need(m_.colorResX != 0 && Divides(m_.colorResY, kCommonUnits),
             "data resolution " + Str(m_.colorResX) + " x " + Str(m_.colorResY) + ": the vertical one must divide 2400");
        const int nativeY = h_.nativeVerticalResolution;
        Need(Divides(m_.colorResY, nativeY), "data vertical resolution " + Str(m_.colorResY) +
                                                 " does not divide the native " + Str(nativeY));
        for (const auto& [bits, side] : {std::pair{m_.blackBits, "black"}, std::pair{m_.colorBits, "colour"}}) {
            Need(bits >= 1 && bits <= 3, std::string(side) + " bit depth " + Str(bits) + " is not 1, 2 or 3");
        }
        Need(m_.machine == 1 || m_.machine == 3 || m_.machine == 4,
             "state machine " + Str(m_.machine) + ": computed modes run on machines 1, 3 and 4");
        Need((m_.flags & 0xF0) == 0, "flags " + Str(m_.flags) + " set reserved bits");
        // Counts how often each plane is listed. With the masks 3 and 2, plane 1 reaches a count
        // of 2 and is refused.
        std::array<int, 6> sets{};
        for (std::uint8_t mask : m_.planeSets) {
            Need(mask < 64, "a plane set names a plane above 5");
            for (int p = 0; p < 6; ++p) {
                if ((mask >> p) & 1u) Need(++sets[static_cast<std::size_t>(p)] == 1, PlaneName(p) + " is in two plane sets");
            }
        }
        // Only the described planes are looked up; a plane that is listed in a set but not
        // described passes here.
        for (int p = 0; p < 6; ++p) {
            if (m_.planes[static_cast<std::size_t>(p)]) {
                Need(sets[static_cast<std::size_t>(p)] == 1, PlaneName(p) + " is described but in no plane set");
            }
        }
    }

    // Which planes the machine uses, and that every pair is whole.
    void Planes() {
        const auto has = [this](int p) { return m_.planes[static_cast<std::size_t>(p)].has_value(); };
        Need(has(0) || has(1), "the mode describes neither plane 0 (black) nor plane 1 (colour)");
        Need(has(1) == has(2), "planes 1 and 2 are the colour and black sides of one group: describe both or neither");
        Need(has(4) == has(5), "planes 4 and 5 are the colour and black sides of one group: describe both or neither");
        // Plane 5 needs no test of its own in the machine rules, since the check above ties it to
        // plane 4.
        if (m_.machine == 3) Need(!has(3) && !has(4), "machine 3 has no smart-pass groups: planes 3 to 5 are not used");
        if (m_.machine == 1) {
            Need(has(3), "machine 1 prints black in its smart-pass group: it needs plane 3");
            Need(!has(4), "machine 1 has no colour smart-pass group: planes 4 and 5 are not used");
        }
        if (m_.machine == 4) Need(has(3) && has(4), "machine 4 needs planes 3, 4 and 5");
        Need(h_.planeCount == 6, "the heads are not in the six-plane layout of computed modes");
    }

    // The planes of the heads that carry the side's pens.
    std::vector<const FeaturesPlane*> HeadPlanes(bool black) const {
        // Pen 0 is the black one. A head plane with pens 0 and 5 serves both sides, one with pen 0
        // alone serves black only. The pointers lead into h_.planes.
        std::vector<const FeaturesPlane*> out;
        for (const FeaturesPlane& plane : h_.planes) {
            const bool hasBlack = std::find(plane.penIds.begin(), plane.penIds.begin() + plane.penCount, 0u) !=
                                  plane.penIds.begin() + plane.penCount;
            if (plane.penCount == 0) continue;
            if (black ? hasBlack : (plane.penCount > (hasBlack ? 1 : 0))) out.push_back(&plane);
        }
        return out;
    }

    // Checks the values of one plane that need no head data, then goes on to Geometry if nothing
    // was found.
    void Plane(int p, const UberPlaneDesc& d) {
        const int group = kGroup[static_cast<std::size_t>(p)];
        const bool colour = kKind[static_cast<std::size_t>(p)] == 4;
        const std::string name = PlaneName(p);
        const std::uint32_t penMask = d.penMask.value_or(DefaultPenMask(p));
        if (colour) {
            // The forbidden bits are 0, the black slot, and 28 to 31, which lie above the last
            // colour slot.
            Need(penMask != 0 && (penMask & 0xF0000001u) == 0,
                 name + ": pen mask 0x" + Hex(penMask) + " must name colour slots 1..27 only");
        } else {
            // The black side of a pair may declare no pen: the group then prints colour only.
            const bool second = kKind[static_cast<std::size_t>(p)] == 2;
            Need(penMask == 1 || (second && penMask == 0), name + ": pen mask 0x" + Hex(penMask) +
                                                              " of a black side must be 1 (slot 0)" +
                                                              (second ? " or 0 (no black)" : ""));
        }
        Need(d.direction >= 1 && d.direction <= 3, name + ": direction " + Str(d.direction) + " is not 1, 2 or 3");
        Need(d.passes != 0, name + ": no passes");
        Need(d.subSweeps == 1 || d.subSweeps == 2, name + ": " + Str(d.subSweeps) + " sub-sweeps (1 or 2)");
        // Leaves before the modulo below, which would divide by zero for a plane with 0
        // sub-sweeps.
        if (!fault_.empty()) return;
        // 6 passes in 2 sub-sweeps make 3 each; 5 passes are refused.
        Need(d.passes % d.subSweeps == 0, name + ": " + Str(d.passes) + " passes do not split into " + Str(d.subSweeps) + " sub-sweeps");
        if (group >= 2) Need(d.subSweeps == 1, name + ": smart-pass groups take no sub-sweeps");
        // Both directions are covered: one sub-sweep with an advance is refused, and so are two
        // sub-sweeps without one.
        Need((d.subSweeps == 1) == (d.subSweepAdvance == 0),
             name + ": a sub-sweep advance goes with 2 sub-sweeps, and only with them");
        Need((d.planeFlags & 0xFC) == 0, name + ": plane flags " + Str(d.planeFlags) + " set reserved bits");
        Need(d.overload <= 200, name + ": overload " + Str(d.overload) + " above 200");
        // Black planes 3 and 5 have to stay at 100, because their groups allow just one sub-sweep
        // while a different overload asks black for two.
        if (d.overload != 100) {
            Need(d.passes == 2 && (colour || d.subSweeps == 2),
                 name + ": an overload other than 100 needs 2 passes" + std::string(colour ? "" : " in 2 sub-sweeps"));
        }
        const int bits = colour ? m_.colorBits : m_.blackBits;
        // Pixel value 0 takes no drop level, so 1, 2 and 3 bits leave room for 1, 3 and 7 levels.
        const std::size_t most = std::min<std::size_t>(7, (std::size_t{1} << bits) - 1);
        Need(!d.levels.empty() && d.levels.size() <= most,
             name + ": " + Str(static_cast<long long>(d.levels.size())) + " drop levels; a " + Str(bits) +
                 "-bit pixel takes 1 to " + Str(static_cast<long long>(most)));
        // The strict rise makes the last level the highest one, which Geometry relies on when it
        // reads levels.back().
        for (std::size_t i = 0; i < d.levels.size(); ++i) {
            Need(d.levels[i] != 0 && (i == 0 || d.levels[i] > d.levels[i - 1]),
                 name + ": drop levels must rise strictly from 1 up");
        }
        // The test for an empty list comes first so that speeds[0] is not read without an element.
        // Later speeds may be 0.
        Need(!d.speeds.empty() && d.speeds.size() <= 4 && d.speeds[0] != 0, name + ": 1 to 4 speeds, the first not 0");
        for (std::uint8_t s : d.speeds) Need(s < 90, name + ": speed " + Str(s) + " is not below 90");
        Need(d.slowSpeed < 90, name + ": slow speed " + Str(d.slowSpeed) + " is not below 90");
        // Generated masks are laid out in blocks of 32 columns (4 without the
        // features flag), at most 256 wide.
        const int block = (h_.flags & 1u) != 0 ? 32 : 4;
        Need(d.maskWidth % block == 0 && d.maskWidth <= 256,
             name + ": mask width " + Str(d.maskWidth) + " is not 0 or a multiple of " + Str(block) + " up to 256");
        // Geometry reads the last level and divides by the sub-sweeps, so it may only run on a
        // plane that has passed the checks above.
        if (fault_.empty()) Geometry(p, d, colour, group);
    }

    // Resolutions, passes and expansion against the heads of the side.
    void Geometry(int p, const UberPlaneDesc& d, bool colour, int group) {
        const std::string name = PlaneName(p);
        const int x = m_.colorResX;
        const int y = m_.colorResY;
        Need(d.nozzleRes >= x && d.nozzleRes <= 9600,
             name + ": nozzle resolution " + Str(d.nozzleRes) + " is below the data's " + Str(x) + " or above 9600");
        const auto heads = HeadPlanes(!colour);
        Need(!heads.empty(), name + ": the heads have no " + std::string(colour ? "colour" : "black") + " pens");
        for (const FeaturesPlane* head : heads) {
            if (!fault_.empty()) return;
            const int npi = head->npi;
            // The firing resolution is the lower of the two: a head of 1200 with a nozzle
            // resolution of 600 fires at 600.
            const int e = std::min<int>(head->resolution, d.nozzleRes);
            Need(e == 300 || e == 450 || e == 600 || e == 1200 || e == 2400,
                 name + ": it fires at " + Str(e) + " dpi, which no print element takes");
            Need(Divides(npi, kCommonUnits), name + ": the heads' " + Str(npi) + " nozzles per inch do not divide 2400");
            // With 0 nozzles per inch the first modulo is already true, so the second one, which
            // would divide by zero, is not evaluated; the check above has recorded the fault by
            // then.
            Need(npi % y == 0 || y % npi == 0, name + ": data rows at " + Str(y) + " do not match nozzles at " + Str(npi));
            Need(e % x == 0 && PowerOfTwoUpTo4(e / x),
                 name + ": firing at " + Str(e) + " dpi over data at " + Str(x) + " is not an expansion of 1, 2 or 4");
            if (!fault_.empty()) return;
            // n is the number of nozzle rows on one data row, r the number of passes needed to
            // fill data rows finer than the nozzles; at least one of them is 1. With 600 nozzles
            // per inch, data at 300 gives n = 2 and data at 1200 gives r = 2.
            const int n = npi >= y ? npi / y : 1;
            const int r = npi < y ? y / npi : 1;
            // Each sub-sweep has to cover the rows by itself: with r = 2, 4 passes in 2 sub-sweeps
            // fit, but 2 passes in 2 sub-sweeps do not.
            Need(d.passes % r == 0 && d.passes / d.subSweeps % r == 0,
                 name + ": " + Str(d.passes) + " passes do not cover data rows finer than the nozzles");
            const int expVert = n;
            const int expHor = e / x;
            // With an expansion of 2, the levels 2 and 4 are all multiples and are refused, while
            // 1 and 2 are accepted. An expansion of 1 divides every level, hence the exception for
            // it below.
            const bool doubled = std::all_of(d.levels.begin(), d.levels.end(), [&](int l) { return l % expVert == 0; });
            Need(PowerOfTwoUpTo4(expVert), name + ": a vertical expansion of " + Str(expVert) + " has no pattern");
            Need(!doubled || expVert == 1,
                 name + ": every drop level is a multiple of the vertical expansion " + Str(expVert) +
                     ": the generated masks would need vertical doubling, which they do not support");
            // Passes that count for one data row: 4 passes give 8 with n = 2 and 2 with r = 2.
            // Multiplied by the firings per pixel, this is the highest drop level that can be
            // reached.
            const int maskPasses = d.passes * n / r;
            const int highest = d.levels.back();
            Need(highest <= maskPasses * expHor, name + ": drop level " + Str(highest) + " needs more than " +
                                                     Str(maskPasses) + " mask passes x " + Str(expHor) + " firings");
            Need(highest / expVert >= 1 && expHor * maskPasses / expVert >= 1,
                 name + ": drop level " + Str(highest) + " is below the " + Str(expVert) + " nozzle rows of a data row");
            // Passes that lie on the same rows within one sub-sweep, for example 8 / 2 / 2 = 2.
            // Smart-pass groups count as 1, so the next check refuses a full taper for them.
            const int perSub = group < 2 ? d.passes / d.subSweeps / r : 1;
            if ((d.planeFlags & 1u) != 0) Need(perSub > 1, name + ": a full taper needs more than one pass a sub-sweep");
            const int upr = kCommonUnits / y;
            // Converts the offset from the mode's units to the 2400 grid. At 1200 units and data
            // rows at 600, offset 4 becomes 8 and lies on a row of 4 steps, while offset 3 becomes
            // 6 and is refused. The product is formed in 64 bits.
            Need(static_cast<long long>(head->nozzleOffset) * kCommonUnits / m_.units % upr == 0,
                 name + ": the first nozzle of the heads (offset " + Str(head->nozzleOffset) + ") is not on a data row");
            // Pen length in the mode's units: 1200 nozzles at 600 per inch and 1200 units give
            // 2400.
            const int height = static_cast<int>(head->nozzleCount) * m_.units / npi;
            Need(d.maxSwath <= height, name + ": swath " + Str(d.maxSwath) + " longer than the pen (" + Str(height) + ")");
            // The margin counts twice, and the comparison is strict so that at least one unit is
            // left for the advance.
            Need(2 * d.margin + d.overlap + d.sine + d.stagger + d.subSweepAdvance < height,
                 name + ": margins, overlap, sine, stagger and sub-sweep advance leave no nozzles to advance with");
        }
    }

    // The two sides of a pair agree on passes and sub-sweeps.
    void Pairs() {
        for (int c : {1, 4}) {
            const auto& colour = m_.planes[static_cast<std::size_t>(c)];
            const auto& black = m_.planes[static_cast<std::size_t>(c + 1)];
            if (!colour || !black) continue;
            const std::string pair = "planes " + Str(c) + " and " + Str(c + 1);
            // With 2 black passes, colour may have 2 or 4.
            Need(colour->passes == black->passes || colour->passes == 2 * black->passes,
                 pair + ": colour passes must be the black ones or twice them");
            Need(colour->subSweeps == black->subSweeps || colour->subSweeps == 1 || black->subSweeps == 1,
                 pair + ": the sides' sub-sweeps differ");
            // A pair's sub-sweeps and their advance come from its colour side:
            // black split where colour is not would print one of its sub-sweep masks.
            Need(black->subSweeps <= colour->subSweeps,
                 pair + ": black in " + Str(black->subSweeps) + " sub-sweeps needs colour in them too");
            // With a single black sub-sweep there is nothing to compare, as its advance is 0.
            if (colour->subSweeps == 2 && black->subSweeps == 2) {
                Need(colour->subSweepAdvance == black->subSweepAdvance, pair + ": the sides' sub-sweep advances differ");
            }
            // Plane has already limited such a colour side to 2 passes. If they are not split,
            // black must have 1 pass: 2 colour passes over 1 black pass are accepted, over 2 black
            // passes refused.
            if (colour->overload != 100) {
                Need(colour->subSweeps == 2 || (black->passes / black->subSweeps == 1 && colour->passes / colour->subSweeps == 2),
                     pair + ": a colour overload needs 2 sub-sweeps, or 1 black and 2 colour passes a sub-sweep");
            }
        }
    }

    // Digits come lowest first and are put in front, without leading zeros. The loop body runs
    // once even for 0, which gives '0' and not an empty string.
    static std::string Hex(std::uint32_t v) {
        static const char* kDigits = "0123456789ABCDEF";
        std::string s;
        do {
            s.insert(s.begin(), kDigits[v & 15u]);
            v >>= 4;
        } while (v != 0);
        return s;
    }

    const UberModeDesc& m_;
    const FeaturesRecord& h_;
    std::string fault_;
};

}  // namespace

// Writes the mode as it is given. Whether it fits the heads is a question for CheckUberMode, which
// needs their features as well.
void AddUberMode(SubTable& table, const UberModeDesc& m) {
    Record& g = table.Add(1, "uber general");
    std::uint32_t sets = 0;
    // Packs the four sets into 24 bits, six for each: masks 3 and 4 in sets 0 and 1 give 3 + 4 *
    // 64 = 259. The & 0x3F keeps a stray high bit from spilling into the next set.
    for (std::size_t k = 0; k < 4; ++k) sets |= static_cast<std::uint32_t>(m.planeSets[k] & 0x3F) << (6 * k);
    g.Add(FieldType::U16, "blackDataResX", {m.blackResX}, 0);
    g.Add(FieldType::U16, "blackDataResY", {m.blackResY}, 2);
    g.Add(FieldType::U16, "colorDataResX", {m.colorResX}, 4);
    g.Add(FieldType::U16, "colorDataResY", {m.colorResY}, 6);
    g.Add(FieldType::U8, "blackBitDepth", {m.blackBits}, 8);
    g.Add(FieldType::U8, "colorBitDepth", {m.colorBits}, 9);
    g.Add(FieldType::U8, "stateMachineKind", {m.machine}, 10);
    g.Add(FieldType::U8, "generalPercent", {m.percent}, 11);
    g.Add(FieldType::U32, "planeSetMasks", {sets}, 12);
    g.Add(FieldType::U8, "generalFlags", {m.flags}, 16);
    g.Zero("reserved", 1);
    g.Add(FieldType::U16, "units", {m.units}, 18);
    g.Add(FieldType::U16, "minAdvance", {m.minAdvance}, 20);
    g.Zero("reserved", 2);
    // Planes without a description get no record, so the record numbers may have gaps.
    for (int p = 0; p < 6; ++p) {
        if (m.planes[static_cast<std::size_t>(p)]) AddPlane(table, p, *m.planes[static_cast<std::size_t>(p)]);
    }
    // The table keeps its own copy, so later changes to m don't reach it. A set pointer also marks
    // the sub-table as holding a computed mode.
    table.uberMode = std::make_shared<const UberModeDesc>(m);
}

// Returns the first fault found, or an empty string when the mode fits the heads.
std::string CheckUberMode(const UberModeDesc& mode, const FeaturesRecord& heads) { return ModeCheck(mode, heads).Run(); }

}  // namespace dbwrite
