// Computed print modes for the engine tests: heads, uber records and job
// parameters described by field, written into a database with the database
// writer from the record layouts (never from the engine's decoder), and the
// configuration and descriptor over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

namespace uberfix {

struct HeadPlane {
    std::uint16_t nozzles = 0, npi = 0, partitions = 1, offset = 0, resolution = 0, aux = 0;
    std::uint8_t columns = 2, addressModes = 0, linkedModes = 0, linkedPlane = 6;
    std::vector<std::uint32_t> pens;
};

struct Heads {
    std::uint16_t nativeH = 1200, nativeV = 1200, flags = 1;
    std::array<HeadPlane, 6> planes{};
};

// UberGeneralRecord fields.
struct General {
    std::uint16_t blackResX = 600, blackResY = 600, colorResX = 600, colorResY = 600;
    std::uint8_t blackBits = 1, colorBits = 2, kind = 3, percent = 100;
    std::uint32_t planeSetMasks = 0x7;
    std::uint8_t flags = 0;
    std::uint16_t units = 1200, minAdvance = 0;
};

// UberPlaneRecord fields.
struct PlaneRec {
    std::uint32_t penMask = 1, addressMode = 3;
    std::uint16_t nozzleRes = 600, maxSwath = 0, maskWidth = 0, overlap = 0, stagger = 0, sine = 0, maskerFlags = 0,
                  margin = 0, subSweepAdvance = 0;
    std::uint8_t planeFlags = 0, overload = 100;
    std::array<std::uint8_t, 8> levels{1};
    std::array<std::uint8_t, 4> speeds{20};
    std::uint8_t passes = 1, subSweeps = 1, slowSpeed = 10, levelCount = 1;
};

struct Description {
    Heads heads;
    General general;
    std::array<std::optional<PlaneRec>, 6> planes;
    bool withGeneral = true;
};

// The heads of the description cases: black 336 nozzles at 600 npi, cyan and
// a two-pen plane of 288 nozzles at 600 npi whose last nozzle lines up with
// black's.
Heads StandardHeads();
// The job as the swath manager sets it up, 8.5 inch wide at 1200 dpi.
PrintJobParams StandardJob();

// Named descriptions: K + colour 1/2 passes, 4 passes with overlap, sine and
// stagger, 2 sub-sweeps, the smart-pass machines, colour only.
Description SimpleMode();
Description OverlapMode();
Description SubSweepMode();
Description SmartPassMode();
Description FullMachineMode();
Description FineNozzleMode();

// The named descriptions above, for tests that run over all of them.
struct NamedMode {
    const char* name;
    Description (*make)();
};
extern const std::array<NamedMode, 6> kModes;

// Failed check messages as one line for a test's failure text.
std::string Joined(const std::vector<std::string>& messages);

// Writes the records; `strict` false lets a test write records the module
// would refuse (short records).
dbwrite::BuiltDatabase BuildDatabase(const Description& d, std::size_t planeRecordSize = 48, bool strict = true);

// The database, the set over it, a configuration with every plane installed
// and the chosen mode's descriptor.
struct ModeUnderTest {
    explicit ModeUnderTest(const Description& d, std::size_t planeRecordSize = 48, bool strict = true);
    dbwrite::BuiltDatabase db;
    DatFileSet set;
    std::unique_ptr<CPrintModeConfig> config;
    std::unique_ptr<UPMD> upmd;
    PrintJobParams job;
    DerivedPrintParams derived;

    bool Build() { return upmd->BuildEngine(config.get(), &job, &derived); }
    // The built engine; throws when the mode was refused.
    CUberEngine& Engine();
};

}  // namespace uberfix
