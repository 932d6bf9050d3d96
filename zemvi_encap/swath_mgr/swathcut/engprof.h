// The swath engine's module differences.  Engine code is compiled once and
// reads these values; each render module folder defines its own profile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/shngset.h"

enum class EngineKind { Orvel, Kestrin, Dalmor };

struct DatabaseProfile;  // datfiles.h
class CPrintModeConfig;
class UberPrintModeSource;  // upmdsrc.h
struct PrintJobParams;
struct DerivedPrintParams;

// Opens the uber description of the chosen print mode for the job (null when
// its directory entry has none).
using UberModeOpen = std::unique_ptr<UberPrintModeSource> (*)(CPrintModeConfig& config, const PrintJobParams& job,
                                                              const DerivedPrintParams& derived);

class CPageSetupRules;  // swath_mgr/PageSetupRules.h

class CPrintModeFactory;
class CSwathCutter;
struct SwathCutterInputs;

// Builds the chosen print mode's machine and registers the raster formats it
// accepts with the cutter; false when the mode has no machine.
using PrintDataBuilder = bool (*)(CPrintModeFactory& factory, CPrintModeConfig& config, CSwathCutter& cutter,
                                  const SwathCutterInputs& inputs);

struct ElementBuild;           // elemfact.h
struct ElementParams;          // pmodemd.h
struct TransitionBuildParams;  // transitn.h

// Makes the element types a module numbers or builds its own way; false
// leaves the type to the shared element table.
using ModuleElementBuilder = bool (*)(int type, const ElementParams& params,
                                      const std::array<std::int32_t, 6>& trailer,
                                      const TransitionBuildParams& build, ElementBuild& out);

// How the raster store of a module fills in and combines its planes.
struct StoreRules {
    // A colour plane without store info takes the smallest PgLocsPerIR
    // (false), or the value of the plane before it (true).
    bool missingPlaneTakesPrevious = false;
    // The all-colour PgLocsPerIR is plane 1's (false) or the smallest (true).
    bool colourRateIsSmallest = false;
    // The all-planes blank tracker follows every plane's own tracker (false),
    // or the black and the combined colour trackers (true).
    bool blankAllFromBlackAndColour = false;
    // The three-pen store: a second black entry in a row time is black's row
    // half a row step lower; 0xFFFF is a blank row as 0 is; the combined
    // colour tracker steps like its finest member; the filled location lies
    // the largest pen offset above the position; a page end is never taken
    // back (clearing the flag stores it only).
    bool halfRowBlack = false;
    bool allOnesIsBlank = false;
    bool colourRateFromColourPlanes = false;
    bool filledBelowLargestOffset = false;
    bool pageEndFinal = false;
    // Windows of different divisions whose first runs were printed equally
    // often keep their divisions (true), or follow the first of them (false).
    bool equalDivisionsKept = false;
};

struct SweepRules {
    // An attached pen mask takes the pen's nozzle-row offset as its first
    // row (true) rather than adding it (false).
    bool maskValueReplacesRow = false;
};

// The smart-pass decision.  The defaults are the six-plane module's.
struct SmartPassRules {
    // A line set already stored for the watched pens fires at once.
    bool storedLineSetsFire = true;
    // The count from the first data row (instead of the last printed one)
    // needs both print-before parameters off and, when the watched pens have
    // no data, takes the other pens' first row (true); or it holds whenever
    // the watched pens have data and neither side has started printing
    // (false).
    bool firstRowCountNeedsNoPrintBefore = true;
    // The gap search starts beyond the limit nozzle (true), or the limit
    // nozzle only raises the last printed row (false).
    bool gapSearchPastLimitNozzle = true;
    // A pass is fitted while its window starts within one row of the reach
    // (true), or while the blank gap before its first row starts within the
    // reach (false).
    bool fitWhileWindowInReach = true;
    // The swath manager is asked to accept a fitted pass's rows.
    bool asksRowRange = true;
    // Parameter 9, the clearance below a fitted pass: tested on each window
    // the fitting tries (a refusal searching on), once on the window fitted
    // (a refusal skipping the pass), or not read.
    enum class Clearance { WhileFitting, OnceFitted, None };
    Clearance clearance = Clearance::WhileFitting;
};

// The print-mode state machine's record shapes and limits.  The defaults are
// the six-plane module's; the other modules set theirs with their own
// state-machine variants (transition ids, parameter block, trailer, types).
struct MachineRules {
    int transitionSlots = 59;       // ids 1..slots-1 are transitions; the last id means none
    int elementParamWords = 37;     // ElementParams words: the count, then the parameters
    int firstTrailerType = 5;       // element types whose records carry the trailer
    int lastTrailerType = 11;
    int trailerWords = 6;
    int selectorNone = 8;           // shingle selector "none" in a default trailer
    int shingleSelectors = 8;       // Shingler keys 0..selectors-1
    int firstShingleSelector = 0;   // keys below it are never read; their places stay empty
    int emptyElementType = 23;      // a record that carries only its status
    int unrecognisedElementType = 22;  // a defined type with no element; types above it are refused
    int conditionTypes = 11;        // condition types 0..types-1
    // Nozzle-window conditions: the K and colour flags together watch every
    // plane (true), or the K flag watches black alone and any other its
    // colour side (false).
    bool windowsWatchAllPlanes = true;
    // The absolute-distance window is as high as its last nozzle's rows and
    // fires as soon as it holds data (true), or as high as its nozzle span
    // and fires once its rows have arrived (false).
    bool absoluteWindowFromTop = false;
    SmartPassRules smartPass{};
    // The distance window's first nozzle must lie below this one (0: any).
    int distanceFirstNozzleBelow = 0;
    // The distance window also starts at rows that still owe passes (true:
    // a multi-pass machine without the advance-distance condition would
    // leave a run's last rows short of their later passes), or only at rows
    // no pass has printed yet (false).
    bool distanceWindowTakesOwedPasses = false;
};

struct EngineProfile {
    EngineKind kind;
    int maxPens;             // pens a sweep can hold: 28, 22, 7
    int inputPlanes;         // planes of a plane map: 6 (0..5), 4, 3
    int planeAll;            // plane id meaning "all planes" / end of a plane map
    int planeAllColour;      // plane id meaning "all colour planes" (-1: none)
    int storeTopBlankRows;   // blank rows the raster store keeps above page location 0
    const DatabaseProfile* database = nullptr;  // print-mode databases, keys and record layouts
    // The cutter reads the print mode's Quo block; without, its pages take
    // the block's defaults.
    bool readsQuo = true;
    StoreRules store{};
    SweepRules sweep{};
    MachineRules machine{};
    UberModeOpen openUberMode = nullptr;  // modules that compute print modes
    // The raster formats a print mode registers: at most `maxFormats`; with
    // `wideSetsAt` installed planes the sets with the fourth plane and every
    // plane, with `allSetsAt` the set of every plane (0: never).
    int maxRasterFormats = 12;
    int wideSetsAt = 5;
    int allSetsAt = 4;
    // The page set-up steps of the module; none: the six-plane module's.
    const CPageSetupRules* pageSetup = nullptr;
    // The module's own firmware shinglers; none: the shingle selector lists.
    ShinglerSetMaker makeShinglers = nullptr;
    PrintDataBuilder printData = nullptr;  // the module's own builder; null: the shared one
    ModuleElementBuilder buildElement = nullptr;  // null: the shared element table only
};

const EngineProfile& OrvelEngineProfile();
const EngineProfile& KestrinEngineProfile();
const EngineProfile& DalmorEngineProfile();
