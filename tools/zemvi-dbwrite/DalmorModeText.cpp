// The three-pen module's own print-mode blocks in the text form: `shingler`
// (mask records per plane), `pentemp` and `dotmap` (README.md next to this
// file).  PMSpec and transition blocks share the common form; their records
// are written in the module's layout.
#include "tools/zemvi-dbwrite/DalmorModeText.h"

#include <climits>

#include "tools/zemvi-dbwrite/DalmorModeRecords.h"

namespace dbwrite {
namespace {

// Throws without a file or line; the parser catches the SourceError and puts the place of the
// current line in front of it.
[[noreturn]] void Fail(const std::string& message) { throw SourceError(message); }

// Base of the three block types: it holds the parser's number reader and the two helpers that
// check a range and walk keyword lines.
class DalmorBlock : public PrintModeBlock {
public:
    explicit DalmorBlock(Number number) : number_(std::move(number)) {}

protected:
    template <typename T>
    T Small(const std::string& token, std::int64_t lo, std::int64_t hi, const char* what) const {
        // The range is tested on the 64-bit value before the cast, so 65536 for a 16-bit field is
        // refused instead of wrapping to 0. The cast itself is unchecked, so callers must pass
        // bounds that fit T.
        const std::int64_t v = number_(token);
        if (v < lo || v > hi) {
            Fail(std::string(what) + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
        }
        return static_cast<T>(v);
    }

    // Walks `KEY VALUE...` words from `from` on.
    template <typename Fn>
    static void Words(const std::vector<std::string>& t, std::size_t from, Fn word) {
        // The index is shared with `value` below: each call takes one more token, so a key uses up
        // as many words as its handler asks for. In `resolution 300 600` two calls move `i` to
        // 600, and the loop then steps to the next key.
        for (std::size_t i = from; i < t.size(); ++i) {
            const std::string& key = t[i];
            auto value = [&]() -> const std::string& {
                // `key` is bound to the keyword's own token and does not move with `i`, so the
                // message names the key even when its second or third value is the one absent.
                if (i + 1 >= t.size()) Fail("'" + key + "' needs a value");
                return t[++i];
            };
            word(key, value);
        }
    }

private:
    // Turns a token into a 64-bit number; handed in by the parser, so blocks read numbers by the
    // same rules as other lines.
    Number number_;
};

// Takes its settings from the opening line in the constructor, gathers one mask per line and hands
// the whole description over in Close.
class ShinglerBlock : public DalmorBlock {
public:
    ShinglerBlock(const std::vector<std::string>& t, Number number) : DalmorBlock(std::move(number)) {
        if (t.size() < 2) {
            Fail("expected: shingler SELECTOR [stored|dotmap|dotmap2|empty] [passes P] [resolution R R2] [value V]");
        }
        shingler_.selector = Small<std::uint32_t>(t[1], 0, 65535, "a selector");
        // The four type words take no value and the others pull theirs through `value()`. Words
        // may come in any order, and a repeated one replaces the earlier setting.
        Words(t, 2, [&](const std::string& key, auto value) {
            if (key == "stored") shingler_.type = DalmorShinglerType::Stored;
            else if (key == "dotmap") shingler_.type = DalmorShinglerType::Dotmap;
            else if (key == "dotmap2") shingler_.type = DalmorShinglerType::DotmapToo;
            else if (key == "empty") shingler_.type = DalmorShinglerType::Empty;
            else if (key == "passes") shingler_.passes = Small<std::uint16_t>(value(), 0, 65535, "passes");
            else if (key == "value") shingler_.selectorValue = Small<std::uint16_t>(value(), 0, 65535, "a value");
            else if (key == "resolution") {
                // Two separate statements, so the first number surely lands in maskResolution and
                // the second in secondMaskResolution. Zero is refused here, though `passes` and
                // `value` accept it.
                shingler_.maskResolution = Small<std::uint16_t>(value(), 1, 65535, "a resolution");
                shingler_.secondMaskResolution = Small<std::uint16_t>(value(), 1, 65535, "a resolution");
            } else {
                Fail("unknown shingler word '" + key + "'");
            }
        });
    }
    void Line(const std::vector<std::string>& t) override {
        if (t[0] != "mask") Fail("a dalmor shingler block holds 'mask plane ID ...' lines, not '" + t[0] + "'");
        DalmorMaskDesc m;
        // Plane 0 is a valid ID, so the number alone could not show whether the line named a
        // plane; this flag does.
        bool plane = false;
        Words(t, 1, [&](const std::string& key, auto value) {
            if (key == "plane") {
                m.planeId = Small<std::uint8_t>(value(), 0, 255, "a plane");
                plane = true;
            } else if (key == "value") m.maskValue = Small<std::uint32_t>(value(), 0, UINT32_MAX, "a mask value");
            else if (key == "planevalue") m.planeValue = Small<std::uint16_t>(value(), 0, 65535, "a plane value");
            else if (key == "kind") m.kind = Small<std::uint32_t>(value(), 0, UINT32_MAX, "a mask kind");
            else if (key == "redirect") m.redirect = Small<std::uint16_t>(value(), 0, 65535, "a mask number");
            else if (key == "pattern") {
                // Takes rows, columns and a name, and for `split` one number more: `pattern 8 16
                // split 4` gives rows 8, columns 16 and splitRows 4.
                m.rows = Small<std::uint16_t>(value(), 1, 65535, "mask rows");
                m.columns = Small<std::uint16_t>(value(), 1, 65535, "mask columns");
                const std::string& name = value();
                if (name == "split") {
                    m.splitRows = Small<std::uint16_t>(value(), 1, 65535, "split rows");
                    // Leaves only the lambda, so the walk goes on with the next key; `split` is
                    // not looked up as a named pattern and m.pattern keeps its default.
                    return;
                }
                const auto pattern = MaskPatternByName(name);
                if (!pattern) {
                    Fail("unknown mask pattern '" + name + "' (full, columns, rows, checkerboard or split ROWS)");
                }
                m.pattern = *pattern;
            } else {
                Fail("unknown mask word '" + key + "'");
            }
        });
        // Tested after the walk because `plane` may stand anywhere on the line.
        if (!plane) Fail("a mask names its plane: 'mask plane ID ...'");
        shingler_.masks.push_back(m);
    }
    // Runs at the block's `end`; the masks go over in the order of their lines.
    void Close(SubTable& table) override { AddDalmorShingler(table, shingler_); }

private:
    DalmorShinglerDesc shingler_;
};

// `limits` and `table` lines name a plane (0..6) or a pen: black (plane 0),
// colour (1..3), photo (4..6).
class PenTempBlock : public DalmorBlock {
public:
    using DalmorBlock::DalmorBlock;
    // The word count is part of each condition, so a known word with too few or too many values
    // ends in the same usage message as an unknown one. Later lines overwrite earlier ones:
    // `limits photo ...` followed by `limits 5 ...` changes plane 5 alone.
    void Line(const std::vector<std::string>& t) override {
        const std::string& w = t[0];
        if (w == "header" && t.size() == 5) {
            for (std::size_t i = 0; i < 4; ++i) {
                temps_.header[i] = Small<std::uint16_t>(t[i + 1], 0, 65535, "a header value");
            }
        } else if (w == "limits" && t.size() == 5) {
            for (int p : Planes(t[1])) {
                auto& triple = temps_.limits[static_cast<std::size_t>(p)];
                for (std::size_t i = 0; i < 3; ++i) triple[i] = Small<std::uint8_t>(t[i + 2], 0, 255, "a limit");
            }
        } else if (w == "table" && t.size() >= 4 && t.size() % 2 == 0 && t.size() <= 14) {
            for (int p : Planes(t[1])) {
                auto& row = temps_.table[static_cast<std::size_t>(p)];
                // Clears what an earlier line for the same plane left, so a shorter table does not
                // keep old pairs behind its own; pairs not given stay zero.
                row.fill(0);
                for (std::size_t i = 2; i < t.size(); ++i) {
                    row[i - 2] = Small<std::uint16_t>(t[i], 0, 65535, "a table value");
                }
            }
        } else {
            Fail("a pentemp block holds 'header A B C D', 'limits PEN LOW MID HIGH' and "
                 "'table PEN TEMPERATURE VALUE...' (up to six pairs), not '" + w + "'");
        }
    }
    void Close(SubTable& table) override { AddPenTemp(table, temps_); }

private:
    std::vector<int> Planes(const std::string& pen) const {
        if (pen == "black") return {0};
        if (pen == "colour") return {1, 2, 3};
        if (pen == "photo") return {4, 5, 6};
        // Anything but the three pen names must be a number. The 0..6 bound matters because Line
        // uses the result as an index into limits and table without a further test.
        return {Small<int>(pen, 0, 6, "a pen plane")};
    }

