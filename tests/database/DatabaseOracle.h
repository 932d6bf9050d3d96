// What the database check promises, checked from outside: a model reader of
// its own (sharing no code with the engine's) walks an image and compares
// every record the engine's readers hand out with where the record really
// is.  Used by the reader fuzz test and by the libFuzzer database targets.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace dboracle {

// Reads `image` as the module reads an override file and as it reads a
// compiled-in database, and checks:
// - the check's work stays within the tables region, and a file accepted as
//   an override is also accepted as a compiled-in database;
// - a database is adopted exactly when the check accepts it;
// - an accepted one keeps every promise: every sub-table and record lies
//   inside and aligned; its Features are usable (native 1200 or 2400, nozzle
//   pitches that divide it, pens and planes in range); every load answers the
//   record the model reader finds there, and a record of known size is whole;
//   an override's print mode is found for any inputs.
// Answers the first broken promise, or an empty string.  `seed` varies the
// print-mode inputs tried.
std::string Examine(const EngineProfile& profile, std::span<const std::uint8_t> image, std::uint32_t seed);

}  // namespace dboracle
