// The writer never makes a database that a render module would refuse: the
// finished bytes go through the modules' own whole-database check.
#pragma once

#include <cstddef>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace dbwrite {

// What the module's readers take from its databases.
struct ModuleReading {
    Module module = Module::Orvel;
    std::size_t mediaSpeedSize = 0;     // MediaSpeed key 1
    std::size_t mediaDryTimeSize = 0;   // MediaSpeed key 2
    bool hasQuo = false;                // slot 1 holds the Quo block
};

// Throws SourceError with the check's reason when the module would refuse
// the database.
void CheckAsModuleReads(const BuiltDatabase& built, const ModuleReading& reading);

}  // namespace dbwrite
