#include "kestrin/KestrinOverride.h"
#include "kestrin/db/KestrinDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// One printer: the primary database and the alternate one that the engine
// option selects.  Page set-up places the heads itself, so no zone geometry.
constexpr ModelRecord kModelTable[] = {
    {1, 2, 0, 0, {0, 0, 0, 0, 0, 0}},
};

const DatabaseProfile kDatabase{
    .layout = DatLayout::Headed,
    .resourcesByName = true,
    .nameId = {{1, 8, 72, 360, 1800}, {7, 8, 4, 4, 3}, 46655, true},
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
    static const EngineProfile profile{EngineKind::Kestrin, 22, 4, 4, 5, 100, &kDatabase, StoreRules{true, true, true}};
    return profile;
}
