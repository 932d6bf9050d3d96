// The text form of a database description; README.md next to this file
// describes it for the people who write the sources.
#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "tools/zemvi-dbwrite/NameIdKeys.h"
#include "tools/zemvi-dbwrite/PrintModeText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <type_traits>

namespace dbwrite {
namespace {

// Cuts the line at the first `#` and splits the rest on whitespace. Without a `#`, find gives npos
// and substr keeps the whole line. Blank and comment-only lines give an empty list, which callers
// skip before they look at tokens[0].
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

// Reads line by line and keeps what is open in table_, record_ and block_. A record or a
// print-mode block is open only inside a sub-table, and not both at once. The parser fills a
// DatabaseSource owned by the caller, which must outlive it.
class Parser {
public:
    explicit Parser(DatabaseSource& source) : source_(source) {}

    void Text(const SourceText& text) {
        std::istringstream in(text.text);
        // Only the place starts afresh for each text. The templates and the module flag carry
        // over, so one file can serve the files after it.
        place_ = {text.name, 0};
        for (std::string line; std::getline(in, line);) {
            ++place_.line;
            const std::vector<std::string> tokens = Tokens(line);
            // While a template is being collected its lines are stored and not interpreted, blank
            // ones included; a mistake in them shows up only at a `use`.
            if (templates_.Collecting()) {
                templates_.Keep(line, tokens);
            } else if (!tokens.empty()) {
                Line(tokens);
            }
        }
        // Nothing may stay open across the end of a text. The record is tested before its
        // sub-table so the innermost open item is reported, at the line that opened it.
        if (record_) Error(record_->place, "record " + std::to_string(record_->key) + " is not closed by 'end'");
        if (block_) Error("a print-mode block is not closed by 'end'");
        if (templates_.Collecting()) Error("a template is not closed by 'endtemplate'");
        if (table_) Error(table_->place, "sub-table '" + table_->name + "' is not closed by 'end'");
    }

    // Kept apart from Text because the `module` line may stand in any one of the texts; only after
    // the last is its absence certain.
    void Finish() {
        if (!moduleSeen_) Error({}, "the source names no module (module orvel|kestrin|dalmor)");
    }

private:
    [[noreturn]] void Error(const SourcePlace& place, const std::string& message) {
        if (place.file.empty()) throw SourceError(message);
        throw SourceError(place.file + ":" + std::to_string(place.line) + ": " + message);
    }
    [[noreturn]] void Error(const std::string& message) { Error(place_, message); }

    void Arity(const std::vector<std::string>& tokens, std::size_t least, std::size_t most, const char* usage) {
        if (tokens.size() < least || tokens.size() > most) Error(std::string("expected: ") + usage);
    }

    // Strips the sign and then the hex prefix by hand, since from_chars on an unsigned type
    // accepts neither. So `-0x10` reads as -16, while `--5` and a bare `0x` are refused.
    std::int64_t Number(const std::string& token) {
        std::string_view text = token;
        bool negative = false;
        if (!text.empty() && text.front() == '-') {
            negative = true;
            text.remove_prefix(1);
        }
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        // The test on `end` refuses trailing characters: from_chars would otherwise stop quietly
        // after the 12 of `12ab`.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull) {
            Error("'" + token + "' is not a number between -2147483648 and 4294967295");
        }
        return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    }

    std::uint32_t Unsigned(const std::string& token, const char* what) {
        const std::int64_t value = Number(token);
        if (value < 0) Error(std::string(what) + " cannot be negative");
        // Number has already bounded the value by 0xFFFFFFFF, so the cast loses nothing.
        return static_cast<std::uint32_t>(value);
    }

