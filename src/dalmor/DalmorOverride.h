// The override database file of this module: read at set-up from the path
// setting; used only when the whole file is a valid database of the module's
// layout, otherwise the compiled-in databases stay in use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

// The path setting (default: the module's fixed path).
OverrideFile& DalmorOverrideFile();

// The file's bytes, or null when there is no file; validation is the
// database set's.
std::shared_ptr<const std::vector<std::uint8_t>> LoadDalmorOverride();
