#include "dalmor/DalmorOverride.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

// One printer, one database.  Page set-up places the heads itself, so no
// zone geometry.
constexpr ModelRecord kModels[] = {
    {1, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
};

std::span<const std::uint8_t> CompiledDatabase(int /*number*/) { return {}; }

const DatabaseProfile kDatabase{
    .layout = DatLayout::Bare,
    .formatValue = 0,
    .resourcesByName = true,
    .selectedPrefix = "sorvalen",
    // No pen set and no fallback: one try per page.
    .nameId = {{1, 4, 28, 140, 0}, {3, 6, 4, 4, -1}, 1295, false},
    .features = FeaturesLayout::PenGroups,
    .featuresSize = 16,
    .mediaSpeedSize = 100,
    .mediaDryTimeSize = 12,
    .hasQuo = false,
    .models = kModels,
    .compiledDatabase = CompiledDatabase,
    .loadOverride = LoadDalmorOverride,
};

}  // namespace

const EngineProfile& DalmorEngineProfile() {
    static const EngineProfile profile{EngineKind::Dalmor, 7, 3, 3, -1, 0, &kDatabase};
    return profile;
}
