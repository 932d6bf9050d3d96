/*
 * Builds a raster store for tests without any file on disk. A Features record is laid out byte by
 * byte for the engine kind, wrapped in a database in memory, opened with the profile's layout and
 * read into a configuration, over which the store is then set up. Tests feed it with Row and read
 * its trackers back as plain pairs through BlankRuns and LineRuns. Rows count only after
 * Configure, which the TestStore constructor calls last.
 */
#include "StoreFixture.h"

#include <stdexcept>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

// Low byte first: 1200, or 0x04B0, is stored as B0 04. The caller must have sized the buffer to
// hold at + 1.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Features with one pen per plane; only what the store reads is meaningful.
std::vector<std::uint8_t> FeaturesBytes(const EngineProfile& profile, const HeadDesc& heads) {
    if (profile.kind == EngineKind::Dalmor) {
        // Pen groups: black, colour and photo nozzle pitch and partitions.
        std::vector<std::uint8_t> b(16, 0);
        Put16(b, 0, heads.nativeResolution);
        Put16(b, 2, heads.nativeResolution);
        // Three pitches fill bytes 4 to 9 and three partition counts bytes 10 to 15, exactly using
        // up the 16 bytes.
        for (std::size_t g = 0; g < 3; ++g) {
            Put16(b, 4 + 2 * g, heads.npi[g]);
            Put16(b, 10 + 2 * g, 1);
        }
        return b;
    }
    const bool six = profile.kind == EngineKind::Orvel;
    std::vector<std::uint8_t> b(six ? 392 : 212, 0);
    Put16(b, 0, heads.nativeResolution);
    Put16(b, 2, heads.nativeResolution);
    for (std::size_t p = 0; p < (six ? 6u : 4u); ++p) {
        if (six) {
            // Plane records are 48 bytes after an 8-byte head, so plane 2 starts at 104 and its
            // pitch lies at 106.
            const std::size_t at = 8 + 48 * p;
            Put16(b, at + 2, heads.npi[p]);
            Put16(b, at + 4, 1);
            Put16(b, at + 8, 1);
            Put16(b, at + 10, 600);
            b[at + 12] = static_cast<std::uint8_t>(p);
            b[at + 24] = static_cast<std::uint8_t>(p);
        } else {
            // Here the head is 4 bytes and a record 36, so plane 3 starts at 112, with the pitch
            // as its first field.
            const std::size_t at = 4 + 36 * p;
            Put16(b, at, heads.npi[p]);
            Put16(b, at + 2, 1);
            Put16(b, at + 6, 1);
            b[at + 8] = static_cast<std::uint8_t>(p);
            b[at + 12] = static_cast<std::uint8_t>(p);
        }
    }
    return b;
}

}  // namespace

TestConfig::TestConfig(const EngineProfile& profile, const HeadDesc& heads) {
    dbwrite::DatabaseSource source;
    source.module = profile.kind == EngineKind::Orvel     ? dbwrite::Module::Orvel
                    : profile.kind == EngineKind::Kestrin ? dbwrite::Module::Kestrin
                                                          : dbwrite::Module::Dalmor;
    const auto features = FeaturesBytes(profile, heads);
    source.Common().Add(1, "features").Bytes("features", features);
    source.AddEntryZero();
    database_ = dbwrite::BuildDatabase(source).bytes;
    auto table = OpenDatTable(database_, profile.database->layout);
    if (!table) throw std::runtime_error("fixture database does not open");
    files_ = std::make_unique<DatFileSet>(profile, table);
    // The configuration gets a bare pointer to files_. Members are destroyed in reverse order of
    // declaration, so config_ goes first.
    config_ = std::make_unique<CPrintModeConfig>("sorvalen.cfg", files_.get());
    // Stops a record laid out wrongly for the engine here, before it can show up as odd results in
    // a store test.
    if (!config_->HasFeatures()) throw std::runtime_error("fixture Features record not read");
}

StoreDesc TwoPlanes(std::uint8_t divisions) {
    StoreDesc desc;
    desc.planeMap = {0, 1, 6};
    desc.storeInfo = {{0, 600, 600, divisions, 0}, {0, 600, 600, divisions, 1}};
    return desc;
}

TestStore::TestStore(const EngineProfile& profile, const StoreDesc& desc, const HeadDesc& heads)
    : config_(profile, heads), desc_(desc) {
    const int planes = profile.inputPlanes;
    // With six planes and planeAll 6 this gives 0 to 5 and then 6 as the end marker, seven entries
    // in all.
    if (desc_.planeMap.empty()) {
        for (int p = 0; p < planes; ++p) desc_.planeMap.push_back(static_cast<std::uint8_t>(p));
        desc_.planeMap.push_back(static_cast<std::uint8_t>(profile.planeAll));
    }
    if (desc_.storeInfo.empty()) {
        for (int p = 0; p < planes; ++p) {
            desc_.storeInfo.push_back(StoreInfoEntry{0, 600, static_cast<std::uint16_t>(desc_.baseResolution), 1,
                                                     static_cast<std::uint8_t>(p)});
        }
    }
    const std::uint16_t native = heads.nativeResolution;
    store_ = std::make_unique<CRasterInputStore>(&config_.Config(), profile);
    store_->SetPageGeometry(desc_.geometry);
    store_->SetEndOfPage(0);
    store_->SetPosition(0);
    store_->SetPlaneOffsets(desc_.offsets);
    // Configure receives a bare pointer to this object, which is therefore a member declared ahead
    // of store_ and destroyed after it.
    info_ = std::make_unique<RasterStoreInfo>(native, desc_.storeInfo, 5100, 600);
    store_->SetPlaneMap(static_cast<std::uint8_t>(desc_.planeMap.size()), desc_.planeMap.data(), desc_.baseResolution,
                        native);
    store_->Configure(info_.get());
}

// Planes not listed stay 0 and get a blank row: Row({0, 2}) passes 1, 0, 1, 0, 0, 0. An empty list
// still advances the page by a row. Places must be below 6.
void TestStore::Row(std::initializer_list<int> data) {
    std::array<std::uint16_t, 6> values{};
    for (int place : data) values[static_cast<std::size_t>(place)] = 1;
    // The store refuses a null raster, so a row needs some address even though only the values
    // matter here.
    static const char raster = 0;
    store_->AddRaster(&raster, values);
}

// Both ends are inclusive row starts: 100 blank rows of step 2 above location 0 read as {-200,
// -2}. A tracker without runs gives an empty list.
std::vector<std::pair<int, int>> BlankRuns(const CBlankTracker& tracker) {
    std::vector<std::pair<int, int>> runs;
    for (const CBlankElement* r = tracker.Head(); r != nullptr; r = CBlankTracker::Next(r))
        runs.emplace_back(r->firstPgLoc, r->GetLastPgLoc(tracker.GetStep()));
    return runs;
}

// The line tracker's own row pitch fixes the end, so two rows of pitch 2 from location 0 give {0,
// 2}.
std::vector<std::pair<int, int>> LineRuns(const CLineTracker& tracker) {
    std::vector<std::pair<int, int>> runs;
    for (const CLineTrackerElement* r = tracker.Head(); r != nullptr; r = CLineTracker::Next(r))
        runs.emplace_back(r->firstPgLoc, r->GetLastPgLoc(tracker.GetPgLocsPerIR()));
    return runs;
}
