// The database compiled into dalmormod: every key the host can ask for finds
// a print mode, and every mode builds its machine and plane shinglers
// through the module's own path with no failed check.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dalmor/CDalmorSwathCutter.h"
#include "dalmor/db/DalmorDatabases.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"


namespace {

// The host's values: variant (the new-page flag's place), media, quality
// and job kind (the pass variant).
struct Key {
    int variant, media, quality, kind;
};
constexpr int kVariants = 4, kMedia = 7, kQualities = 5, kKinds = 5;

std::uint32_t NameIdOf(const Key& k) {
    return static_cast<std::uint32_t>(k.variant + 4 * k.media + 28 * k.quality + 140 * k.kind + 1);
}

Key KeyOf(std::uint32_t nameId) {
    const int n = static_cast<int>(nameId) - 1;
    return {n % 4, n / 4 % 7, n / 28 % 5, n / 140};
}

std::string Describe(const Key& k) {
    return "variant " + std::to_string(k.variant) + " media " + std::to_string(k.media) + " quality " +
           std::to_string(k.quality) + " kind " + std::to_string(k.kind);
}

DatTable Table() {
    const auto table = OpenDatTable(DalmorDatabase(), DatLayout::Bare);
    if (!table) throw std::logic_error("the compiled-in database has no directory");
    return *table;
}

// The print modes: one directory entry for each distinct set of sub-tables.
std::map<std::vector<std::int32_t>, std::uint32_t> DistinctModes() {
    const DatTable table = Table();
    std::map<std::vector<std::int32_t>, std::uint32_t> modes;
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        std::vector<std::int32_t> slots;
        for (std::size_t s = 0; s < 6; ++s) slots.push_back(entry.I32(4 + 4 * s));
        modes.emplace(slots, entry.U32(0));
    }
    return modes;
}

struct Database {
    DatFileSet files = DatFileSet::ForModel(DalmorEngineProfile(), 0);
    CPrintModeConfig config{"sorvalen.cfg", &files};
};

TEST(DalmorDatabase, EveryKeyTheHostCanAskForFindsAPrintMode) {
    Database db;
    ASSERT_TRUE(db.config.HasFeatures());
    std::set<std::uint32_t> keys;
    for (int v = 0; v < kVariants; ++v) {
        for (int m = 0; m < kMedia; ++m) {
            for (int q = 0; q < kQualities; ++q) {
                for (int k = 0; k < kKinds; ++k) {
                    EXPECT_EQ(db.config.FindDatResource(v, m, q, k, 0), 1) << Describe({v, m, q, k});
                    keys.insert(NameIdOf({v, m, q, k}));
                }
            }
        }
    }
    // The directory holds exactly those keys, each once, behind entry 0.
    const DatTable table = Table();
    std::multiset<std::uint32_t> ids;
    for (std::int32_t i = 1; i < table.entryCount; ++i) ids.insert(table.Entry(i).U32(0));
    EXPECT_EQ(ids, std::multiset<std::uint32_t>(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), 700u);
    // Eleven print modes: black alone for each of three media groups; one
    // and two passes of black and colour on plain paper and on films; on
    // photo media one pass of black and colour, and one and two passes with
    // the photo pen, the finest with dot maps.
    EXPECT_EQ(DistinctModes().size(), 11u);
}

TEST(DalmorDatabase, TheWholeDatabaseCheckFindsNoFault) {
    const auto faults = CheckPrintModes(Table(), DalmorEngineProfile());
    for (const PrintModeFault& f : faults) ADD_FAILURE() << "NameID " << f.nameId << ": " << f.what;
}

// A cutter for the key, made as the page set-up makes it.
std::unique_ptr<CDalmorSwathCutter> CutterFor(const Key& k, CPrintModeConfig& config, std::int32_t rows) {
    return std::make_unique<CDalmorSwathCutter>(k.variant, k.media, k.quality,
                                                CDalmorSwathCutter::PackGeometry(600, 600, rows, 5100, 0, 0, 0, 0),
                                                k.kind, 0, 0, &config);
}

TEST(DalmorDatabase, EveryEntryBuildsItsMachineAndShinglersWithNoFailedCheck) {
    const DatTable table = Table();
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const Key key = KeyOf(table.Entry(i).U32(0));
        SCOPED_TRACE(Describe(key));
        Database db;
        AssertRecorder checks;
        const auto cutter = CutterFor(key, db.config, 6600);
        ASSERT_TRUE(cutter->HasMachine());
        // Format 1 with every pen of the mode, format 2 black alone.
        ASSERT_EQ(cutter->FormatCount(), 2);
        for (const std::string& m : checks.Messages()) ADD_FAILURE() << m;
    }
}

}  // namespace
