// Feeds the page's rows to the swath engine and hands out finished sweeps.
// Until the engine is wired in, a page has no print mode behind it: the page
// record stays zero, the bands are counted and released, and no sweep comes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/ZemviPackets.h"

// What the load-page and eject packets read of the page's media records.
struct PageRecord {
    std::uint8_t mediaSpeed53 = 0;
    std::uint8_t ejectValue = 0;  // media speed byte 54
    std::uint8_t byte2 = 0;
    std::uint16_t dryTime = 0;
    std::uint8_t mediaSpeed57 = 0;
    std::uint32_t mediaSpeed58 = 0;
    std::uint8_t mediaSpeed16 = 0;
    std::uint32_t mediaSpeed62 = 0;
    std::array<std::array<std::uint8_t, kMaxPlaneSlots>, 3> planeBytes{};
    std::array<std::array<std::uint16_t, kMaxPlaneSlots>, 3> planeWords{};
};

struct PageSetup {
    std::int32_t mediaCode = 0;
    std::int32_t qualityCode = 0;
    const PageInfo* page = nullptr;
    const CPenMap* penMap = nullptr;
    const RasterFormat* format = nullptr;
    bool penMapChanged = false;
    JobOptions options{};
};

// A sweep ready to send: its load-sweep fields and its coded data.
struct ReadySweep {
    zemvi::LoadSweepFields fields;
    std::vector<std::uint8_t> codedData;
};

class CSwathManager {
public:
    CSwathManager(int model, int mode);

    void SetupPage(const PageSetup& setup);
    // Takes the list's bands; the caller keeps the list object.
    void AddRasters(CRasterBandList& list);
    void AddBlankRows(std::uint32_t count);
    void EndOfPage();
    std::optional<ReadySweep> NextSweep();
    void ReleasePage();

    const PageRecord& GetPageRecord() const { return pageRecord_; }
    std::uint32_t GetSweepWidth() const { return 0; }
    std::uint32_t GetNozzleRows() const { return 0; }

    // Rows received in this page (bands and blank rows), and of them the rows
    // that came as bands.
    std::uint32_t RowCounter() const { return rowCounter_; }
    std::uint32_t BandRows() const { return bandRows_; }
    bool PageOpen() const { return pageOpen_; }

private:
    int model_;
    int mode_;
    PageRecord pageRecord_{};
    std::uint32_t rowCounter_ = 0;
    std::uint32_t bandRows_ = 0;
    bool pageOpen_ = false;
};
