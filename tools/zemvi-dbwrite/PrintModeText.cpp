/*
 * Turns the text lines of print-mode blocks into descriptions and hands them to the record
 * writers. PrintModeBlock::Open picks a block from the first token and gives it a number parser;
 * the caller then feeds the inner lines to Line, which fills the block's description, and ends
 * with Close, which appends the result to the sub-table. Numeric tokens pass a range check before
 * they are narrowed, and bad input leaves by an exception from Fail. TemplateBook is separate from
 * the blocks: it stores source lines between Start and the closing word, and Expand returns them
 * with the arguments filled in.
 */
#include "tools/zemvi-dbwrite/PrintModeText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "tools/zemvi-dbwrite/DalmorModeText.h"
#include "tools/zemvi-dbwrite/KestrinMaskerRecord.h"
#include "tools/zemvi-dbwrite/UberModeRecords.h"

namespace dbwrite {
namespace {

// Being noreturn lets value-returning functions such as Flag and Expand end in a call to Fail
// without a return statement after it.
[[noreturn]] void Fail(const std::string& message) { throw SourceError(message); }

// Shared base of the blocks below: it owns the number parser and offers the range-checked
// conversions, so that a derived block only has to deal with its own grammar.
class Block : public PrintModeBlock {
public:
    explicit Block(Number number) : number_(std::move(number)) {}

protected:
    std::int64_t N(const std::string& token) const { return number_(token); }
    template <typename T>
    T Small(const std::string& token, std::int64_t lo, std::int64_t hi, const char* what) const {
        // The value stays 64 bits wide until the range is checked. Casting first would turn 256
        // into 0 for an 8-bit field and the error would go unnoticed.
        const std::int64_t v = N(token);
        if (v < lo || v > hi) Fail(std::string(what) + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
        return static_cast<T>(v);
    }
    std::vector<std::int32_t> Words(const std::vector<std::string>& tokens, std::size_t from, std::size_t to) const {
        std::vector<std::int32_t> words;
        // The range joins the signed and the unsigned 32-bit ones, so a word may be written either
        // way: -1 and 4294967295 both end up as the same 32 bits.
        for (std::size_t i = from; i < to; ++i) words.push_back(Small<std::int32_t>(tokens[i], INT32_MIN, UINT32_MAX, "a word"));
        return words;
    }

private:
    Number number_;
};

class PmSpecBlock : public Block {
public:
    PmSpecBlock(Number number, Module module) : Block(std::move(number)), module_(module) {}
    // Dispatches on the first word and the token count together, so a known word with the wrong
    // number of values falls to the final error, which lists the accepted forms. The token list
    // must not be empty.
    void Line(const std::vector<std::string>& t) override {
        const std::string& w = t[0];
        if (w == "planes") {
            // Planes are appended, so a long map may be spread over several lines; 'machine' and
            // 'spec' overwrite their earlier value instead.
            for (std::size_t i = 1; i < t.size(); ++i) spec_.planeMap.push_back(Small<std::uint8_t>(t[i], 0, 255, "a plane"));
        } else if (w == "machine" && t.size() == 2) {
            spec_.stateMachine = Small<std::uint8_t>(t[1], 0, 255, "the state machine");
        } else if (w == "spec" && t.size() == 2) {
            spec_.specValue = Small<std::uint32_t>(t[1], 0, UINT32_MAX, "the PMSpec value");
        } else if (w == "store" && t.size() == 6) {
            spec_.storeInfo.push_back({Small<std::uint16_t>(t[1], 0, 65535, "a row value"),
                                       Small<std::uint16_t>(t[2], 0, 65535, "a resolution"),
                                       Small<std::uint16_t>(t[3], 0, 65535, "a resolution"),
                                       Small<std::uint8_t>(t[4], 0, 255, "divisions"),
                                       Small<std::uint8_t>(t[5], 0, 255, "a plane")});
        } else if (w == "division" && t.size() >= 3) {
            spec_.divisionRows = Small<std::uint8_t>(t[1], 0, 255, "rows");
            spec_.divisionColumns = Small<std::uint8_t>(t[2], 0, 255, "columns");
            // Rows and columns are replaced by a later 'division' line, while the order keeps
            // growing from line to line.
            for (std::size_t i = 3; i < t.size(); ++i) spec_.divisionOrder.push_back(Small<std::uint8_t>(t[i], 0, 255, "a division"));
        } else {
            Fail("a pmspec block holds 'planes P...', 'machine N', 'spec V', 'store ROW H V DIVISIONS PLANE' and "
                 "'division ROWS COLUMNS ORDER...', not '" + w + "'");
        }
    }
    void Close(SubTable& table) override { AddPmSpec(table, spec_, module_); }

private:
    Module module_;
    PmSpecDesc spec_;
};

class TransitionBlock : public Block {
public:
    // Reads the opening statement, which carries the whole condition; the elements follow one per
    // line through Line.
    TransitionBlock(const std::vector<std::string>& t, Number number, Module module)
        : Block(std::move(number)), module_(module) {
        if (t.size() < 4 || t[2] != "when") Fail("expected: transition ID when CONDITION PARAMS... [count N]");
        transition_.id = Small<std::uint32_t>(t[1], 0, 65535, "a transition id");
        const auto type = ConditionTypeByName(t[3]);
        std::size_t end = t.size();
        // The optional count is cut off the end before the parameters are read. At least six
        // tokens are required so that 'count' can't be the condition name itself. In 'transition 5
        // when C 1 2 count 3' the end moves from 8 to 6, leaving tokens 4 and 5 as parameters.
        if (end >= 6 && t[end - 2] == "count") {
            transition_.conditionCount = Small<std::uint32_t>(t[end - 1], 0, UINT32_MAX, "a count");
            end -= 2;
        }
        // A known condition name wins; otherwise 'type N' gives the condition by number, and its
        // parameters then start one token later, at 5 instead of 4.
        if (type) {
            transition_.conditionType = *type;
            transition_.conditionParams = Words(t, 4, end);
        } else if (t[3] == "type" && end >= 5) {
            transition_.conditionType = Small<std::uint32_t>(t[4], 0, UINT32_MAX, "a condition type");
            transition_.conditionParams = Words(t, 5, end);
        } else {
            Fail("unknown condition '" + t[3] + "'");
        }
        if (transition_.conditionParams.size() > 9) Fail("a condition holds at most nine parameters");
        // Checked here with no elements yet and again after each element, so that whatever the
        // check refuses is reported at the statement that brought it in and not only at Close.
        CheckTransition(transition_, module_);
    }
    // Parses one element: a name or 'type N', then the status, the parameters and an optional
    // trailer. For 'type 7 continue 1 2 trailer 9' the status is token 2, the parameters are
    // tokens 3 and 4, and the trailer is the 9.
    void Line(const std::vector<std::string>& t) override {
        ElementDesc e;
        std::size_t at = 1;
        if (const auto type = ElementTypeByName(t[0], module_)) {
            e.type = *type;
        } else if (t[0] == "type" && t.size() >= 3) {
            e.type = Small<std::uint32_t>(t[1], 0, UINT32_MAX, "an element type");
            at = 2;
        } else {
            Fail("unknown element '" + t[0] + "'");
        }
        // 'at' is the index of the status, 1 after a name and 2 after 'type N'. Without this test
        // an element given by name alone would read past the end of the tokens.
        if (at >= t.size()) Fail("an element needs its status (continue, yield or finished)");
        const auto status = StatusByName(t[at]);
        // Status names are tried first; any other token has to be a number that fits 32 bits.
        e.status = status ? *status : Small<std::uint32_t>(t[at], 0, UINT32_MAX, "a status");
        std::size_t end = t.size();
        // The first 'trailer' splits the rest of the line: words before it are parameters, words
        // after it go to the trailer. Without one, 'end' stays at the token count and the trailer
        // is left as it was.
        for (std::size_t i = at + 1; i < t.size(); ++i) {
            if (t[i] == "trailer") {
                e.trailer = Words(t, i + 1, t.size());
                end = i;
                break;
            }
        }
        e.params = Words(t, at + 1, end);
        transition_.elements.push_back(std::move(e));
        CheckTransition(transition_, module_);
    }
    void Close(SubTable& table) override { AddTransition(table, transition_, module_); }

private:
    Module module_;
    TransitionDesc transition_;
};

class ShinglerBlock : public Block {
public:
    // Reads the selector, then the optional words in any order. They are applied from left to
    // right, so when a word is repeated the last one counts.
    ShinglerBlock(const std::vector<std::string>& t, Number number, Module module)
        : Block(std::move(number)), module_(module) {
        if (t.size() < 2) Fail("expected: shingler SELECTOR [empty] [passes P] [resolution R R2] [h10 V] [h22 V]");
        shingler_.selector = Small<std::uint32_t>(t[1], 0, 65535, "a selector");
        for (std::size_t i = 2; i < t.size(); ++i) {
            // Takes the next token and moves the loop index with it, so the loop goes on behind
            // the value instead of reading it as a word.
            auto value = [&](const char* what) {
                if (i + 1 >= t.size()) Fail(std::string("'") + what + "' needs a value");
                return t[++i];
            };
            if (t[i] == "empty") {
                // 'empty' also sets the kind to 2; a 'kind' word further right still replaces that
                // number, while the empty mark stays.
                shingler_.kind = 2;
                shingler_.empty = true;
            } else if (t[i] == "kind") {
                shingler_.kind = Small<std::uint32_t>(value("kind"), 0, UINT32_MAX, "a kind");
            } else if (t[i] == "passes") {
                shingler_.passes = Small<std::uint16_t>(value("passes"), 0, 65535, "passes");
            } else if (t[i] == "resolution") {
                // Two statements keep the two reads in source order; as arguments of one call
                // their order would not be fixed.
                shingler_.maskResolution = Small<std::uint16_t>(value("resolution"), 0, 65535, "a resolution");
                shingler_.secondMaskResolution = Small<std::uint16_t>(value("resolution"), 0, 65535, "a resolution");
            } else if (t[i] == "h10") {
                shingler_.headerValue10 = Small<std::int16_t>(value("h10"), -32768, 32767, "h10");
            } else if (t[i] == "h22") {
                shingler_.headerValue22 = Small<std::int16_t>(value("h22"), -32768, 32767, "h22");
            } else {
                Fail("unknown shingler word '" + t[i] + "'");
            }
        }
    }
    // Builds one entry from keyword and value groups. 'masker' and 'params' take everything up to
    // the end of the line, so they have to come last.
    void Line(const std::vector<std::string>& t) override {
        if (t[0] != "entry") Fail("a shingler block holds 'entry ...' lines, not '" + t[0] + "'");
        ShinglerEntryDesc e;
        for (std::size_t i = 1; i < t.size(); ++i) {
            // The reference is bound before value() moves the index, so error messages still name
            // the keyword and not its value.
            const std::string& key = t[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= t.size()) Fail("'" + key + "' needs a value");
                return t[++i];
            };
            auto s16 = [&]() { return Small<std::int16_t>(value(), -32768, 32767, key.c_str()); };
            auto u8 = [&]() { return Small<std::uint8_t>(value(), 0, 255, key.c_str()); };
            if (key == "kind") e.kind = Small<std::uint32_t>(value(), 0, UINT32_MAX, "a kind");
            else if (key == "pen") e.penId = u8();
            else if (key == "type") e.maskType = u8();
            else if (key == "subsweeps") e.subSweeps = u8();
            else if (key == "a") e.valueA = s16();
            else if (key == "rowshift") e.rowShift = s16();
            else if (key == "d") e.valueD = s16();
            else if (key == "b") e.valueB = s16();
            else if (key == "r24") e.r24 = s16();
            else if (key == "r26") e.r26 = s16();
            else if (key == "enable") e.replacementEnable = s16();
            else if (key == "flags") e.replacerFlags = s16();
            else if (key == "shared") e.sharesMasks = true;
            else if (key == "levels") {
                // The list replaces earlier levels and runs while tokens start with a digit, so
                // the next keyword ends it. A negative number ends it too and is then refused as
                // an unknown word.
                e.levels.clear();
                while (i + 1 < t.size() && !t[i + 1].empty() && (std::isdigit(static_cast<unsigned char>(t[i + 1][0])) != 0)) {
                    e.levels.push_back(Small<std::uint8_t>(t[++i], 0, 255, "a level"));
                }
                e.levelCount = static_cast<std::uint8_t>(e.levels.size());
            } else if (key == "levelcount") {
                // Overrides the count taken from the list when it stands after 'levels'. Before
                // it, the list wins: 'levelcount 5 levels 10 20' leaves a count of 2.
                e.levelCount = u8();
            } else if (key == "mask") {
                // Takes three tokens: rows, columns and the name of the pattern.
                e.maskRows = Small<std::uint16_t>(value(), 0, 65535, "mask rows");
                e.maskColumns = Small<std::uint16_t>(value(), 0, 65535, "mask columns");
                const std::string& name = value();
                const auto pattern = MaskPatternByName(name);
                if (!pattern) Fail("unknown mask pattern '" + name + "' (full, columns, rows or checkerboard)");
                e.pattern = *pattern;
            } else if (key == "values") {
                e.maskValueA = Small<std::int32_t>(value(), INT32_MIN, INT32_MAX, "a value");
                e.maskValueB = Small<std::int32_t>(value(), INT32_MIN, INT32_MAX, "a value");
            } else if (key == "masker" && module_ == Module::Kestrin) {
                // For other modules 'masker' falls through to the unknown-word error. Here the
                // remaining tokens go to the Kestrin parser, along with this block's number parser
                // so that numbers are read the same way.
                const std::vector<std::string> rest(t.begin() + static_cast<std::ptrdiff_t>(i) + 1, t.end());
                e.maskerRecord = ParseKestrinMasker(rest, [this](const std::string& token) { return N(token); }).Write();
                // Ends the loop, since the parser above was given every remaining token.
                i = t.size();
            } else if (key == "params") {
                while (i + 1 < t.size()) e.maskerParameters.push_back(Small<std::uint32_t>(t[++i], 0, UINT32_MAX, "a word"));
            } else {
                Fail("unknown entry word '" + key + "'");
            }
        }
        shingler_.entries.push_back(std::move(e));
    }
    void Close(SubTable& table) override { AddShingler(table, shingler_, module_); }

private:
    Module module_;
    ShinglerDesc shingler_;
};


// A computed print mode: the general values, then one `plane P ...` line per
// described plane.
class UberBlock : public Block {
public:
    using Block::Block;
    // Fills the general values; each kind of line may come in any order, because completeness is
    // only tested in Close.
    void Line(const std::vector<std::string>& t) override {
        const std::string& w = t[0];
        auto u16 = [&](const std::string& token, const char* what) { return Small<std::uint16_t>(token, 0, 65535, what); };
        auto u8 = [&](const std::string& token, const char* what) { return Small<std::uint8_t>(token, 0, 255, what); };
        if (w == "data" && (t.size() == 3 || t.size() == 5)) {
            mode_.blackResX = u16(t[1], "a resolution");
            mode_.blackResY = u16(t[2], "a resolution");
            // Without its own pair of values colour takes the black resolution: 'data 600 300'
            // sets both sides to 600 x 300.
            mode_.colorResX = t.size() == 5 ? u16(t[3], "a resolution") : mode_.blackResX;
            mode_.colorResY = t.size() == 5 ? u16(t[4], "a resolution") : mode_.blackResY;
        } else if (w == "bits" && t.size() == 3) {
            mode_.blackBits = u8(t[1], "a bit depth");
            mode_.colorBits = u8(t[2], "a bit depth");
        } else if (w == "machine" && t.size() == 2) {
            mode_.machine = u8(t[1], "the state machine");
        } else if (w == "percent" && t.size() == 2) {
            mode_.percent = u8(t[1], "the percentage");
        } else if (w == "units" && t.size() == 2) {
            mode_.units = u16(t[1], "units");
        } else if (w == "minadvance" && t.size() == 2) {
            mode_.minAdvance = u16(t[1], "the shortest advance");
        } else if (w == "planeset" && t.size() >= 2) {
            const auto set = Small<std::size_t>(t[1], 0, 3, "a plane set");
            for (std::size_t i = 2; i < t.size(); ++i) {
                // Each plane becomes one bit and is merged with what the set already holds:
                // 'planeset 1 0 3' gives set 1 the mask 1 | 8 = 9. Naming a plane twice in the
                // same set changes nothing.
                mode_.planeSets[set] |= static_cast<std::uint8_t>(1u << Small<int>(t[i], 0, 5, "a plane"));
            }
        } else if (w == "flags") {
            for (std::size_t i = 1; i < t.size(); ++i) mode_.flags |= Flag(t[i]);
        } else if (w == "plane" && t.size() >= 2) {
            Plane(t);
        } else {
            Fail("an uber block holds 'data X Y [CX CY]', 'bits BLACK COLOUR', 'machine N', 'percent N', 'units N', "
                 "'minadvance N', 'planeset SET PLANE...', 'flags WORD...' and 'plane P ...', not '" + w + "'");
        }
    }
    void Close(SubTable& table) override {
        // Zero stands for a line that was not given, so an explicit 0 for one of these values is
        // refused in the same way.
        if (mode_.blackResX == 0 || mode_.blackBits == 0 || mode_.machine == 0) {
            Fail("an uber block needs its 'data', 'bits' and 'machine' lines");
        }
        // AddUberMode sets uberMode, so this also refuses a second uber block in the same
        // sub-table, besides one that follows other records.
        if (!table.records.empty() || table.uberMode) Fail("a computed print mode has a sub-table of its own");
        AddUberMode(table, mode_);
    }

private:
    static std::uint8_t Flag(const std::string& word) {
        if (word == "replacement") return kUberReplacement;
        if (word == "memory") return kUberMemoryOption;
        if (word == "overload-side") return kUberOverloadSide;
        if (word == "depletion") return kUberDepletion;
        Fail("unknown flag '" + word + "' (replacement, memory, overload-side or depletion)");
    }

