/*
 * Turns short readable text into a built database, a configuration that reads from it, and a
 * raster store fed row by row. Sub-table text passes through the parser to Open, which builds the
 * bytes, opens them as a table and hangs the file set and the configuration on it. The store keeps
 * working with that configuration, so an EngineDb has to exist before its EngineStore and stay
 * alive as long. The text helpers write one record per wired transition id, so a test supplies
 * only what differs.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <stdexcept>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

namespace {

// The newline is part of the search, so the name must fill the rest of its header line: "subtable
// pmspec2" does not count as pmspec.
bool Mentions(const std::string& text, const std::string& table) {
    return text.find("subtable " + table + "\n") != std::string::npos;
}

}  // namespace

// Unlike the public constructor, this adds no directory entry for a mode and chooses none; the
// caller does both. The default constructor is private, so make_unique cannot be used here.
std::unique_ptr<EngineDb> EngineDb::FromText(const std::string& text, const fixtures::FeaturesDesc& heads) {
    std::unique_ptr<EngineDb> db(new EngineDb());
    db->Open(dbwrite::ParseDatabaseSource({{"modes", "module orvel\n" + text}}), heads);
    return db;
}

void EngineDb::Open(dbwrite::DatabaseSource source, const fixtures::FeaturesDesc& heads) {
    fixtures::AddOrvelFeatures(source.Common().Add(1, "features"), heads);
    std::array<dbwrite::SlotRef, dbwrite::kSlotCount> common;
    common.fill(dbwrite::SlotRef::Common());
    // Entry 0 goes in front of the entries from the text, with its slots all pointing at the
    // common section that has just received the features.
    source.entries.push_front(dbwrite::DirectoryEntry{0, common, {}});
    built_ = dbwrite::BuildDatabase(source);
    auto table = OpenDatTable(built_.bytes, DatLayout::Headed);
    if (!table) throw std::runtime_error("fixture database does not open");
    // The file set comes first because the configuration holds a plain pointer to it.
    files_ = std::make_unique<DatFileSet>(OrvelEngineProfile(), table);
    config_ = std::make_unique<CPrintModeConfig>("sorvalen.cfg", files_.get());
    if (!config_->HasFeatures()) throw std::runtime_error("fixture Features record not read");
}

std::string SubTableText(const std::string& name, const std::string& body) {
    return "subtable " + name + "\n" + body + "end\n";
}

// A sub-table absent from the text becomes "none" in its slot: text with only pmspec and
// transition gives "entry 1 none none pmspec none transition none".
EngineDb::EngineDb(const std::string& modeText, const fixtures::FeaturesDesc& heads, dbwrite::Checks checks) {
    auto slot = [&](const char* table) {
        return Mentions(modeText, table) ? std::string(table) : std::string("none");
    };
    const std::string text = "module orvel\n" + modeText + "entry 1 none none " + slot("pmspec") + " " +
                             slot("shingler") + " " + slot("transition") + " none\n";
    dbwrite::DatabaseSource source = dbwrite::ParseDatabaseSource({{"mode", text}});
    source.checks = checks;
    Open(std::move(source), heads);
    if (config_->FindDatResource(0, 0, 0, 0, 0) != 1) throw std::runtime_error("fixture print mode not found");
}

std::vector<int> WiredIds(int machine) {
    std::vector<int> ids;
    const MachineTopology* topology = TopologyOf(machine);
    if (topology == nullptr) return ids;
    for (const auto& t : topology->transitions) {
        ids.push_back(t.forward);
        // A backward id of 0 marks a one-way transition, so it adds a single id to the list.
        if (t.backward != 0) ids.push_back(t.backward);
    }
    return ids;
}

// The planes and the three store lines repeat what the one-argument EngineStore constructor sets
// up; change both together.
std::string PmSpecText(int machine) {
    return SubTableText("pmspec", "  pmspec\n    planes 0 1 2 6\n    machine " + std::to_string(machine) +
                                      "\n    store 0 600 600 1 0\n    store 0 600 600 1 1\n"
                                      "    store 0 600 600 1 2\n  end\n");
}

// The body follows "when " directly and has to end in a newline, or the closing "end" would join
// its last line.
std::string TransitionsText(int machine, const std::function<std::string(int id)>& body) {
    std::string text;
    for (int id : WiredIds(machine)) {
        text += "  transition " + std::to_string(id) + " when " + body(id) + "  end\n";
    }
    return SubTableText("transition", text);
}

std::string MarkerTransitions(int machine, const std::function<bool(int id)>& on) {
    return TransitionsText(machine, [&](int id) {
        return std::string("Constant ") + (on(id) ? "1" : "0") + "\n    SetSweepValue continue " +
               std::to_string(id) + "\n    Empty finished\n";
    });
}

EngineStore::EngineStore(CPrintModeConfig& config) : planeMap_{0, 1, 2, 6} {
    const std::array<std::uint16_t, 6> installed{1, 1, 1, 0, 0, 0};
    config.SetPlanesInstalled(installed);
    std::vector<StoreInfoEntry> entries;
    for (std::uint8_t p = 0; p < 3; ++p) entries.push_back(StoreInfoEntry{0, 600, 600, 1, p});
    Configure(config, entries);
}

EngineStore::EngineStore(CPrintModeConfig& config, std::vector<std::uint8_t> planeMap,
                         std::vector<StoreInfoEntry> entries)
    : planeMap_(std::move(planeMap)) {
    std::array<std::uint16_t, 6> installed{};
    // The plane number is the index here, so entries must use planes 0 to 5; planes without an
    // entry stay 0.
    for (const StoreInfoEntry& e : entries) installed[e.plane] = 1;
    config.SetPlanesInstalled(installed);
    Configure(config, entries);
}

void EngineStore::Configure(CPrintModeConfig& config, const std::vector<StoreInfoEntry>& entries) {
    const std::uint16_t native = config.GetNativeVerticalResolution();
    std::int32_t base = 10000;
    // The lowest row resolution among the entries becomes the base: 600 for the default planes.
    // With no entries it stays 10000.
    for (const StoreInfoEntry& e : entries) base = std::min<std::int32_t>(base, e.verticalResolution);
    store_ = std::make_unique<CRasterInputStore>(&config, OrvelEngineProfile());
    const std::array<std::int32_t, 8> geometry{600, 600, 6600, 5100, 0, 0, 0, 0};
    store_->SetPageGeometry(geometry);
    store_->SetEndOfPage(0);
    store_->SetPosition(0);
    store_->SetPlaneOffsets(std::array<std::int32_t, 6>{});
    info_ = std::make_unique<RasterStoreInfo>(native, entries, 5100, 600);
    store_->SetPlaneMap(static_cast<std::uint8_t>(planeMap_.size()), planeMap_.data(), base, native);
    store_->Configure(info_.get());
}

// Defined here because the header only forward-declares the store class, and unique_ptr needs the
// full type to delete it.
EngineStore::~EngineStore() = default;

void EngineStore::Row(std::initializer_list<int> data) {
    std::array<std::uint16_t, 6> values{};
    for (int p : data) values[static_cast<std::size_t>(p)] = 1;
    // One zero byte serves as raster for each row; only the plane flags tell rows apart.
    static const char raster = 0;
    store_->AddRaster(&raster, values);
}

void EngineStore::Rows(int count, std::initializer_list<int> data) {
    for (int i = 0; i < count; ++i) Row(data);
}
