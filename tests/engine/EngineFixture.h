// A print-mode database holding one print mode written from readable source,
// and the configuration that has chosen it: what every engine test starts
// from.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

class EngineDb {
public:
    // `modeText` holds the print mode's sub-tables named pmspec, shingler and
    // transition (any may be missing); the fixture adds the heads, entry 0 and
    // the print mode's directory entry, and chooses the mode.
    explicit EngineDb(const std::string& modeText, const fixtures::FeaturesDesc& heads = fixtures::OrvelHeads(),
                      dbwrite::Checks checks = dbwrite::Checks::Strict);

    // A whole database source (modes and directory entries) over the heads.
    static std::unique_ptr<EngineDb> FromText(const std::string& text,
                                              const fixtures::FeaturesDesc& heads = fixtures::OrvelHeads());

    CPrintModeConfig& Config() { return *config_; }
    const dbwrite::BuiltDatabase& Built() const { return built_; }

private:
    EngineDb() = default;
    void Open(dbwrite::DatabaseSource source, const fixtures::FeaturesDesc& heads);

    dbwrite::BuiltDatabase built_;
    std::unique_ptr<DatFileSet> files_;
    std::unique_ptr<CPrintModeConfig> config_;
};

// "subtable NAME\n" + body + "end\n".
std::string SubTableText(const std::string& name, const std::string& body);

// A PMSpec sub-table for machine `machine` over planes 0, 1 and 2 at 600 rows.
std::string PmSpecText(int machine);

// Transition records for every id machine `machine` wires: `body(id)` gives
// each record's "when ..." line remainder and element lines.
std::string TransitionsText(int machine, const std::function<std::string(int id)>& body);

// Marks each transition by id: constant `on(id)` condition, a SetSweepValue of
// the id, and the closing empty record.
std::string MarkerTransitions(int machine, const std::function<bool(int id)>& on);

// Every id a machine's topology wires, in creation order.
std::vector<int> WiredIds(int machine);

class CRasterInputStore;

// A raster store over the fixture's heads: planes 0, 1 and 2 at 600 rows on
// the 1200 native resolution, every plane installed.
class EngineStore {
public:
    explicit EngineStore(CPrintModeConfig& config);
    // Planes and row resolutions as a print mode's PMSpec gives them.
    EngineStore(CPrintModeConfig& config, std::vector<std::uint8_t> planeMap, std::vector<StoreInfoEntry> entries);
    ~EngineStore();
    CRasterInputStore& operator*() { return *store_; }
    CRasterInputStore* operator->() { return store_.get(); }

    // One row time; `data` lists the planes with data.
    void Row(std::initializer_list<int> data = {});
    void Rows(int count, std::initializer_list<int> data = {});

private:
    void Configure(CPrintModeConfig& config, const std::vector<StoreInfoEntry>& entries);

    std::vector<std::uint8_t> planeMap_;
    std::unique_ptr<class RasterStoreInfo> info_;
    std::unique_ptr<CRasterInputStore> store_;
};
