/*
 * Supplies the Orvel engine's fixed settings: pen and plane limits, how a print mode's inputs
 * become a database key, and which databases each model uses. The engine profile points to
 * kDatabase, which refers to kModelTable and to OrvelDatabase for the bytes; all of them live as
 * long as the program.
 */
#include "orvel/db/OrvelDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubersrc.h"

namespace {

// Printer models by the model index the job writer is given (the module uses
// model 2).  Databases are numbered as the module's compiled-in databases.
constexpr ModelRecord kModelTable[] = {
    {.primaryDatabase = 6, .alternateDatabase = 5, .zoneOffset = -1764, .carriageLength = 62976,
     .planeOffsets = {0, 384, 0, 0, 0, 0}},
    {.primaryDatabase = 6, .alternateDatabase = 5, .zoneOffset = -1764, .carriageLength = 62976,
     .planeOffsets = {0, 384, 0, 0, 0, 0}},
    {.primaryDatabase = 4, .alternateDatabase = 0, .zoneOffset = -1824, .carriageLength = 62976,
     .planeOffsets = {0, 384, 384, 0, 0, 0}},
    {.primaryDatabase = 3, .alternateDatabase = 0, .zoneOffset = -648, .carriageLength = 62976,
     .planeOffsets = {0, 0, 0, 0, 0, 0}},
    {.primaryDatabase = 2, .alternateDatabase = 0, .zoneOffset = -288, .carriageLength = 62976,
     .planeOffsets = {0, 0, 0, 0, 0, 0}},
    {.primaryDatabase = 1, .alternateDatabase = 0, .zoneOffset = -216, .carriageLength = 62976,
     .planeOffsets = {224, 0, 224, 0, 0, 0}},
};

// Each factor is the one before times the number of values that input can take (32, 10, 6, 5), so
// inputs within maxInput never share a key. Variant 1, media 2, quality 1 and zeros give 1 + 64 +
// 320 + 1 = 386; the largest inputs give 38400, under maxKey.
const DatabaseProfile kDatabase{
    .layout = DatLayout::Headed,
    .resourcesByName = false,
    // 32 x (media + 10 quality + 60 job kind + 300 pen set) + variant + 1
    .nameId = {.factor = {1, 32, 320, 1920, 9600}, .maxInput = {31, 9, 5, 4, 3}, .maxKey = 46655, .fallbackChain = true},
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
    static const EngineProfile profile{
        .kind = EngineKind::Orvel,
        .maxPens = 28,
        .inputPlanes = 6,
        .planeAll = 6,
        .planeAllColour = 7,
        .storeTopBlankRows = 100,
        .database = &kDatabase,
        .openUberMode = OpenUberPrintMode,
    };
    return profile;
}
