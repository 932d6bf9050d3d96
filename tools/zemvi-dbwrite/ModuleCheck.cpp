/*
 * Builds a read profile from the module and its reading, opens the finished bytes as a table under
 * that profile, and turns a failed check into a SourceError that carries the module's name and the
 * reason.
 */
#include "tools/zemvi-dbwrite/ModuleCheck.h"

#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"

namespace dbwrite {

void CheckAsModuleReads(const BuiltDatabase& built, const ModuleReading& reading) {
    DatabaseProfile profile{};
    profile.layout = reading.module == Module::Dalmor ? DatLayout::Bare : DatLayout::Headed;
    profile.features = reading.module == Module::Orvel     ? FeaturesLayout::SixPlanes
                       : reading.module == Module::Kestrin ? FeaturesLayout::FourPlanes
                                                           : FeaturesLayout::PenGroups;
    profile.mediaSpeedSize = reading.mediaSpeedSize;
    profile.mediaDryTimeSize = reading.mediaDryTimeSize;
    profile.hasQuo = reading.hasQuo;
    const auto table = OpenDatTable(built.bytes, profile.layout);
    // The table is dereferenced just when it opened; otherwise a result with its own reason stands
    // in for the check's.
    const DatabaseCheck check = table ? CheckDatabase(*table, profile, false) : DatabaseCheck{.problem = "no directory"};
    if (!check.ok) {
        throw SourceError(std::string(ModuleName(reading.module)) + " would refuse this database: " + check.problem);
    }
}

}  // namespace dbwrite
