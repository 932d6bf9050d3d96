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
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

// ZEMVI_FUZZ_PROFILE names the module's engine profile function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t seed = static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < size && i < 16; ++i) seed = seed * 31 + data[i];
    const std::string fault = dboracle::Examine(ZEMVI_FUZZ_PROFILE(), std::span<const std::uint8_t>(data, size), seed);
    if (!fault.empty()) {
        std::fprintf(stderr, "database fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