    // Sends a line to whatever is open, innermost first; words such as `module` or `entry` are
    // seen only when no sub-table is open.
    void Line(const std::vector<std::string>& tokens) {
        const std::string& word = tokens[0];
        // A template's lines stand where it is used: inside a sub-table or
        // a print-mode block as well.
        if (word == "use") return Use(tokens);
        // Both tests stand before the one for `end`, so that `end` closes the record or block and
        // not the sub-table around it.
        if (record_) return RecordLine(tokens);
        if (block_) return BlockLine(tokens);
        if (word == "end") {
            Arity(tokens, 1, 1, "end");
            if (!table_) Error("'end' outside a sub-table");
            table_ = nullptr;
            return;
        }
        if (table_) {
            if (word == "alias") {
                Arity(tokens, 3, 3, "alias KEY SAME-AS-KEY");
                Record& alias = table_->Alias(Unsigned(tokens[1], "a key"), Unsigned(tokens[2], "a key"));
                alias.place = place_;
                return;
            }
            // Blocks are tried before `record`; null means the word opens none. The module is read
            // at this moment, so the `module` line has to come before the blocks it governs. The
            // callback holds `this`, which is fine because the block lives in the parser.
            if (auto block = Placed([&] { return PrintModeBlock::Open(tokens, [this](const std::string& t) { return Number(t); }, source_.module); })) {
                block_ = std::move(block);
                return;
            }
            if (word != "record") {
                Error("a sub-table holds only 'record KEY [label]' blocks and 'alias KEY SAME-AS-KEY', not '" + word + "'");
            }
            Arity(tokens, 2, 64, "record KEY [label]");
            std::string label;
            // Joins the words after the key with single spaces, so the original spacing of a label
            // is lost.
            for (std::size_t i = 2; i < tokens.size(); ++i) label += (label.empty() ? "" : " ") + tokens[i];
            // The pointer stays in use until the record's `end`. Until then no line can add
            // another record to the table and so move this one, since lines go to RecordLine.
            record_ = &table_->Add(Unsigned(tokens[1], "a key"), label);
            record_->place = place_;
            return;
        }
        if (word == "template") return Placed([&] { templates_.Start(tokens); });
        if (word == "module") return ModuleLine(tokens);
        if (word == "format") {
            Arity(tokens, 2, 2, "format VALUE");
            // The optional serves as the flag as well, so a format value of 0 still counts as
            // given.
            if (source_.formatValue) Error("the format value is given twice");
            source_.formatValue = Unsigned(tokens[1], "the format value");
            return;
        }
        if (word == "entries") {
            Arity(tokens, 2, 2, "entries COUNT");
            const std::uint32_t count = Unsigned(tokens[1], "the entry count");
            // Bounds the count before the cast to int. BuildDatabase applies the tighter limit of
            // databases that have a header.
            if (count > 0xFFFF) Error("a directory holds at most 65535 entries");
            if (source_.directorySize) Error("the directory size is given twice");
            source_.directorySize = static_cast<int>(count);
            return;
        }
        if (word == "subtable") {
            Arity(tokens, 2, 2, "subtable NAME");
            // The pointer is kept until the sub-table's `end`. `subtable` is not reached while
            // table_ is set, so the list of sub-tables does not grow under it.
            table_ = &source_.AddSubTable(tokens[1]);
            table_->place = place_;
            return;
        }
        if (word == "entry") return Entry(tokens);
        if (word == "keys") return Keys(tokens);
        Error("unknown statement '" + word + "'");
    }

    // Print-mode blocks report without a place; the line is added here.
    template <typename Fn>
    std::invoke_result_t<Fn> Placed(Fn fn) {
        try {
            return fn();
        } catch (const SourceError& e) {
            // An error raised through the number callback already carries the place; adding it
            // again would print the file and line twice.
            if (std::string_view(e.what()).starts_with(place_.file + ":")) throw;
            Error(e.what());
        }
    }

    void BlockLine(const std::vector<std::string>& tokens) {
        if (tokens[0] != "end") return Placed([&] { block_->Line(tokens); });
        Arity(tokens, 1, 1, "end");
        // Close may add any number of records. With 2 records before and 3 added, the loop below
        // stamps records 2 to 4 with the line of `end`, so later checks have a line to name.
        const std::size_t before = table_->records.size();
        Placed([&] { block_->Close(*table_); });
        for (std::size_t i = before; i < table_->records.size(); ++i) table_->records[i].place = place_;
        block_ = nullptr;
    }

    void ModuleLine(const std::vector<std::string>& tokens) {
        Arity(tokens, 2, 2, "module orvel|kestrin|dalmor");
        if (moduleSeen_) Error("the module is named twice");
        // The flag holds across all texts: it makes a second `module` line fail and is what Finish
        // asks for.
        moduleSeen_ = true;
        if (tokens[1] == "orvel") source_.module = Module::Orvel;
        else if (tokens[1] == "kestrin") source_.module = Module::Kestrin;
        else if (tokens[1] == "dalmor") source_.module = Module::Dalmor;
        else Error("unknown module '" + tokens[1] + "' (orvel, kestrin or dalmor)");
    }

