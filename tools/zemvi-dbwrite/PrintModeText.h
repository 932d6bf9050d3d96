// The text form of the print-mode records inside a sub-table block: `pmspec`,
// `transition ID when CONDITION ...` and `shingler SELECTOR ...` blocks, each
// closed by `end` (README.md next to this file).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/PrintModeRecords.h"

namespace dbwrite {

class PrintModeBlock {
public:
    using Number = std::function<std::int64_t(const std::string&)>;

    virtual ~PrintModeBlock() = default;
    // Null when the statement opens no print-mode block.
    static std::unique_ptr<PrintModeBlock> Open(const std::vector<std::string>& tokens, Number number,
                                                Module module = Module::Orvel);
    virtual void Line(const std::vector<std::string>& tokens) = 0;
    // Appends the records to the sub-table.
    virtual void Close(SubTable& table) = 0;
};

}  // namespace dbwrite

namespace dbwrite {

// Source templates: `template NAME PARAM...` up to `endtemplate` keeps its
// lines; `use NAME ARG...` gives them back with every $PARAM replaced, so that
// many print modes are written from one readable description.
class TemplateBook {
public:
    bool Collecting() const { return collecting_ != nullptr; }
    void Start(const std::vector<std::string>& tokens);
    // Keeps a line of the template being collected; false at `endtemplate`.
    bool Keep(const std::string& line, const std::vector<std::string>& tokens);
    // Refuses a line that the arguments make longer than this: templates
    // passing their arguments on doubled would otherwise grow without end.
    static constexpr std::size_t kMaxLineLength = 4096;
    std::vector<std::string> Expand(const std::vector<std::string>& tokens) const;

private:
    struct Template {
        std::string name;
        std::vector<std::string> params;
        std::vector<std::string> lines;
    };
    std::vector<Template> templates_;
    Template* collecting_ = nullptr;
};

}  // namespace dbwrite
