// Plays a page through a print mode's state machine without the swath
// cutter: a scripted raster store fed band by band, the machine drained after
// every band as the job writer does, and every sweep recorded with its pens,
// rows and masks.  The checks ask what a print mode promises: every data row
// printed by each of its pens as many times as the mode has passes, each time
// with another pass mask, the masks together firing every pixel once, the
// paper only ever moving down, and the machine ending at the page end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/linerng.h"

// Rows of a page, from location 0: runs of rows with data in some planes.
struct RowRun {
    int rows = 0;
    std::vector<int> planes;  // planes with data; empty: blank
};

struct PagePlan {
    std::vector<RowRun> runs;
    int bandRows = 16;
    int maxSweeps = 100000;  // a mode that never finishes its rows stops here
    bool headOffsets = false;  // pens placed by their planes' first-nozzle offsets
};

struct RecordedPen {
    std::uint32_t penId = 0;
    LineRange range{};
    std::uint32_t firstNozzle = 0;
    std::uint32_t lastNozzle = 0;
    const std::uint8_t* mask = nullptr;  // rows x columns, one byte a pixel
    std::uint32_t maskRows = 0;
    std::uint32_t maskColumns = 0;
    std::uint32_t maskValue = 0;
};

struct RecordedSweep {
    std::int32_t position = 0;  // black pen position when it was made
    std::uint32_t carriageSpeed = 0;
    std::vector<RecordedPen> pens;
};

struct PlayedPage {
    bool built = false;
    bool ended = false;  // the machine reached its end state
    bool runaway = false;  // stopped at the plan's sweep limit
    std::vector<RecordedSweep> sweeps;
    std::vector<std::int32_t> advances;  // pen moves between sweeps, in order
    std::int32_t finalPosition = 0;
    std::int32_t rowStep = 0;            // page locations per input row
    std::vector<std::string> checks;     // assertion messages seen while playing
    // Masks that came packed only (generated ones), read back for the checks.
    std::vector<std::shared_ptr<const std::uint8_t[]>> unpacked;
};

// `passes` of every pen: rows each data row must be printed in.
PlayedPage PlayPage(CPrintModeConfig& config, const PagePlan& plan, std::uint32_t maskerMemory = 0);

// What is wrong with a played page for a mode of `passes` passes; empty
// when nothing.  `pens` maps each plane to the pens that print it.
std::vector<std::string> CheckPage(const PlayedPage& page, const PagePlan& plan, CPrintModeConfig& config,
                                   int passes);