    PenTempDesc temps_;
};

class DotmapBlock : public DalmorBlock {
public:
    using DalmorBlock::DalmorBlock;
    // Each `item` line is complete in itself and starts from a fresh descriptor, so a word left
    // out takes its default and not the previous item's setting.
    void Line(const std::vector<std::string>& t) override {
        if (t[0] != "item" || t.size() < 2) {
            Fail("a dotmap block holds 'item KEY bits B size N [halves 2] [values V0 V4 V6] [fill V]' lines");
        }
        DotmapItemDesc item;
        item.key = Small<std::uint32_t>(t[1], 0, 65535, "a dot-map item");
        Words(t, 2, [&](const std::string& key, auto value) {
            if (key == "bits") item.bitsPerDot = Small<std::uint16_t>(value(), 0, 65535, "bits per dot");
            else if (key == "size") item.dataSize = Small<std::uint32_t>(value(), 0, 1 << 20, "the data size");
            else if (key == "halves") item.twoHalves = Small<int>(value(), 1, 2, "halves") == 2;
            else if (key == "fill") item.fill = Small<std::uint8_t>(value(), 0, 255, "a fill byte");
            else if (key == "values") {
                // The three numbers are taken strictly in this order; with fewer than three words
                // left the line fails.
                item.value0 = Small<std::uint16_t>(value(), 0, 65535, "a value");
                item.value4 = Small<std::uint16_t>(value(), 0, 65535, "a value");
                item.value6 = Small<std::uint16_t>(value(), 0, 65535, "a value");
            } else {
                Fail("unknown dot-map word '" + key + "'");
            }
        });
        items_.push_back(item);
    }
    // Adds the items in the order written; a block without items adds nothing.
    void Close(SubTable& table) override {
        for (const DotmapItemDesc& item : items_) AddDotmapItem(table, item);
    }

private:
    std::vector<DotmapItemDesc> items_;
};

}  // namespace

// Chooses the block by the first token, so `tokens` must not be empty. A null result is not an
// error: it tells the caller that the word belongs to something else.
std::unique_ptr<PrintModeBlock> OpenDalmorBlock(const std::vector<std::string>& tokens, PrintModeBlock::Number number) {
    const std::string& w = tokens[0];
    auto alone = [&](const char* usage) {
        if (tokens.size() != 1) Fail(std::string("expected: ") + usage);
    };
    // Has no `alone` check because its opening line carries settings, which the constructor
    // parses.
    if (w == "shingler") return std::make_unique<ShinglerBlock>(tokens, std::move(number));
    if (w == "pentemp") {
        alone("pentemp");
        return std::make_unique<PenTempBlock>(std::move(number));
    }
    if (w == "dotmap") {
        alone("dotmap");
        return std::make_unique<DotmapBlock>(std::move(number));
    }
    // Refused by name instead of returning null, so that the user reads the reason and not a
    // message about an unknown word.
    if (w == "uber") Fail("computed print modes exist only in orvel databases");
    return nullptr;
}

}  // namespace dbwrite
