/*
 * Turns print-mode descriptions into the fields of sub-table records, appended in stored order.
 * Element, condition and status names become numbers by their place in the name arrays. Dalmor's
 * element names, PMSpec and transitions go to its own functions, while orvel and kestrin share the
 * code here and part ways mainly in element numbers and shingler entries. For a Shingler,
 * PatternPass decides the pixels of each pass, PackMask packs them, and the results go behind the
 * fixed-size parts at offsets worked out before the first field is written.
 */
#include "tools/zemvi-dbwrite/PrintModeRecords.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "tools/zemvi-dbwrite/DalmorModeRecords.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace dbwrite {
namespace {

// The position in this array is the stored type number, so inserting or reordering names changes
// what gets written. The print types sit at 5 to 11, which the trailer limits below rely on.
constexpr std::array<const char*, 24> kElementNames = {
    "AdvanceUntil", "Advance",        "AdvanceMod",      "AdvanceSmartPass", "AdvanceSmartPassMod", "PrintK",
    "PrintColor1",  "PrintColor2",    "PrintColor3",     "PrintKColor1",     "PrintKColor2",        "PrintKColor3",
    "SetModIndex",  "AdvanceModIndex", "AdvancePos",     "AdvanceBop",       "SetSweepValue",       "SetSweepPair",
    "RowRangeOp",   "SetStoreValue",  "IncModifier",     "ClearModifier",    "Unknown",             "Empty"};

constexpr std::array<const char*, 11> kConditionNames = {
    "SmartPass",       "Distance",         "DistanceAbs", "Constant",        "Accumulate", "PageEndInWindow",
    "PositionInWindow", "DataBeyond",      "DataBeyondPosition", "AdvanceDistance", "CountMod"};

// The position is the stored status number: "yield" is 1.
constexpr std::array<const char*, 3> kStatusNames = {"continue", "yield", "finished"};

// Exact, case-sensitive match that gives the position of the name, or nullopt when it is absent.
template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<const char*, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

constexpr std::uint32_t kFirstTrailerType = 5;
constexpr std::uint32_t kLastTrailerType = 11;
constexpr std::size_t kConditionWords = 9;
// Byte sizes of what AddShingler writes: the header is two 32-bit and eight 16-bit fields, 8 + 16
// = 24. Mask offsets are computed from these sizes, so adding or widening a field there must
// change the constant too, or the offsets point into the wrong bytes.
constexpr std::size_t kShinglerHeader = 24;
constexpr std::size_t kShinglerEntry = 36;
constexpr std::size_t kKestrinShinglerEntry = 20;
constexpr std::size_t kLevelRecord = 20;

std::size_t Align4(std::size_t n) { return (n + 3) / 4 * 4; }

std::vector<std::int64_t> Widen(std::span<const std::int32_t> values) { return {values.begin(), values.end()}; }

}  // namespace

std::optional<std::uint32_t> ElementTypeByName(std::string_view name, Module module) {
    if (module == Module::Dalmor) return DalmorElementTypeByName(name);
    if (module == Module::Kestrin) {
        // Kestrin lacks the two modifier types at 20 and 21, so "Unknown" and "Empty" move down
        // from 22 and 23. They are matched before the shared array, which would give the higher
        // numbers.
        constexpr std::uint32_t kUnknown = 20;
        constexpr std::uint32_t kEmpty = 21;
        if (name == "Unknown") return kUnknown;
        if (name == "Empty") return kEmpty;
        const auto type = IndexOf(kElementNames, name);
        // Rejects "IncModifier" and "ClearModifier", whose positions 20 and 21 mean something else
        // in kestrin.
        return type && *type < kUnknown ? type : std::nullopt;
    }
    return IndexOf(kElementNames, name);
}
std::optional<std::uint32_t> ConditionTypeByName(std::string_view name) { return IndexOf(kConditionNames, name); }
std::optional<std::uint32_t> StatusByName(std::string_view name) { return IndexOf(kStatusNames, name); }
const char* ElementTypeName(std::uint32_t type) { return type < kElementNames.size() ? kElementNames[type] : "?"; }
const char* ConditionTypeName(std::uint32_t type) {
    return type < kConditionNames.size() ? kConditionNames[type] : "?";
}

std::optional<MaskPattern> MaskPatternByName(std::string_view name) {
    if (name == "full") return MaskPattern::Full;
    if (name == "columns") return MaskPattern::Columns;
    if (name == "rows") return MaskPattern::Rows;
    if (name == "checkerboard") return MaskPattern::Checkerboard;
    return std::nullopt;
}

