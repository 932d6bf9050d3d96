// A print-mode configuration built from a one-entry database holding only a
// Features record, and a raster store configured over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

struct HeadDesc {
    std::uint16_t nativeResolution = 1200;
    std::array<std::uint16_t, 6> npi{600, 600, 600, 600, 600, 600};
};

class TestConfig {
public:
    TestConfig(const EngineProfile& profile, const HeadDesc& heads);
    CPrintModeConfig& Config() { return *config_; }

private:
    std::vector<std::uint8_t> database_;
    std::unique_ptr<DatFileSet> files_;
    std::unique_ptr<CPrintModeConfig> config_;
};

// Store set-up as the cutter does it.
struct StoreDesc {
    std::int32_t baseResolution = 600;
    std::vector<std::uint8_t> planeMap;       // empty: every plane once, then the end marker
    std::vector<StoreInfoEntry> storeInfo;    // empty: every plane at baseResolution, 1 division
    std::array<std::int32_t, 6> offsets{};
    std::array<std::int32_t, 8> geometry{600, 600, 6600, 5100, 0, 0, 0, 0};
};

// Black and the first colour plane only, both at 600 rows on 1200, each with
// `divisions` mask divisions.
StoreDesc TwoPlanes(std::uint8_t divisions);

class TestStore {
public:
    TestStore(const EngineProfile& profile, const StoreDesc& desc = {}, const HeadDesc& heads = {});
    CRasterInputStore& operator*() { return *store_; }
    CRasterInputStore* operator->() { return store_.get(); }

    // One input row time; `data` lists the planes with data (by map place).
    void Row(std::initializer_list<int> data = {});

private:
    TestConfig config_;
    StoreDesc desc_;
    std::unique_ptr<RasterStoreInfo> info_;
    std::unique_ptr<CRasterInputStore> store_;
};

// Runs of a blank tracker or line tracker as {first, last row} pairs.
std::vector<std::pair<int, int>> BlankRuns(const CBlankTracker& tracker);
std::vector<std::pair<int, int>> LineRuns(const CLineTracker& tracker);
