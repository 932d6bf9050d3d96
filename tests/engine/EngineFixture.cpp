#include "EngineFixture.h"

#include <stdexcept>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

bool Mentions(const std::string& text, const std::string& table) {
    return text.find("subtable " + table + "\n") != std::string::npos;
}

}  // namespace

std::string SubTableText(const std::string& name, const std::string& body) {
    return "subtable " + name + "\n" + body + "end\n";
}

EngineDb::EngineDb(const std::string& modeText, const fixtures::FeaturesDesc& heads, dbwrite::Checks checks) {
    auto slot = [&](const char* table) {
        return Mentions(modeText, table) ? std::string(table) : std::string("none");
    };
    const std::string text = "module orvel\n" + modeText + "entry 1 none none " + slot("pmspec") + " " +
                             slot("shingler") + " " + slot("transition") + " none\n";
    dbwrite::DatabaseSource source = dbwrite::ParseDatabaseSource({{"mode", text}});
    source.checks = checks;
    fixtures::AddOrvelFeatures(source.Common().Add(1, "features"), heads);
    std::array<dbwrite::SlotRef, dbwrite::kSlotCount> common;
    common.fill(dbwrite::SlotRef::Common());
    source.entries.push_front(dbwrite::DirectoryEntry{0, common, {}});
    built_ = dbwrite::BuildDatabase(source);
    auto table = OpenDatTable(built_.bytes, DatLayout::Headed);
    if (!table) throw std::runtime_error("fixture database does not open");
    files_ = std::make_unique<DatFileSet>(OrvelEngineProfile(), table);
    config_ = std::make_unique<CPrintModeConfig>("sorvalen.cfg", files_.get());
    if (!config_->HasFeatures()) throw std::runtime_error("fixture Features record not read");
    if (config_->FindDatResource(0, 0, 0, 0, 0) != 1) throw std::runtime_error("fixture print mode not found");
}
