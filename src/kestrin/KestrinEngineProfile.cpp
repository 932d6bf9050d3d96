#include "kestrin/KestrinElements.h"
#include "kestrin/KestrinOverride.h"
#include "kestrin/KestrinPageSetupRules.h"
#include "kestrin/KestrinShinglerFactory.h"
#include "kestrin/db/KestrinDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// One printer: the primary database and the alternate one that the engine
// option selects.  Page set-up places the heads itself, so no zone geometry;
// the colour plane's pens sit 384/300 inch along the carriage.
constexpr ModelRecord kModelTable[] = {
    {.primaryDatabase = 1, .alternateDatabase = 2, .zoneOffset = 0, .carriageLength = 0,
     .planeOffsets = {0, 384, 0, 0, 0, 0}},
};

const DatabaseProfile kDatabase{
    .layout = DatLayout::Headed,
    .resourcesByName = true,
    .nameId = {.factor = {1, 8, 72, 360, 1800}, .maxInput = {7, 8, 4, 4, 3}, .maxKey = 46655, .fallbackChain = true},
    .features = FeaturesLayout::FourPlanes,
    .mediaSpeedSize = 100,
    .mediaDryTimeSize = 12,
    .hasQuo = true,
    .alternateOption = 16,
    .modelTable = kModelTable,
    .compiledDatabase = KestrinDatabase,
    .loadOverride = LoadKestrinOverride,
};

std::unique_ptr<CShinglerSet> MakeKestrinShinglers() { return std::make_unique<KestrinShinglerFactory>(); }

}  // namespace

const EngineProfile& KestrinEngineProfile() {
    static const EngineProfile profile{
        .kind = EngineKind::Kestrin,
        .maxPens = 22,
        .inputPlanes = 4,
        .planeAll = 4,
        .planeAllColour = 5,
        .storeTopBlankRows = 100,
        .database = &kDatabase,
        .readsQuo = false,
        .store = {.missingPlaneTakesPrevious = true, .colourRateIsSmallest = true, .blankAllFromBlackAndColour = true},
        // Transition ids 1..56 (57: none); 25 parameters; ten shingle
        // selectors, Shingler keys 1..9, 10 = none; element types 0..19 (no
        // modifier elements), 20 unrecognised, 21 the empty record;
        // condition types 0..9.
        .machine = {.transitionSlots = 57,
                    .elementParamWords = 26,
                    .firstTrailerType = 5,
                    .lastTrailerType = 11,
                    .trailerWords = 6,
                    .selectorNone = 10,
                    .shingleSelectors = 10,
                    .firstShingleSelector = 1,
                    .emptyElementType = 21,
                    .unrecognisedElementType = 20,
                    .conditionTypes = 10,
                    // Its smart pass lets a stored line set wait for its
                    // turn, counts from the first data row whenever nothing
                    // of it has printed, leaves the limit nozzle out of the
                    // gap search and tests the clearance once on the pass
                    // fitted.
                    .smartPass = {.storedLineSetsFire = false,
                                  .firstRowCountNeedsNoPrintBefore = false,
                                  .gapSearchPastLimitNozzle = false,
                                  .asksRowRange = false,
                                  .clearance = SmartPassRules::Clearance::OnceFitted}},
        // Nine raster formats at most: with four planes the fourth plane's
        // sets come at four installed planes, no separate all-plane set.
        .maxRasterFormats = 9,
        .wideSetsAt = 4,
        .allSetsAt = 0,
        .pageSetup = &KestrinPageSetup(),
        .makeShinglers = MakeKestrinShinglers,
        .buildElement = BuildKestrinElement,
    };
    return profile;
}
