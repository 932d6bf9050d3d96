// Print modes of this module written in code, until its database holds modes
// that print: single-pass modes on state machine 2 over heads of 600 nozzles
// per inch on a native 1200, every pen at 600 x 600.  A mode prints black
// (nozzles 5 to 132, which line up with colour and photo nozzles 1 to 128),
// black and colour, or all three pens, in sweeps of 128 rows, skipping blank
// stretches with an advance-until.  Masks fire every dot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TrustedFolder.h"
#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace dalmortest {

enum class Pens { Black, BlackColour, BlackColourPhoto };

struct Mode {
    const char* name;
    std::int32_t qualityCode;  // the host's code that reaches the mode (media 0, variant 1)
    Pens pens;
};

// The authored modes.
const std::vector<Mode>& Modes();

// A database of the modes' directory entries (and entry 0).
dbwrite::DatabaseSource ModesSource(const std::vector<Mode>& modes);
std::vector<std::uint8_t> ModesDatabase(const std::vector<Mode>& modes);

// Rows of 600 per inch between black nozzle 1 and colour (and photo) nozzle 1.
inline constexpr int kColourRowsBelowBlack = 4;

// Points the module's override path at a file holding `bytes` for the
// object's lifetime.  An override file holds one print mode: its first
// entry past entry 0 answers every key.
class OverrideDatabase {
public:
    explicit OverrideDatabase(const std::vector<std::uint8_t>& bytes);
    ~OverrideDatabase();
    OverrideDatabase(const OverrideDatabase&) = delete;
    OverrideDatabase& operator=(const OverrideDatabase&) = delete;

private:
    TrustedFolder folder_;
    std::string saved_;
};

}  // namespace dalmortest