    // Reads kSlotCount tokens from `from` on without a bounds test; both callers check the token
    // count first. Table names are only stored here and looked up when the database is built, so
    // an entry may stand before its sub-table.
    static std::array<SlotRef, kSlotCount> Slots(const std::vector<std::string>& tokens, std::size_t from) {
        std::array<SlotRef, kSlotCount> slots;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::string& name = tokens[from + i];
            slots[i] = name == "none" ? SlotRef::None() : name == kCommonTable ? SlotRef::Common() : SlotRef::Table(name);
        }
        return slots;
    }

    void Entry(const std::vector<std::string>& tokens) {
        Arity(tokens, 8, 8, "entry NAMEID SLOT0 .. SLOT5 (each 'none', 'common' or a sub-table name)");
        DirectoryEntry& entry = source_.AddEntry(Unsigned(tokens[1], "a NameID"), Slots(tokens, 2));
        entry.place = place_;
    }

    // One entry for each NameID the inputs name, all on the same sub-tables.
    void Keys(const std::vector<std::string>& tokens) {
        // The number of inputs depends on the module, so the `module` line must come first. With
        // five inputs the line has 1 + 5 + 6 = 12 words.
        const std::size_t inputs = NameIdInputs(source_.module);
        if (tokens.size() != 1 + inputs + kSlotCount) {
            Error("expected: keys VARIANT MEDIA QUALITY JOBKIND" + std::string(inputs == 5 ? " PENSET" : "") +
                  " SLOT0 .. SLOT5 (each input N, FIRST..LAST or *)");
        }
        const std::vector<std::uint32_t> ids = Placed([&] {
            const std::vector<std::string> values(tokens.begin() + 1,
                                                  tokens.begin() + 1 + static_cast<std::ptrdiff_t>(inputs));
            return ExpandNameIds(source_.module, values, [this](const std::string& t) { return Number(t); });
        });
        // The entries share slots and place. A NameID that two lines both produce is not noticed
        // here but by the strict directory check.
        for (std::uint32_t id : ids) source_.AddEntry(id, Slots(tokens, 1 + inputs)).place = place_;
    }

    // Takes the tokens by value because it removes the offset token, which leaves the field type
    // at tokens[0] in both forms.
    void RecordLine(std::vector<std::string> tokens) {
        if (tokens[0] == "end") {
            Arity(tokens, 1, 1, "end");
            record_ = nullptr;
            return;
        }
        std::optional<std::uint32_t> offset;
        // `@` does not move the field. It records where the author expects it, and EncodeRecord
        // fails if the bytes before it add up to something else.
        if (tokens[0].front() == '@') {
            offset = Unsigned(tokens[0].substr(1), "an offset");
            tokens.erase(tokens.begin());
            if (tokens.empty()) Error("an offset needs a field after it");
        }
        const std::string& type = tokens[0];
        if (type == "zero") {
            Arity(tokens, 3, 3, "[@OFFSET] zero NAME COUNT");
            const std::uint32_t count = Unsigned(tokens[2], "a count");
            // Bounded before the vector of zeros is made, so a mistyped count cannot ask for
            // gigabytes.
            if (count == 0 || count > 0x100000) Error("a zero field holds 1 to 1048576 bytes");
            record_->Add(FieldType::U8, tokens[1], std::vector<std::int64_t>(count, 0), offset);
        } else {
            static const std::pair<const char*, FieldType> kTypes[] = {
                {"u8", FieldType::U8},   {"i8", FieldType::I8},   {"u16", FieldType::U16},
                {"i16", FieldType::I16}, {"u32", FieldType::U32}, {"i32", FieldType::I32}};
            const auto* found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                             [&](const auto& t) { return type == t.first; });
            if (found == std::end(kTypes)) {
                Error("unknown field type '" + type + "' (u8, i8, u16, i16, u32, i32 or zero)");
            }
            if (tokens.size() < 3) Error("expected: [@OFFSET] " + type + " NAME VALUE...");
            std::vector<std::int64_t> values;
            // Only the syntax of the numbers is checked here; whether 300 fits a u8 is decided in
            // EncodeRecord.
            for (std::size_t i = 2; i < tokens.size(); ++i) values.push_back(Number(tokens[i]));
            record_->Add(found->second, tokens[1], std::move(values), offset);
        }
        // Each branch above has added exactly one field, so back() is the one from this line.
        record_->fields.back().place = place_;
    }

    // A template may use others, never itself, and only a few deep; what one
    // `use` in the text gives back is bounded, so that a chain of templates
    // each using the next twice ends quickly.
    static constexpr std::size_t kMaxUseDepth = 8;
    static constexpr std::size_t kMaxUsedLines = 100000;

    // Expands the template and feeds each resulting line back through Line, so it acts on whatever
    // is open at that point. place_ does not move meanwhile: errors inside a template name the
    // line of the outermost `use`.
    void Use(const std::vector<std::string>& tokens) {
        if (tokens.size() >= 2 && std::find(using_.begin(), using_.end(), tokens[1]) != using_.end())
            Error("template '" + tokens[1] + "' uses itself");
        if (using_.size() >= kMaxUseDepth)
            Error("templates are used more than " + std::to_string(kMaxUseDepth) + " deep");
        const std::vector<std::string> lines = Placed([&] { return templates_.Expand(tokens); });
        // Reset only at the outermost `use`, so nested ones add up: 10 lines of which two use a
        // 50-line template count as 110.
        if (using_.empty()) usedLines_ = 0;
        usedLines_ += lines.size();
        if (usedLines_ > kMaxUsedLines)
            Error("a 'use' gives back more than " + std::to_string(kMaxUsedLines) + " lines");
        using_.push_back(tokens[1]);
        for (const std::string& line : lines) {
            const std::vector<std::string> expanded = Tokens(line);
            if (!expanded.empty()) Line(expanded);
        }
        using_.pop_back();
    }

    DatabaseSource& source_;
    // The line being read; copied into each table, record, field and entry for messages raised
    // after parsing.
    SourcePlace place_;
    std::vector<std::string> using_;  // the templates being used, outermost first
    std::size_t usedLines_ = 0;
    // Null when no sub-table is open; the same holds for record_ and block_.
    SubTable* table_ = nullptr;
    Record* record_ = nullptr;
    std::unique_ptr<PrintModeBlock> block_;
    TemplateBook templates_;
    bool moduleSeen_ = false;
};

}  // namespace

