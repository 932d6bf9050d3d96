/*
 * Checks readable descriptions of print-mode records and lays them out field by field in
 * sub-tables. The transition path checks the condition first and then the elements in order; the
 * same check can run on a transition that is still growing, and AddDalmorTransition adds the
 * demand for a proper end. The shingler path settles its mask rules before it writes, because the
 * offsets it stores depend on the number of masks and passes. CheckDalmorDotmaps works on a whole
 * source, so the sub-tables must be filled before it runs; it finds values by the field names the
 * shingler writer uses. A refusal is thrown as SourceError.
 */
#include "tools/zemvi-dbwrite/DalmorModeRecords.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace dbwrite {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw SourceError(message); }

// The position in this list is the element type number, which both name lookups rely on. A new or
// moved name must keep step with the enum below and with LastType.
constexpr std::array<const char*, 17> kElementNames = {
    "AdvanceUntil", "Advance",     "AdvanceMod",      "AdvanceSmartPass", "AdvanceSmartPassMod", "PrintK",
    "PrintKMod",    "PrintColor",  "PrintPhoto",      "PrintKColor",      "PrintKPhoto",         "PrintColorPhoto",
    "PrintKColorPhoto", "SetModIndex", "AdvanceModIndex", "Unknown",      "Empty"};

// Names just the types the checks mention. PrintK to PrintKColorPhoto must stay consecutive, since
// "is a print type" is tested as the range 5..12.
enum Type : std::uint32_t {
    AdvanceUntil = 0, AdvanceMod = 2, PrintK = 5, PrintKMod = 6, PrintColor = 7, PrintPhoto = 8, PrintKColor = 9,
    PrintKPhoto = 10, PrintColorPhoto = 11, PrintKColorPhoto = 12, LastType = 16,
};

constexpr std::size_t kMaxParams = 25;       // the reader's parameter block
constexpr std::size_t kTrailerWords = 5;     // black, colour, photo selector; speed; direction
constexpr std::uint32_t kLastCondition = 4;
constexpr std::size_t kConditionWords = 9;
constexpr std::int32_t kNozzles = 416;       // nozzles a pen printer takes
// Exclusive: the highest speed accepted is 80.
constexpr std::int32_t kSpeedLimit = 81;
constexpr std::int32_t kMaxShifts = 8;

// Where each print type's groups start (their selector's trailer word), and
// its return-speed cap.
struct PrintLayout {
    std::vector<std::pair<int, std::size_t>> groups;  // first parameter, trailer word
    int cap;
};

// A group takes seven parameters, so groups start at P2, P9 and P16, and the cap is the number
// just after the last group. PrintKColor has P2..P8 and P9..P15, which puts its cap at P16. The
// default is meant for PrintKColorPhoto; PrintKMod has its own case in CheckElement and does not
// come here.
PrintLayout LayoutOf(std::uint32_t type) {
    switch (type) {
    case PrintK: return {{{2, 0}}, 9};
    case PrintColor: return {{{2, 1}}, 9};
    case PrintPhoto: return {{{2, 2}}, 9};
    case PrintKColor: return {{{2, 0}, {9, 1}}, 16};
    case PrintKPhoto: return {{{2, 0}, {9, 2}}, 16};
    case PrintColorPhoto: return {{{2, 1}, {9, 2}}, 16};
    default: return {{{2, 0}, {9, 1}, {16, 2}}, 23};
    }
}

// Parameters are numbered from 1 as in the messages, and one that is not there reads as 0. A
// missing parameter therefore fails a range that starts at 1 but passes one that starts at 0,
// which is why some callers also test the count.
std::int32_t P(const std::vector<std::int32_t>& params, int k) {
    return k >= 1 && static_cast<std::size_t>(k) <= params.size() ? params[static_cast<std::size_t>(k) - 1] : 0;
}

