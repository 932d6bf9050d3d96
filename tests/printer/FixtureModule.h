// orvelmod with a test's database bytes in place of one of its compiled-in
// databases and no override file, so that a crafted print mode prints
// through the module's own job writer.
#pragma once

#include <cstdint>
#include <vector>

struct EngineProfile;
struct ModuleProfile;

namespace pageprint {

// From now on FixtureModule() reads `bytes` as its compiled-in database
// `number`, and finds none of the others.
void UseFixtureDatabase(int number, std::vector<std::uint8_t> bytes);

const EngineProfile& FixtureEngine();
const ModuleProfile& FixtureModule();

}  // namespace pageprint
