// A print-mode database of one module layout, as its override file and as a
// compiled-in database: whatever the bytes, the check's verdict decides what
// is used, and what it accepts keeps every promise the oracle knows of.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "database/DatabaseOracle.h"
#include "fuzz/MemoryFile.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"

// ZEMVI_FUZZ_PROFILE names the module's engine profile function, and
// ZEMVI_FUZZ_OVERRIDE_FILE its override path setting when it has one.
#ifdef ZEMVI_FUZZ_OVERRIDE_FILE
#include ZEMVI_FUZZ_OVERRIDE_HEADER
#endif

namespace {

void Require(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "database fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const EngineProfile& profile = ZEMVI_FUZZ_PROFILE();
    std::uint32_t seed = static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < size && i < 16; ++i) seed = seed * 31 + data[i];
    const std::string fault = dboracle::Examine(profile, std::span<const std::uint8_t>(data, size), seed);
    Require(fault.empty(), fault);
#ifdef ZEMVI_FUZZ_OVERRIDE_FILE
    // The module's own loader, from the file at its override path: the file
    // is used exactly when the check accepts it.
    const MemoryFile file(data, size);
    ZEMVI_FUZZ_OVERRIDE_FILE().SetPath(file.Path());
    const bool loaded = DatFileSet::ForModel(profile, 0).OverridePresent();
    const auto table = OpenDatTable(std::span<const std::uint8_t>(data, size), profile.database->layout);
    Require(loaded == (table && CheckDatabase(*table, *profile.database, true).ok), "the loader disagrees with the check");
#endif
    return 0;
}
