// The three-pen module's own print-mode blocks in the text form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/PrintModeText.h"

namespace dbwrite {

// Null when the statement opens none of the module's own blocks.
std::unique_ptr<PrintModeBlock> OpenDalmorBlock(const std::vector<std::string>& tokens, PrintModeBlock::Number number);

}  // namespace dbwrite