// One entry takes 8 bytes: three 16-bit and two 8-bit fields. The record is returned so that the
// caller can append to it.
Record& AddStoreInfo(SubTable& table, const std::vector<StoreInfoDesc>& entries) {
    Record& store = table.Add(3, "StoreInfo");
    for (const StoreInfoDesc& e : entries) {
        store.U16("RowValue", e.rowValue)
            .U16("HorizontalResolution", e.horizontalResolution)
            .U16("VerticalResolution", e.verticalResolution)
            .U8("Divisions", e.divisions)
            .U8("Plane", e.plane);
    }
    return store;
}

void AddPmSpec(SubTable& table, const PmSpecDesc& spec, Module module) {
    if (module == Module::Dalmor) return AddDalmorPmSpec(table, spec);
    if (spec.planeMap.size() > 20) throw SourceError("a plane map holds at most 20 bytes");
    std::vector<std::uint8_t> map = spec.planeMap;
    // The map takes a fixed 20 bytes, which puts StateMachine at offset 20; PlaneMapLength below
    // keeps the real length, taken from the unpadded map.
    map.resize(20, 0);
    table.Add(1, "PMSpec")
        .Bytes("PlaneMap", map)
        .U8("StateMachine", spec.stateMachine)
        .U8("StoreInfoCount", static_cast<std::int64_t>(spec.storeInfo.size()))
        .U8("PlaneMapLength", static_cast<std::int64_t>(spec.planeMap.size()))
        .U8("Zero23", 0)
        .U8("DivisionRows", spec.divisionRows)
        .U8("DivisionColumns", spec.divisionColumns)
        .U16("Zero26", 0)
        .U32("SpecValue", spec.specValue);
    Record& store = AddStoreInfo(table, spec.storeInfo);
    // With no entries key 3 still gets 8 zero bytes, the size of one entry, while StoreInfoCount
    // stays 0.
    if (spec.storeInfo.empty()) store.Zero("NoEntries", 8);
    // The empty order decides the sharing, not the division rows and columns.
    if (spec.divisionOrder.empty()) {
        table.Alias(2, 3);
    } else {
        table.Add(2, "DivisionOrder").Bytes("Order", spec.divisionOrder);
    }
}

void CheckTransition(const TransitionDesc& transition, Module module) {
    if (module == Module::Dalmor) CheckDalmorTransition(transition);
}

// Shared writer for the module layouts: the layout supplies the trailer range, the trailer length
// and the element names used in field labels and messages.
void WriteTransition(SubTable& table, const TransitionDesc& transition, const TransitionLayout& layout) {
    Record& r = table.Add(transition.id, std::string("Transition ") + std::to_string(transition.id));
    std::vector<std::int32_t> condition = transition.conditionParams;
    // Must be taken before the resize below, after which the size would be 9 for every transition.
    // Two parameters give count 2 followed by nine words, seven of them zero.
    const auto count = static_cast<std::int64_t>(transition.conditionCount.value_or(
        static_cast<std::uint32_t>(condition.size())));
    condition.resize(kConditionWords, 0);
    r.U32("Id", transition.id)
        .U32("ConditionType", transition.conditionType)
        .U32("ConditionCount", count)
        .Add(FieldType::I32, "ConditionParams", Widen(condition), 12);
    const std::string words = layout.trailerWordsText;
    for (const ElementDesc& e : transition.elements) {
        const std::string name = layout.elementName(e.type);
        r.U32(name + ".Type", e.type).U32(name + ".Status", e.status).U32(name + ".Count",
                                                                          static_cast<std::int64_t>(e.params.size()));
        if (!e.params.empty()) r.Add(FieldType::I32, name + ".Params", Widen(e.params));
        const bool wantsTrailer = e.type >= layout.firstTrailerType && e.type <= layout.lastTrailerType;
        // A trailer of the wrong length is refused for every type, before the test of whether the
        // type takes one.
        if (e.trailer && e.trailer->size() != layout.trailerWords) {
            throw SourceError(name + ": a trailer has " + words + " words");
        }
        if (wantsTrailer && e.trailer) r.Add(FieldType::I32, name + ".Trailer", Widen(*e.trailer));
        // Trailer and type must agree both ways: a print type without one and another type with
        // one both throw.
        if (wantsTrailer != e.trailer.has_value()) {
            throw SourceError(name + (wantsTrailer ? " needs the " + words + " trailer words" : " takes no trailer"));
        }
    }
}

void AddTransition(SubTable& table, const TransitionDesc& transition, Module module) {
    if (module == Module::Dalmor) return AddDalmorTransition(table, transition);
    WriteTransition(table, transition, {kFirstTrailerType, kLastTrailerType, 6, "six", ElementTypeName});
}

// Returns -1 when the pixel fires on every pass, which callers must test before comparing with a
// pass number. The early return keeps a pass count of 0 away from the modulo.
int PatternPass(MaskPattern pattern, int row, int column, int passes) {
    if (passes <= 0) return 0;
    switch (pattern) {
    case MaskPattern::Full: return -1;
    case MaskPattern::Columns: return column % passes;
    case MaskPattern::Rows: return row % passes;
    case MaskPattern::Checkerboard: return (row + column) % passes;
    }
    return 0;
}

