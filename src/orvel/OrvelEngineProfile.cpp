#include "orvel/db/OrvelDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// Printer models by the model index the job writer is given (the module uses
// model 2).  Databases are numbered as the module's compiled-in databases.
constexpr ModelRecord kModelTable[] = {
    {6, 5, -1764, 62976, {0, 384, 0, 0, 0, 0}},
    {6, 5, -1764, 62976, {0, 384, 0, 0, 0, 0}},
    {4, 0, -1824, 62976, {0, 384, 384, 0, 0, 0}},
    {3, 0, -648, 62976, {0, 0, 0, 0, 0, 0}},
    {2, 0, -288, 62976, {0, 0, 0, 0, 0, 0}},
    {1, 0, -216, 62976, {224, 0, 224, 0, 0, 0}},
};

const DatabaseProfile kDatabase{
    .layout = DatLayout::Headed,
    .resourcesByName = false,
    // 32 x (media + 10 quality + 60 job kind + 300 pen set) + variant + 1
    .nameId = {{1, 32, 320, 1920, 9600}, {31, 9, 5, 4, 3}, 46655, true},
    .features = FeaturesLayout::SixPlanes,
    .mediaSpeedSize = 136,
    .mediaDryTimeSize = 248,
    .hasQuo = true,
    .alternateOption = 30,
    .modelTable = kModelTable,
    .compiledDatabase = OrvelDatabase,
    .loadOverride = nullptr,
};

}  // namespace

const EngineProfile& OrvelEngineProfile() {
    static const EngineProfile profile{EngineKind::Orvel, 28, 6, 6, 7, 100, &kDatabase};
    return profile;
}
