// A print-mode database holding one print mode written from readable source,
// and the configuration that has chosen it: what every engine test starts
// from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

class EngineDb {
public:
    // `modeText` holds the print mode's sub-tables named pmspec, shingler and
    // transition (any may be missing); the fixture adds the heads, entry 0 and
    // the print mode's directory entry, and chooses the mode.
    explicit EngineDb(const std::string& modeText, const fixtures::FeaturesDesc& heads = fixtures::OrvelHeads(),
                      dbwrite::Checks checks = dbwrite::Checks::Strict);

    CPrintModeConfig& Config() { return *config_; }
    const dbwrite::BuiltDatabase& Built() const { return built_; }

private:
    dbwrite::BuiltDatabase built_;
    std::unique_ptr<DatFileSet> files_;
    std::unique_ptr<CPrintModeConfig> config_;
};

// "subtable NAME\n" + body + "end\n".
std::string SubTableText(const std::string& name, const std::string& body);
