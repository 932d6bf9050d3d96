#include "kestrin/KestrinOverride.h"
#include "kestrin/db/KestrinDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// One printer: the primary database and the alternate one that the engine
// option selects.  Page set-up places the heads itself, so no zone geometry.
constexpr ModelRecord kModelTable[] = {
    {.primaryDatabase = 1, .alternateDatabase = 2, .zoneOffset = 0, .carriageLength = 0, .planeOffsets = {}},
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
        .store = {.missingPlaneTakesPrevious = true, .colourRateIsSmallest = true, .blankAllFromBlackAndColour = true},
    };
    return profile;
}
