// Directory keys from the values a host asks with: a module's NameID is a
// weighted sum of its inputs (variant, media, quality, job kind and, except
// in dalmor, pen set) plus 1, so a range of each input names many entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace dbwrite {

// The number of inputs of the module's NameID.
std::size_t NameIdInputs(Module module);

// Every NameID of the inputs, each a comma-separated list of `N` and
// `FIRST..LAST`, or `*` (the input's whole range), in increasing order.
std::vector<std::uint32_t> ExpandNameIds(Module module, const std::vector<std::string>& inputs,
                                         const std::function<std::int64_t(const std::string&)>& number);

}  // namespace dbwrite
