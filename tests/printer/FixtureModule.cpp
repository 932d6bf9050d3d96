/*
 * Copies the Orvel profiles and swaps in a database lookup that answers from one process-wide
 * fixture. FixtureModule leads to FixtureEngine, and that to the changed database profile. The
 * profiles are built once, but the lookup reads the fixture at each call, so a later
 * UseFixtureDatabase still takes effect.
 */
#include "printer/FixtureModule.h"

#include <span>
#include <utility>

#include "orvel/OrvelProfile.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace pageprint {
namespace {

// The profiles take a plain function, so the bytes live here.
struct Fixture {
    int number = 0;
    std::vector<std::uint8_t> bytes;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::span<const std::uint8_t> FixtureDatabase(int number) {
    if (number != TheFixture().number) return {};
    return TheFixture().bytes;
}

}  // namespace

void UseFixtureDatabase(int number, std::vector<std::uint8_t> bytes) {
    TheFixture().number = number;
    // Frees the earlier bytes, so spans FixtureDatabase gave out before must no longer be used.
    TheFixture().bytes = std::move(bytes);
}

const EngineProfile& FixtureEngine() {
    // Static because the engine profile keeps a pointer to it.
    static const DatabaseProfile database = [] {
        DatabaseProfile d = *OrvelEngineProfile().database;
        d.compiledDatabase = FixtureDatabase;
        d.loadOverride = nullptr;
        return d;
    }();
    static const EngineProfile engine = [] {
        EngineProfile e = OrvelEngineProfile();
        e.database = &database;
        return e;
    }();
    return engine;
}

const ModuleProfile& FixtureModule() {
    static const ModuleProfile module = [] {
        ModuleProfile m = OrvelProfile();
        m.engineProfile = FixtureEngine;
        return m;
    }();
    return module;
}

}  // namespace pageprint