    // Looks at the first character only, to tell a list value from the next keyword; the number
    // parser still judges the whole token.
    static bool IsNumber(const std::string& token) {
        return !token.empty() && std::isdigit(static_cast<unsigned char>(token[0])) != 0;
    }

    // Reads one plane into a local description and stores it at the end, so the slot in mode_
    // stays empty until the whole line has been accepted.
    void Plane(const std::vector<std::string>& t) {
        const auto p = Small<std::size_t>(t[1], 0, 5, "a plane");
        if (mode_.planes[p]) Fail("plane " + t[1] + " is described twice");
        UberPlaneDesc d;
        for (std::size_t i = 2; i < t.size(); ++i) {
            const std::string& key = t[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= t.size()) Fail("'" + key + "' needs a value");
                return t[++i];
            };
            auto u16 = [&]() { return Small<std::uint16_t>(value(), 0, 65535, key.c_str()); };
            auto u8 = [&]() { return Small<std::uint8_t>(value(), 0, 255, key.c_str()); };
            // Collects the numbers that follow the keyword and needs at least one. The next word
            // that does not start with a digit ends the list and is read as a keyword.
            auto list = [&]() {
                std::vector<std::uint8_t> values;
                while (i + 1 < t.size() && IsNumber(t[i + 1])) values.push_back(Small<std::uint8_t>(t[++i], 0, 255, key.c_str()));
                if (values.empty()) Fail("'" + key + "' needs its values");
                return values;
            };
            // When 'pens' is missing the mask stays unset, which is different from a given 0: only
            // the unset one is later replaced by the plane's default.
            if (key == "pens") d.penMask = Small<std::uint32_t>(value(), 0, UINT32_MAX, "a pen mask");
            else if (key == "direction") d.direction = Small<std::uint32_t>(value(), 0, UINT32_MAX, "a direction");
            else if (key == "nozzles") d.nozzleRes = u16();
            else if (key == "swath") d.maxSwath = u16();
            else if (key == "maskwidth") d.maskWidth = u16();
            else if (key == "overlap") d.overlap = u16();
            else if (key == "stagger") d.stagger = u16();
            else if (key == "sine") d.sine = u16();
            else if (key == "maskerflags") d.maskerFlags = u16();
            else if (key == "margin") d.margin = u16();
            else if (key == "subadvance") d.subSweepAdvance = u16();
            else if (key == "fulltaper") d.planeFlags |= 1u;
            else if (key == "lineartaper") d.planeFlags |= 2u;
            else if (key == "overload") d.overload = u8();
            else if (key == "passes") d.passes = u8();
            else if (key == "subsweeps") d.subSweeps = u8();
            else if (key == "slow") d.slowSpeed = u8();
            else if (key == "levels") d.levels = list();
            else if (key == "speeds") d.speeds = list();
            else Fail("unknown plane word '" + key + "'");
        }
        // These limits match the fixed arrays of the plane record, which has 8 bytes for levels
        // and 4 for speeds. Tighter limits that depend on the bit depth are left to CheckUberMode.
        if (d.levels.size() > 8 || d.speeds.size() > 4) Fail("a plane record holds 8 drop levels and 4 speeds");
        mode_.planes[p] = std::move(d);
    }

