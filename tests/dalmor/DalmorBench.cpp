/*
 * Builds a small three-pen page on which engine tests can store rows and make sweeps without a
 * real print mode. The constructor turns the source into database bytes, opens them through a file
 * set and config, and readies the store over them. After that, Rows feeds the store, while SweepOf
 * creates sweeps that refer to the bench's cutter and config.
 */
#include "DalmorBench.h"

#include <gtest/gtest.h>

#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

dbwrite::DatabaseSource DalmorHeadsSource() {
    dbwrite::DatabaseSource source;
    source.module = dbwrite::Module::Dalmor;
    dbwrite::Record& r = source.Common().Add(1, "features");
    r.U16("native h", 1200).U16("native v", 1200);
    r.Add(dbwrite::FieldType::U16, "npi", {600, 600, 600});
    r.Add(dbwrite::FieldType::U16, "partitions", {1, 1, 1});
    source.AddEntryZero();
    return source;
}

DalmorBench::DalmorBench(std::int32_t pageRows, dbwrite::DatabaseSource source)
    : db(dbwrite::BuildDatabase(source)),
      files(fixtures::SetOver(dbwrite::Module::Dalmor, db.bytes)),
      config("sorvalen.cfg", &files),
      store(&config, DalmorEngineProfile()) {
    store.SetPageGeometry(std::array<std::int32_t, 8>{600, 600, pageRows, 5100, 0, 0, 0, 0});
    store.SetEndOfPage(0);
    store.SetPosition(0);
    store.SetPlaneOffsets(std::array<std::int32_t, 3>{});
    EXPECT_TRUE(store.SetPlaneMap(4, map.data(), 600, 1200));
    EXPECT_TRUE(store.Configure(&info));
}

void DalmorBench::Rows(int count, std::initializer_list<int> data) {
    static const char raster = 0;
    for (int i = 0; i < count; ++i) {
        // The flags start at zero for each row, so a plane not listed is blank.
        std::array<std::uint16_t, 3> values{};
        for (int p : data) values[static_cast<std::size_t>(p)] = 1;
        store.AddRaster(&raster, values);
    }
}

std::unique_ptr<CSweep> DalmorBench::SweepOf(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pens) {
    SweepPens list;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> planes;
    for (const auto& [id, selector] : pens) {
        auto pen = std::make_unique<SweepPen>();
        pen->penId = id;
        pen->shingleSelector = selector;
        pen->range = LineRange{static_cast<std::uint8_t>(id == 0 ? 0 : id <= 3 ? 1 : 2), 0, 9, 2};
        ids.push_back(id);
        // The plane has to be read before the pen is moved into the list, since the pointer is
        // null afterwards.
        planes.push_back(pen->range.plane);
        list.push_back(std::move(pen));
    }
    return CSweep::Create(cutter, SweepMotion{}, std::move(list), &config, ids, planes, 0, 0, 0, 0);
}