// Both ends are included. The 64-bit arguments hold signed and unsigned 32-bit values alike, so a
// large unsigned selector is not turned negative before the comparison.
void CheckRange(std::int64_t value, std::int64_t lo, std::int64_t hi, const std::string& what) {
    if (value < lo || value > hi) {
        Fail(what + " is " + std::to_string(value) + ", not within " + std::to_string(lo) + ".." + std::to_string(hi));
    }
}

void CheckFiring(std::int32_t firing, const std::string& what) {
    if (firing != 300 && firing != 600 && firing != 1200 && firing != 2400) {
        Fail(what + ": firing resolution " + std::to_string(firing) + " is not 300, 600, 1200 or 2400");
    }
}

// The last nozzle is measured against the first: 10..10 is a valid group of one, 10..9 is refused.
void CheckNozzles(std::int32_t first, std::int32_t last, const std::string& what) {
    CheckRange(first, 1, kNozzles, what + ": the first nozzle");
    CheckRange(last, first, kNozzles, what + ": the last nozzle");
}

// Reads words 3 and 4 without a size test, so the caller must have made sure of five words.
void CheckMotion(const std::vector<std::int32_t>& trailer, const std::string& what) {
    CheckRange(trailer[3], 0, kSpeedLimit - 1, what + ": the carriage speed");
    CheckRange(trailer[4], 1, 5, what + ": the carriage direction");
}

void CheckSelector(std::int32_t selector, const std::string& what) {
    CheckRange(selector, 1, 8, what + ": the shingle selector of a printing group");
}

// What the pen printers and the element builder would refuse or report.
void CheckElement(const ElementDesc& e, const std::string& name) {
    // For print types the trailer is dereferenced below without a test. CheckDalmorTransition
    // makes sure it is present and has five words before it calls this.
    const std::vector<std::int32_t>& p = e.params;
    switch (e.type) {
    case AdvanceUntil: CheckRange(P(p, 7), 1, 4, name + ": the granularity (P7)"); break;
    case AdvanceMod:
        // P2 counts the list entries, and P1, P2 and the resolution come on top, hence 3 + P2.
        // With P2 = 4 the list is P3..P6 and the resolution P7, so seven parameters are needed.
        if (P(p, 2) < 0 || static_cast<std::size_t>(3 + P(p, 2)) > p.size()) {
            Fail(name + ": the list at P2 and the resolution after it run past the parameters");
        }
        break;
    case PrintKMod: {
        const std::int32_t count = P(p, 8);
        CheckRange(count, 1, kMaxShifts, name + ": the shift entries (P8)");
        // The entries start at P5, so six of them need 4 + 6 = 10 parameters.
        if (static_cast<std::size_t>(4 + count) > p.size() || p.size() < 8) {
            Fail(name + ": the shift entries from P5 on run past the parameters");
        }
        CheckNozzles(P(p, 1), P(p, 2), name);
        CheckRange(P(p, 3), 0, 3, name + ": the line-select mode");
        CheckFiring(P(p, 4), name);
        // Word 0 is the black selector, the one this black-only type prints with.
        CheckSelector((*e.trailer)[0], name);
        CheckMotion(*e.trailer, name);
        break;
    }
    default:
        // The remaining advance, index and placeholder types have no rules of their own here and
        // pass.
        if (e.type < PrintK || e.type > PrintKColorPhoto) break;
        CheckRange(P(p, 1), 0, 3, name + ": the line-select mode");
        // The offsets inside a group are the same wherever it starts. For the colour group of
        // PrintKColor, k is 9: nozzles P9 and P10, firing resolution P11, overlap P12, partitions
        // P15, and its selector is trailer word 1.
        for (const auto& [k, word] : LayoutOf(e.type).groups) {
            const std::string group = name + " group at P" + std::to_string(k);
            CheckNozzles(P(p, k), P(p, k + 1), group);
            CheckFiring(P(p, k + 2), group);
            CheckRange(P(p, k + 3), 0, kNozzles, group + ": the overlap rows");
            CheckRange(P(p, k + 6), 0, 2, group + ": the partitions");
            CheckSelector((*e.trailer)[word], group);
        }
        CheckMotion(*e.trailer, name);
        // Needed besides the range tests, because an absent parameter reads as 0 and several
        // ranges accept 0. PrintK must have nine parameters, PrintKColorPhoto 23.
        if (static_cast<std::size_t>(LayoutOf(e.type).cap) > p.size()) {
            Fail(name + ": needs " + std::to_string(LayoutOf(e.type).cap) + " parameters up to its return-speed cap");
        }
        break;
    }
}