    UberModeDesc mode_;
};

}  // namespace

// The parser is moved into the block, so the block can outlive the caller's copy. The token list
// must hold at least one token.
std::unique_ptr<PrintModeBlock> PrintModeBlock::Open(const std::vector<std::string>& tokens, Number number,
                                                     Module module) {
    const std::string& w = tokens[0];
    if (module == Module::Dalmor) {
        // Dalmor gets the first look at the statement, and only what it doesn't open goes on to
        // the common blocks. The parser is not moved here because those blocks may still need it.
        if (auto block = OpenDalmorBlock(tokens, number)) return block;
    }
    if (w == "pmspec") {
        if (tokens.size() != 1) Fail("expected: pmspec");
        return std::make_unique<PmSpecBlock>(std::move(number), module);
    }
    if (w == "transition") return std::make_unique<TransitionBlock>(tokens, std::move(number), module);
    if (w == "shingler") return std::make_unique<ShinglerBlock>(tokens, std::move(number), module);
    if (w == "uber") {
        if (tokens.size() != 1) Fail("expected: uber");
        return std::make_unique<UberBlock>(std::move(number));
    }
    // Null is not an error here: it tells the caller that the statement is something other than a
    // print-mode block.
    return nullptr;
}

}  // namespace dbwrite

namespace dbwrite {

// Begins collecting under a new name. Names are unique, so Expand can stop at the first match. A
// template without parameters is allowed.
void TemplateBook::Start(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2) Fail("expected: template NAME PARAM...");
    for (const Template& t : templates_) {
        if (t.name == tokens[1]) Fail("template '" + tokens[1] + "' is given twice");
    }
    templates_.push_back(Template{tokens[1], {tokens.begin() + 2, tokens.end()}, {}});
    // Points into the vector, so it is taken after push_back, which may move the elements, and it
    // holds only until the next template is added.
    collecting_ = &templates_.back();
}

