// Turns the chosen print mode into the page's running state machine and the
// raster formats it accepts: one for each set of installed planes the page
// may present, all sharing the machine, the plane map and the store info.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/jobparms.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/derivedprintparams.h"

class CPrintModeConfig;
class CPrintModeFactory;
class CSwathCutter;

// Print parameters derived from the mode's Quo and MediaSpeed records, for
// the uber engine.
DerivedPrintParams DerivePrintParams(const QuoBlock& quo, const MediaSpeedRecord& mediaSpeed, bool duplex);

// False when the print mode has no machine to build (not found, a record
// missing or refused, no state-machine number, no planes installed); the
// formats are then not registered.
bool BuildPrintData(CPrintModeFactory& factory, CPrintModeConfig& config, CSwathCutter& cutter,
                    const PrintJobParams& jobParams, std::int32_t duplex);