// The guard keeps a type above 16 from indexing past the names.
const char* ElementName(std::uint32_t type) { return type <= LastType ? kElementNames[type] : "?"; }

// Rounds up to a multiple of four: 5 becomes 8, while 8 and 0 stay as they are.
std::size_t Align4(std::size_t n) { return (n + 3) / 4 * 4; }

}  // namespace

void AddDalmorPmSpec(SubTable& table, const PmSpecDesc& spec) {
    const auto& map = spec.planeMap;
    if (!spec.divisionOrder.empty() || spec.divisionRows != 0 || spec.divisionColumns != 0) {
        Fail("a dalmor PMSpec has no division-order table");
    }
    // The store walks the map up to its end marker; the field holds 20 bytes.
    if (map.empty() || map.size() >= 20) Fail("a plane map holds 1 to 19 planes, its end marker 3 included");
    // back() needs a map that is not empty, which the size test above has settled.
    if (map.back() != kDalmorPlaneEnd) Fail("a plane map ends in 3");
    for (std::uint8_t plane : map) {
        if (plane > kDalmorPlaneEnd) {
            Fail("plane " + std::to_string(plane) + ": the planes are 0 black, 1 colour, 2 photo, 3 the end");
        }
    }
    CheckRange(spec.stateMachine, 1, 4, "the state machine");
    if (spec.storeInfo.empty() || spec.storeInfo.size() > 6) Fail("a print mode has 1 to 6 store entries");
    bool black = false;
    for (const StoreInfoDesc& e : spec.storeInfo) {
        CheckRange(e.plane, 0, 2, "a store entry's plane");
        if (e.verticalResolution == 0 || e.horizontalResolution == 0) Fail("a store entry needs its resolutions");
        black = black || e.plane == 0;
    }
    if (!black) Fail("the store needs a black entry (plane 0)");
    // The field is padded with zeros to its fixed 20 bytes, while PlaneMapLength keeps the real
    // count with the end marker. A map of 0, 1, 3 is written as those three bytes and 17 zeros,
    // with length 3.
    std::vector<std::uint8_t> field = map;
    field.resize(20, 0);
    // The order of the calls is the layout: 4 + 20 + 4 single bytes + 4 + 4 make the 36 bytes of
    // the record. Moving or resizing a field shifts all that follow it.
    table.Add(1, "PMSpec")
        .U32("StoreInfoAddress", 0)
        .Bytes("PlaneMap", field)
        .U8("StateMachine", spec.stateMachine)
        .U8("StoreInfoCount", static_cast<std::int64_t>(spec.storeInfo.size()))
        .U8("PlaneMapLength", static_cast<std::int64_t>(map.size()))
        .U8("Zero27", 0)
        .U32("SpecValue", spec.specValue)
        .U32("Zero32", 0);
    AddStoreInfo(table, spec.storeInfo);
}