// Bad dimensions, or rows that don't divide evenly into sub-sweeps, give an empty result, which
// AddShingler stores as offset 0.
std::vector<std::uint8_t> PackMask(std::span<const std::uint8_t> pixels, int rows, int columns, int maskType,
                                   int subSweeps, int unit) {
    if (rows <= 0 || columns <= 0 || subSweeps <= 0 || rows % subSweeps != 0) return {};
    const int bits = maskType <= 2 ? 1 : maskType <= 4 ? 2 : 4;
    // One block holds one sub-sweep of one half, rounded up to 4 bytes and then to whole units.
    // With 4 rows, 8 columns, 2 sub-sweeps and 1 bit, 16 bits make 2 bytes, so the block is 4; a
    // unit of 8 makes it 8.
    std::size_t block = Align4((static_cast<std::size_t>(rows / subSweeps) * columns * bits + 7) / 8);
    if (unit > 0) block = (block + unit - 1) / unit * unit;
    std::vector<std::uint8_t> packed(2 * subSweeps * block, 0);
    for (int half = 0; half < 2; ++half) {
        for (int s = 0; s < subSweeps; ++s) {
            // Each sub-sweep starts on its own block, leaving the padding of the previous one
            // zero. In the 4-byte example, half 1, sub-sweep 1 starts at (2 + 1) * 4 * 8 = bit 96,
            // byte 12.
            std::size_t bit = (static_cast<std::size_t>(half) * subSweeps + s) * block * 8;
            for (int k = 0; k < columns; ++k) {
                const int c = half == 0 ? k : columns - 1 - k;
                for (int r = s; r < rows; r += subSweeps) {
                    const unsigned value = pixels[static_cast<std::size_t>(r) * columns + c] & ((1u << bits) - 1);
                    // Pixels fill a byte from its high bits: at 2 bits each, the second pixel has
                    // bit % 8 = 2 and shifts by 4. Widths of 1, 2 and 4 divide 8, so no pixel
                    // straddles two bytes.
                    packed[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
                    bit += static_cast<std::size_t>(bits);
                }
            }
        }
    }
    if (unit > 0) {
        for (int s = 0; s < subSweeps; ++s) {
            // Skips the first half's blocks, so just the mirrored half is reordered. Units swap
            // places end for end, but the bytes inside a unit keep their order; a middle unit
            // stays put.
            auto first = packed.begin() + static_cast<std::ptrdiff_t>((subSweeps + s) * block);
            const std::size_t groups = block / static_cast<std::size_t>(unit);
            for (std::size_t g = 0; g < groups / 2; ++g) {
                std::swap_ranges(first + static_cast<std::ptrdiff_t>(g * unit),
                                 first + static_cast<std::ptrdiff_t>((g + 1) * unit),
                                 first + static_cast<std::ptrdiff_t>((groups - 1 - g) * unit));
            }
        }
    }
    return packed;
}

void AddShingler(SubTable& table, const ShinglerDesc& shingler, Module module) {
    const bool kestrin = module == Module::Kestrin;
    constexpr std::uint32_t kKestrinNone = 6;
    const std::size_t entrySize = kestrin ? kKestrinShinglerEntry : kShinglerEntry;
    Record& r = table.Add(shingler.selector, "Shingler " + std::to_string(shingler.selector));
    const std::size_t passes = shingler.passes;
    // Entries that share masks get no level records, so they must not count towards the offsets.
    std::size_t owners = 0;
    for (const ShinglerEntryDesc& e : shingler.entries) owners += e.sharesMasks ? 0 : 1;
    // Mask bytes follow the level records, each piece on a 4-byte boundary.
    struct Piece {
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Piece> pieces;
    // First byte after the level records, counted from the start of the record. For orvel with 2
    // entries, one of them sharing, and 2 passes: 24 + 2 * 36 + 1 * 2 * 20 = 136.
    std::size_t next = kShinglerHeader + shingler.entries.size() * entrySize + owners * passes * kLevelRecord;
    // Reserves room for a piece and returns its offset; empty bytes reserve nothing and return 0.
    // A 5-byte piece at 136 is padded to 8, so the next starts at 144.
    auto place = [&](std::vector<std::uint8_t> bytes) -> std::uint32_t {
        if (bytes.empty()) return 0;
        const std::size_t at = next;
        next += Align4(bytes.size());
        bytes.resize(Align4(bytes.size()), 0);
        pieces.push_back(Piece{std::move(bytes)});
        return static_cast<std::uint32_t>(at);
    };
    struct Level {
        std::uint16_t rows, columns;
        std::uint32_t data, packed;
        std::int32_t a, b;
    };
    std::vector<Level> levels;
    for (const ShinglerEntryDesc& e : shingler.entries) {
        if (e.sharesMasks) continue;
        for (std::size_t p = 0; p < passes; ++p) {
            Level level{e.maskRows, e.maskColumns, 0, 0, e.maskValueA, e.maskValueB};
            // A generated mask stores the masker's parameters in place of pixels: the record bytes
            // first, then the words in little-endian order. Every pass gets its own copy, and
            // MaskData stays 0.
            if (e.kind == 4) {
                std::vector<std::uint8_t> words = e.maskerRecord;
                for (std::uint32_t w : e.maskerParameters) {
                    for (int b = 0; b < 4; ++b) words.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
                }
                level.packed = place(std::move(words));
            } else if (e.maskRows > 0 && e.maskColumns > 0) {
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(e.maskRows) * e.maskColumns, 0);
                for (int row = 0; row < e.maskRows; ++row) {
                    for (int c = 0; c < e.maskColumns; ++c) {
                        const int pass = PatternPass(e.pattern, row, c, static_cast<int>(passes));
                        // The pixel is 1 on its own pass and 0 on the others; -1 sets it on all of
                        // them.
                        pixels[static_cast<std::size_t>(row) * e.maskColumns + c] =
                            pass < 0 || pass == static_cast<int>(p) ? 1 : 0;
                    }
                }
                // The packed form is placed before the unpacked one, and a valueD of 0 or less
                // means no unit grouping.
                level.packed = place(PackMask(pixels, e.maskRows, e.maskColumns, e.maskType, e.subSweeps, e.valueD));
                level.data = place(PixelsToMaskSet(pixels, e.maskRows, e.maskColumns));
            }
            // Pushed even when the entry has no mask, because the offsets count one record per
            // pass for each owning entry.
            levels.push_back(level);
        }
    }
    r.U32("Selector", shingler.selector)
        .U32("Kind", kestrin && shingler.empty ? kKestrinNone : shingler.kind)
        .U16("EntryCount", static_cast<std::int64_t>(shingler.entries.size()))
        .I16("H10", shingler.headerValue10)
        .U16("NotRead12", 0)
        .U16("PassCount", shingler.passes)
        .U16("NotRead16", 0)
        .U16("MaskResolution", shingler.maskResolution)
        .U16("SecondMaskResolution", shingler.secondMaskResolution)
        .I16("H22", shingler.headerValue22);
    for (const ShinglerEntryDesc& e : shingler.entries) {
        // Kestrin's flag is the reverse of the other layout's: 1 when the entry owns level
        // records, where SharedMasks is 1 when it doesn't. Its sub-sweep count is also 16 bits
        // wide, and level values aren't stored.
        if (kestrin) {
            r.U32("EntryKind", e.kind)
                .U8("LevelCount", e.levelCount)
                .U8("MaskType", e.maskType)
                .U16("SubSweeps", e.subSweeps)
                .I16("ValueA", e.valueA)
                .I16("RowShift", e.rowShift)
                .U8("PenId", e.penId)
                .U8("NotRead13", 0)
                .I16("AlignmentUnit", e.valueD)
                .U16("HasLevelRecords", e.sharesMasks ? 0 : 1)
                .U16("NotRead18", 0);
            continue;
        }
        if (e.levels.size() > 8) throw SourceError("a shingler entry holds at most 8 level values");
        std::vector<std::uint8_t> lv = e.levels;
        lv.resize(8, 0);
        r.U32("EntryKind", e.kind)
            .U8("LevelCount", e.levelCount)
            .U8("MaskType", e.maskType)
            .U8("SubSweeps", e.subSweeps)
            .U8("PenId", e.penId)
            .I16("ValueA", e.valueA)
            .I16("RowShift", e.rowShift)
            .I16("ValueD", e.valueD)
            .U16("SharedMasks", e.sharesMasks ? 1 : 0)
            .U16("NotRead16", 0)
            .I16("ReplacementEnable", e.replacementEnable)
            .I16("ReplacerFlags", e.replacerFlags)
            .I16("ValueB", e.valueB)
            .I16("R24", e.r24)
            .I16("R26", e.r26)
            .Bytes("Levels", lv);
    }
    // Order is owning entry by owning entry, pass by pass within each, as the list was filled.
    for (const Level& level : levels) {
        r.U16("Rows", level.rows)
            .U16("Columns", level.columns)
            .U32("MaskData", level.data)
            .U32("Packed", level.packed)
            .I32("ValueA", level.a)
            .I32("ValueB", level.b);
    }
    // Must follow the order of the place() calls, with nothing written in between, since the level
    // records already hold these offsets.
    for (const Piece& piece : pieces) r.Bytes("Mask", piece.bytes);
}

}  // namespace dbwrite
