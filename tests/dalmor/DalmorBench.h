// A three-pen page for engine tests: heads of 600 nozzles per inch on a
// native 1200, the store's rows at 600 for black, colour and photo, and a
// cutter that records the shingler passes it is asked for.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

// A database source holding entry 0 with those heads.
dbwrite::DatabaseSource DalmorHeadsSource();

class RecordingCutter : public CMachineCutter {
public:
    explicit RecordingCutter(CRasterInputStore& store) : store_(store) {}
    CRasterInputStore* GetStore() override { return &store_; }
    int GetPlaneShingleField(std::uint32_t) override { return 1; }
    std::int32_t GetSweepValue() const override { return 0; }
    void GetSweepPair(std::int32_t& first, std::int32_t& second) const override { first = second = 0; }
    void SetPass(std::uint32_t selector, std::uint32_t pass) override { passes.emplace_back(selector, pass); }
    void SetSweepValue(std::int32_t) override {}
    void SetSweepPair(std::int32_t, std::int32_t) override {}

    std::vector<std::pair<std::uint32_t, std::uint32_t>> passes;

private:
    CRasterInputStore& store_;
};

class DalmorBench {
public:
    // `pageRows` rows of 600 per inch; the database's print modes, if any.
    explicit DalmorBench(std::int32_t pageRows = 6600, dbwrite::DatabaseSource source = DalmorHeadsSource());

    // One row time each; `data` lists the store planes with data.
    void Rows(int count, std::initializer_list<int> data);
    // A sweep over the given pens (pen id, shingle selector), each on its
    // pen's plane, the store's rows left as they are.
    std::unique_ptr<CSweep> SweepOf(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pens);

    dbwrite::BuiltDatabase db;
    DatFileSet files;
    CPrintModeConfig config;
    std::array<std::uint8_t, 4> map{0, 1, 2, 3};  // the store reads it for the page
    std::vector<StoreInfoEntry> entries{{0, 600, 600, 1, 0}, {0, 600, 600, 1, 1}, {0, 600, 600, 1, 2}};
    RasterStoreInfo info{1200, entries, 5100, 600};
    CRasterInputStore store;
    RecordingCutter cutter{store};
};