// Matches the exact spelling, case included; an unknown name gives no value and leaves the error
// to the caller.
std::optional<std::uint32_t> DalmorElementTypeByName(std::string_view name) {
    for (std::size_t i = 0; i < kElementNames.size(); ++i) {
        if (name == kElementNames[i]) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

namespace {

// What the condition constructors check, by type.
void CheckCondition(std::uint32_t type, const std::vector<std::int32_t>& c) {
    // Type 3 is valid but has no parameter rules, so it falls to the default below.
    enum : std::uint32_t { SmartPass = 0, Distance = 1, DistanceAbs = 2, Accumulate = 4 };
    switch (type) {
    case SmartPass: CheckRange(P(c, 4), 0, 2, "SmartPass: the pens to watch (C4)"); break;
    case Distance:
    case DistanceAbs:
        if (P(c, 1) != 1 && P(c, 2) != 1) Fail("the condition watches neither black (C1) nor colour (C2)");
        // Two zeros are also what absent parameters read as, so this catches a window that was
        // left out. A window of 0..1 passes.
        if (P(c, 3) == 0 && P(c, 4) == 0) Fail("the condition needs its nozzle window (C3, C4)");
        CheckRange(P(c, 4), P(c, 3), INT32_MAX, "the window's last nozzle (C4)");
        // Only Distance limits where the window starts; DistanceAbs is held just to the order of
        // its two ends.
        if (type == Distance) CheckRange(P(c, 3), 0, 599, "Distance: the window's first nozzle (C3)");
        break;
    case Accumulate: CheckRange(P(c, 1), 1, 600, "Accumulate: the rows (C1)"); break;
    default: break;
    }
}

}  // namespace

// Does not ask for a 'finished' element at the end, since the transition may still be growing. The
// order inside matters: sizes and types are settled before CheckElement reads parameters and
// trailer words.
void CheckDalmorTransition(const TransitionDesc& transition) {
    CheckRange(transition.id, 1, 48, "a transition id");
    if (transition.conditionType > kLastCondition) {
        Fail("condition type " + std::to_string(transition.conditionType) + " does not exist here (0..4)");
    }
    // The count may be given apart from the parameters, so both are held to nine; a count that was
    // not given passes as 0.
    if (transition.conditionParams.size() > kConditionWords ||
        transition.conditionCount.value_or(0) > kConditionWords) {
        Fail("a condition holds at most nine parameters");
    }
    CheckCondition(transition.conditionType, transition.conditionParams);
    for (std::size_t i = 0; i < transition.elements.size(); ++i) {
        const ElementDesc& e = transition.elements[i];
        // An unknown type gets a name made from its number, so the message on the next line can be
        // built without reading past the name table.
        const std::string name = e.type <= LastType ? kElementNames[e.type] : "type " + std::to_string(e.type);
        if (e.type > LastType) Fail(name + ": element types are 0..16");
        if (e.status > 2) Fail(name + ": a status is continue, yield or finished");
        // Status 2 ends the stream, so an element after it is refused. The error is reported on
        // the later element, the one that should not be there.
        if (i > 0 && transition.elements[i - 1].status == 2) Fail(name + ": 'finished' ended the stream before it");
        if (e.params.size() > kMaxParams) Fail(name + ": at most 25 parameters");
        const bool wantsTrailer = e.type >= PrintK && e.type <= PrintKColorPhoto;
        // Catches both mistakes at once: a print type without a trailer, and another type that
        // carries one.
        if (wantsTrailer != e.trailer.has_value()) {
            Fail(name + (wantsTrailer ? " needs the five trailer words" : " takes no trailer"));
        }
        if (e.trailer && e.trailer->size() != kTrailerWords) Fail(name + ": a trailer has five words");
        CheckElement(e, name);
    }
}

void AddDalmorTransition(SubTable& table, const TransitionDesc& transition) {
    CheckDalmorTransition(transition);
    // An empty transition is refused as well, and testing for it first keeps back() from being
    // called on an empty list.
    if (transition.elements.empty() || transition.elements.back().status != 2) {
        Fail("transition " + std::to_string(transition.id) + ": its last element must be 'finished'");
    }
    // Passes on the same type range and word count that the check has just applied, so the two
    // must be changed together.
    WriteTransition(table, transition, {PrintK, PrintKColorPhoto, kTrailerWords, "five", ElementName});
}

void AddDalmorShingler(SubTable& table, const DalmorShinglerDesc& s) {
    CheckRange(s.selector, 1, 8, "a shingler's selector");
    const bool empty = s.type == DalmorShinglerType::Empty;
    const std::size_t masks = s.masks.size();
    // These four selectors take a single mask record; 2, 3, 6 and 7 take up to three.
    const bool single = s.selector == 1 || s.selector == 4 || s.selector == 5 || s.selector == 8;
    if (empty && masks != 0) Fail("an empty shingler holds no masks");
    if (!empty) {
        if (masks < 1 || masks > (single ? 1u : 3u)) {
            Fail("selector " + std::to_string(s.selector) + " holds " +
                 (single ? "one mask" : "1 to 3 masks, one a plane"));
        }
        // The pass count of an empty shingler is not checked, since it writes no pass entries.
        CheckRange(s.passes, 1, 20, "the pass count");
    }
    const bool dotmaps = s.type == DalmorShinglerType::Dotmap || s.type == DalmorShinglerType::DotmapToo;
    for (std::size_t m = 0; m < masks; ++m) {
        const DalmorMaskDesc& d = s.masks[m];
        const std::string what = "mask " + std::to_string(m);
        CheckRange(d.planeId, 0, 6, what + ": the plane");
        // Compares with the masks before this one, so a repeated plane is reported on its second
        // use.
        for (std::size_t k = 0; k < m; ++k) {
            if (s.masks[k].planeId == d.planeId) {
                Fail(what + ": plane " + std::to_string(d.planeId) + " has a mask already");
            }
        }
        if (dotmaps) CheckRange(d.maskValue, 0, 16, what + ": the dot-map item (its value)");
        if (d.redirect) {
            // The bounds test must come first, as the last test indexes with the redirect.
            // Refusing a target that is itself redirected keeps redirects to one step and rules
            // out loops. The target may stand later in the list.
            if (*d.redirect >= masks || *d.redirect == m || s.masks[*d.redirect].redirect) {
                Fail(what + ": a redirect names another mask of this shingler that is not redirected itself");
            }
            // A redirected mask stores no pixels of its own, so its rows and columns are not asked
            // for.
            continue;
        }
        if (d.kind >= 1 && d.kind <= 3 && (d.rows == 0 || d.columns == 0)) {
            Fail(what + ": a stored mask needs its rows and columns");
        }
    }

    Record& r = table.Add(s.selector, "Shingler " + std::to_string(s.selector));
    // The header is four 32-bit and eight 16-bit fields, 32 bytes in all. The offset sum further
    // down relies on that size.
    r.U32("Zero0", 0)
        .U32("Selector", s.selector)
        .U32("Zero8", 0)
        .U32("ConstructorType", static_cast<std::uint32_t>(s.type))
        .U16("MaskCount", static_cast<std::int64_t>(masks))
        .U16("PlaneIdsPerMask", 1)
        .U16("SelectorValue", s.selectorValue)
        .U16("NotRead22", 0)
        .U16("PassCount", s.passes)
        .U16("NotRead26", 0)
        .U16("MaskResolution", s.maskResolution)
        .U16("SecondMaskResolution", s.secondMaskResolution);
    for (const DalmorMaskDesc& d : s.masks) {
        std::array<std::uint8_t, 12> planeIds{};
        // One id is filled in and the other eleven bytes stay zero, in step with PlaneIdsPerMask =
        // 1 in the header.
        planeIds[0] = d.planeId;
        // A mask record takes 28 bytes. A redirected one gets kind 0 whatever its description
        // says, and 99 fills the index of one that is not redirected.
        r.U32("MaskValue", d.maskValue)
            .U32("MaskKind", d.redirect ? 0 : d.kind)
            .U16("NotRead8", 0)
            .U16("PlaneValue", d.planeValue)
            .Bytes("PlaneIds", planeIds)
            .U16("Redirect", d.redirect ? 1 : 0)
            .U16("RedirectIndex", d.redirect.value_or(99));
    }
    // Every mask record has its block of pass entries (a redirected one's is
    // empty); the masks follow them.
    const std::size_t passes = empty ? 0 : s.passes;
    // Offset of the first mask from the start of the record: header, 28 bytes a mask record, 8
    // bytes a pass entry. Two masks with four passes give 32 + 56 + 64 = 152. A change to any of
    // those fields must be matched here.
    std::size_t next = 32 + 28 * masks + 8 * passes * masks;
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const DalmorMaskDesc& d : s.masks) {
        const bool owns = !d.redirect && d.kind >= 1 && d.kind <= 3;
        for (std::size_t p = 0; p < passes; ++p) {
            // The entries are written even without pixels, as the offset sum counts one for each
            // pass of each mask.
            if (!owns) {
                r.U16("Width", 0).U16("Height", 0).U32("MaskData", 0);
                continue;
            }
            // One byte a dot, row by row. The cast makes the product a size_t; two large 16-bit
            // sizes would overflow int.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(d.rows) * d.columns, 0);
            for (int row = 0; row < d.rows; ++row) {
                for (int c = 0; c < d.columns; ++c) {
                    const int pass = PatternPass(d.pattern, row, c, static_cast<int>(passes));
                    // With splitRows the pass plays no part: for splitRows 2, rows 0 and 1 fire
                    // columns 0, 1, 4, 5 and rows 2 and 3 fire columns 2, 3, 6, 7, in every pass.
                    // Otherwise a dot fires in the pass the pattern gives it, and a negative pass
                    // means in all of them.
                    const bool fires = d.splitRows != 0 ? (row / d.splitRows + c / 2) % 2 == 0
                                                        : pass < 0 || pass == static_cast<int>(p);
                    pixels[static_cast<std::size_t>(row) * d.columns + c] = fires ? 1 : 0;
                }
            }
            std::vector<std::uint8_t> blob = PixelsToMaskSet(pixels, d.rows, d.columns);
            r.U16("Width", d.columns).U16("Height", d.rows).U32("MaskData", static_cast<std::int64_t>(next));
            // Steps by the padded size so that the next mask starts on a 4-byte boundary: a
            // 10-byte blob at 152 puts the next one at 164. The blob is then padded to match.
            next += Align4(blob.size());
            blob.resize(Align4(blob.size()), 0);
            blobs.push_back(std::move(blob));
        }
    }
    // The masks are held back until all pass entries are written, since fields are appended in
    // order. They must go out in the order they were made, or the offsets would point at the wrong
    // ones.
    for (const auto& blob : blobs) r.Bytes("Mask", blob);
}

void AddPenTemp(SubTable& table, const PenTempDesc& t) {
    Record& limits = table.Add(1, "PenTempLimits");
    for (const auto& triple : t.limits) limits.Bytes("Limits", triple);
    // Seven triples make 21 bytes; three more bring the record to 24.
    limits.Zero("Unused", 3);
    Record& temps = table.Add(2, "PenTempTable");
    for (std::uint16_t v : t.header) temps.U16("Header", v);
    // One field of twelve words for each plane: 7 x 24 bytes after the 8 of the header make 176.
    // The values are written as given, with no range check.
    for (const auto& plane : t.table) {
        temps.Add(FieldType::U16, "Plane", std::vector<std::int64_t>(plane.begin(), plane.end()));
    }
}

void AddDotmapItem(SubTable& table, const DotmapItemDesc& item) {
    // The data starts right after the six 16-bit fields written below, so this must change with
    // them.
    constexpr std::uint32_t kDataAt = 12;
    constexpr std::uint32_t kHalf = 1024;
    CheckRange(item.key, 0, 16, "a dot-map item");
    if (item.bitsPerDot != 2 && item.bitsPerDot != 4 && item.bitsPerDot != 8) {
        Fail("a dot map has 2, 4 or 8 bits a dot");
    }
    if (item.dataSize == 0) Fail("a dot map needs its data");
    // Exactly 1024 bytes would leave the second half empty, so 1025 is the least accepted.
    if (item.twoHalves && item.dataSize <= kHalf) Fail("a dot map of two halves holds more than 1024 bytes");
    std::vector<std::int64_t> data(item.dataSize);
    // Without a fill the cast wraps the index, so byte 300 holds 44. A fill of 0 counts as given
    // and makes all bytes zero.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = item.fill.value_or(static_cast<std::uint8_t>(i));
    table.Add(item.key, "Dotmap " + std::to_string(item.key))
        .U16("Value0", item.value0)
        .U16("BitsPerDot", item.bitsPerDot)
        .U16("Value4", item.value4)
        .U16("Value6", item.value6)
        .U16("DataOffset", kDataAt)
        .U16("SecondHalf", item.twoHalves ? 1 : 0)
        .Add(FieldType::U8, "Data", std::move(data));
}

namespace {

// Null means either that the slot does not name a table or that no sub-table has that name;
// callers treat the two alike. The pointer refers into source and is good while its sub-tables
// stay unchanged.
const SubTable* TableNamed(const DatabaseSource& source, const SlotRef& slot) {
    if (slot.kind != SlotRef::Kind::Table) return nullptr;
    for (const SubTable& table : source.subTables) {
        if (table.name == slot.table) return &table;
    }
    return nullptr;
}

// The first value of a field of the record, if it has one of that name.
std::optional<std::int64_t> FieldValue(const Record& record, std::string_view name) {
    for (const Field& f : record.fields) {
        if (f.name == name && !f.values.empty()) return f.values.front();
    }
    return std::nullopt;
}

}  // namespace

void CheckDalmorDotmaps(const DatabaseSource& source) {
    constexpr std::size_t kShinglerSlot = 3;
    constexpr std::size_t kDotmapSlot = 5;
    // The search begins at entry 1; entry 0 is not checked.
    for (std::size_t e = 1; e < source.entries.size(); ++e) {
        const DirectoryEntry& entry = source.entries[e];
        const SubTable* shinglers = TableNamed(source, entry.slots[kShinglerSlot]);
        if (shinglers == nullptr || shinglers->name == kCommonTable) continue;
        const SubTable* dotmaps = TableNamed(source, entry.slots[kDotmapSlot]);
        // Treating the common table as no table leads to the message that asks for a dot-map
        // sub-table, not to one about a missing item.
        if (dotmaps != nullptr && dotmaps->name == kCommonTable) dotmaps = nullptr;
        // The pairing is made per entry: two modes may share a shingler table and still name
        // different dot-map tables, so the records are gone through again for each mode.
        for (const Record& record : shinglers->records) {
            const auto type = FieldValue(record, "ConstructorType");
            const bool wantsDotmaps = type && (*type == static_cast<std::int64_t>(DalmorShinglerType::Dotmap) ||
                                               *type == static_cast<std::int64_t>(DalmorShinglerType::DotmapToo));
            if (!wantsDotmaps) continue;
            // A shingler has one MaskValue for each mask, so all fields are walked; FieldValue
            // would give just the first mask's.
            for (const Field& f : record.fields) {
                if (f.name != "MaskValue" || f.values.empty()) continue;
                const std::int64_t item = f.values.front();
                const bool found = dotmaps != nullptr &&
                                   std::any_of(dotmaps->records.begin(), dotmaps->records.end(),
                                               [item](const Record& r) { return r.key == item; });
                if (found) continue;
                const std::string where = "NameID " + std::to_string(entry.nameId) + ": shingler " +
                                          std::to_string(record.key) + " of sub-table '" + shinglers->name +
                                          "' takes dot-map item " + std::to_string(item) + ", ";
                const std::string message =
                    where + (dotmaps != nullptr ? "which sub-table '" + dotmaps->name + "' does not hold"
                                                : "but its Dotmap slot holds no dot maps (name a dotmap sub-table)");
                // The file and line go in front only when the entry knows where it was written.
                if (entry.place.file.empty()) throw SourceError(message);
                throw SourceError(entry.place.file + ":" + std::to_string(entry.place.line) + ": " + message);
            }
        }
    }
}

}  // namespace dbwrite
