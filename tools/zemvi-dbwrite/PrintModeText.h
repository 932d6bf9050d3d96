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
    static std::unique_ptr<PrintModeBlock> Open(const std::vector<std::string>& tokens, Number number);
    virtual void Line(const std::vector<std::string>& tokens) = 0;
    // Appends the records to the sub-table.
    virtual void Close(SubTable& table) = 0;
};

}  // namespace dbwrite