// Feeds all texts in order to one parser, so they act as one source. References between entries
// and sub-tables are not resolved here; BuildDatabase does that.
DatabaseSource ParseDatabaseSource(const std::vector<SourceText>& texts) {
    DatabaseSource source;
    Parser parser(source);
    for (const SourceText& text : texts) parser.Text(text);
    parser.Finish();
    return source;
}

// The name serves only to mark the place in error messages.
BuiltDatabase BuildDatabaseFromText(std::string_view text, std::string_view name) {
    return BuildDatabase(ParseDatabaseSource({SourceText{std::string(name), std::string(text)}}));
}

std::string GenerateCppSource(std::span<const std::uint8_t> bytes, std::string_view symbol, std::string_view origin) {
    // The symbol is pasted into the generated code, so only letters, digits and underscores pass,
    // with no digit in front.
    const bool identifier = !symbol.empty() && !std::isdigit(static_cast<unsigned char>(symbol[0])) &&
                            std::all_of(symbol.begin(), symbol.end(), [](char c) {
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                            });
    if (!identifier) throw std::invalid_argument("'" + std::string(symbol) + "' is not a C++ name");
    // C++ has no arrays of size zero, so empty input could not give a valid definition.
    if (bytes.empty()) throw std::invalid_argument("no bytes to hold");
    const std::string name(symbol);
    std::ostringstream out;
    // The extern declarations are needed: a const object at namespace scope otherwise has internal
    // linkage, and other translation units could not link to it. The array is aligned to 4, the
    // alignment that the container's tables and records keep inside it.
    out << "// Generated by zemvi-dbwrite from " << origin << "; edit the sources, not this file.\n"
        << "#include <cstddef>\n#include <cstdint>\n\nnamespace zemvi_databases {\n\n"
        << "extern const std::uint8_t " << name << "[];\n"
        << "extern const std::size_t " << name << "Size;\n\n"
        << "alignas(4) const std::uint8_t " << name << "[" << bytes.size() << "] = {";
    static const char* kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Sixteen bytes to a line. The high half of the byte picks the first digit and the low
        // half the second: 0x4F uses indices 4 and 15 and prints `0x4f,`.
        out << (i % 16 == 0 ? "\n    " : " ") << "0x" << kHex[bytes[i] >> 4] << kHex[bytes[i] & 15] << ',';
    }
    out << "\n};\nconst std::size_t " << name << "Size = sizeof " << name << ";\n\n}  // namespace zemvi_databases\n";
    return out.str();
}

}  // namespace dbwrite