// Call it only while Collecting() is true, as it writes through collecting_ unchecked. The raw
// line is stored and the tokens serve just to spot the end; 'endtemplate' followed by another word
// is kept as an ordinary line.
bool TemplateBook::Keep(const std::string& line, const std::vector<std::string>& tokens) {
    if (tokens.size() == 1 && tokens[0] == "endtemplate") {
        collecting_ = nullptr;
        return false;
    }
    collecting_->lines.push_back(line);
    return true;
}

std::vector<std::string> TemplateBook::Expand(const std::vector<std::string>& tokens) const {
    if (tokens.size() < 2) Fail("expected: use TEMPLATE ARG...");
    for (const Template& t : templates_) {
        if (t.name != tokens[1]) continue;
        // The first two tokens are 'use' and the name, so 'use T a b' passes two arguments;
        // argument i is token 2 + i.
        if (tokens.size() - 2 != t.params.size()) {
            Fail("template '" + t.name + "' takes " + std::to_string(t.params.size()) + " arguments");
        }
        // Longer names first, so that $AB is not read as $A followed by B.
        std::vector<std::size_t> order(t.params.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Names of equal length may come in any order, since two different names of the same
        // length can't be the start of one another.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return t.params[a].size() > t.params[b].size();
        });
        // Works on a copy, so the stored template keeps its $ names for the next use.
        std::vector<std::string> lines = t.lines;
        for (std::string& line : lines) {
            for (std::size_t i : order) {
                const std::string key = "$" + t.params[i];
                for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
                    line.replace(at, key.size(), tokens[2 + i]);
                    // Steps over the inserted text, so an argument that contains its own $NAME is
                    // not replaced again without end. Names handled later in the order do look
                    // inside the inserted text.
                    at += tokens[2 + i].size();
                    // Tested after each replacement, so a growing line is stopped as soon as it
                    // passes the limit and not after all its replacements are done.
                    if (line.size() > kMaxLineLength) {
                        Fail("using template '" + t.name + "' gives a line longer than " +
                             std::to_string(kMaxLineLength) + " characters");
                    }
                }
            }
        }
        return lines;
    }
    Fail("no template '" + tokens[1] + "'");
}

}  // namespace dbwrite
