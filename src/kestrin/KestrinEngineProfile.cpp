#include "kestrin/KestrinOverride.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// One printer: the primary database and the alternate one that the engine
// option selects.  Page set-up places the heads itself, so no zone geometry.
constexpr ModelRecord kModels[] = {
    {1, 2, 0, 0, {0, 0, 0, 0, 0, 0}},
};

std::span<const std::uint8_t> CompiledDatabase(int /*which*/) { return {}; }

const DatabaseProfile kDatabase{
    .layout = DatLayout::Headed,
    .formatValue = 533,
    .resourcesByName = true,
    .selectedPrefix = "sorvalen",
    .nameId = {{1, 8, 72, 360, 1800}, {7, 8, 4, 4, 3}, 46655, true},
    .features = FeaturesLayout::FourPlanes,
    .featuresSize = 212,
    .mediaSpeedSize = 100,
    .mediaDryTimeSize = 12,
    .hasQuo = true,
    .models = kModels,
    .compiledDatabase = CompiledDatabase,
    .loadOverride = LoadKestrinOverride,
};

}  // namespace

const EngineProfile& KestrinEngineProfile() {
    static const EngineProfile profile{EngineKind::Kestrin, 22, 4, 4, 5, 100, &kDatabase, StoreRules{true, true, true}};
    return profile;
}
