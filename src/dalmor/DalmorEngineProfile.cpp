#include "dalmor/DalmorElements.h"
#include "dalmor/DalmorOverride.h"
#include "dalmor/DalmorPageSetupRules.h"
#include "dalmor/DalmorPrintData.h"
#include "dalmor/DalmorShinglerFactory.h"
#include "dalmor/db/DalmorDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmspecd.h"

namespace {

// One printer, one database.  Page set-up places the heads itself, so no
// zone geometry.
constexpr ModelRecord kModelTable[] = {
    {.primaryDatabase = 1, .alternateDatabase = 0, .zoneOffset = 0, .carriageLength = 0, .planeOffsets = {}},
};

std::span<const std::uint8_t> CompiledDatabase(int number) {
    return number == 1 ? DalmorDatabase() : std::span<const std::uint8_t>{};
}

// PMSpec key 1 in 36 bytes: a word the loader does not read, the plane map
// (shorter than its 20-byte field), machine 1..4, no division-order table.
constexpr PmSpecFields kPmSpec{.size = 36,
                               .planeMap = 4,
                               .maxPlaneMap = 19,
                               .stateMachine = 24,
                               .storeInfoCount = 25,
                               .planeMapLength = 26,
                               .divisionOrder = false,
                               .specValue = 28,
                               .lastStateMachine = 4};

const DatabaseProfile kDatabase{
    .layout = DatLayout::Bare,
    .resourcesByName = true,
    // No pen set and no fallback: one try per page.
    .nameId = {.factor = {1, 4, 28, 140, 0}, .maxInput = {3, 6, 4, 4, -1}, .maxKey = 1295, .fallbackChain = false},
    .features = FeaturesLayout::PenGroups,
    .mediaSpeedSize = 100,
    .mediaDryTimeSize = 12,
    .hasQuo = false,
    .alternateOption = 0,
    .modelTable = kModelTable,
    .compiledDatabase = CompiledDatabase,
    .loadOverride = LoadDalmorOverride,
    .pmSpec = &kPmSpec,
};

}  // namespace

const EngineProfile& DalmorEngineProfile() {
    static const EngineProfile profile{
        .kind = EngineKind::Dalmor,
        .maxPens = 7,
        .inputPlanes = 3,
        .planeAll = 3,
        // Its colour side: the colour and photo pens together.
        .planeAllColour = 4,
        .storeTopBlankRows = 0,
        .database = &kDatabase,
        .readsQuo = false,
        // Colour without store info takes black's rate, photo colour's.
        .store = {.missingPlaneTakesPrevious = true,
                  .halfRowBlack = true,
                  .allOnesIsBlank = true,
                  .colourRateFromColourPlanes = true,
                  .filledBelowLargestOffset = true,
                  .pageEndFinal = true,
                  .equalDivisionsKept = true},
        .sweep = {.maskValueReplacesRow = true},
        // Transition ids 1..48 (49: none); 25 parameters; element types 0..16
        // with 16 the empty record, types 5..12 carrying five trailer words
        // (black, colour and photo selectors, 10 = none; speed; direction);
        // Shingler keys 1..8; condition types 0..4.  Its smart pass takes
        // parameters 1..8 (no clearance), lets a stored line set wait for its
        // turn, counts from the first data row whenever nothing of it has
        // printed, leaves the limit nozzle out of the gap search and fits a
        // pass while the gap before it starts within reach.
        .machine = {.transitionSlots = 49,
                    .elementParamWords = 26,
                    .firstTrailerType = 5,
                    .lastTrailerType = 12,
                    .trailerWords = 5,
                    .selectorNone = 10,
                    .shingleSelectors = 9,
                    .firstShingleSelector = 1,
                    .emptyElementType = 16,
                    .conditionTypes = 5,
                    .windowsWatchAllPlanes = false,
                    .absoluteWindowFromTop = true,
                    .smartPass = {.storedLineSetsFire = false,
                                  .firstRowCountNeedsNoPrintBefore = false,
                                  .gapSearchPastLimitNozzle = false,
                                  .fitWhileWindowInReach = false,
                                  .asksRowRange = false,
                                  .clearance = SmartPassRules::Clearance::None},
                    .distanceFirstNozzleBelow = 600,
                    .distanceWindowTakesOwedPasses = true},
        .pageSetup = &DalmorPageSetup(),
        .makeShinglers = DalmorShinglerFactory::Make,
        .printData = dalmor::BuildPrintData,
        .buildElement = BuildDalmorElement,
    };
    return profile;
}
