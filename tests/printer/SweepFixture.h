// Hand-made sweeps for the job writer's sweep path: a store and a cutter
// stand-in to build CSweep objects over, pens with masks, and a supply the
// swath manager draws them from.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "store/StoreFixture.h"
#include "zemvi_encap/swath_mgr/CSwathManager.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

namespace sweepfixture {

class FakeCutter : public CSweepSource {
public:
    explicit FakeCutter(TestStore& store) : store_(store) {}
    CRasterInputStore* GetStore() override { return &*store_; }
    int GetPlaneShingleField(std::uint32_t) override { return 1; }
    std::int32_t GetSweepValue() const override { return 0; }
    void GetSweepPair(std::int32_t& a, std::int32_t& b) const override { a = b = 0; }

private:
    TestStore& store_;
};

// Sweeps handed out in order, one per request.
class QueuedSupply : public CSweepSupply {
public:
    std::unique_ptr<CSweep> GetNextSweep() override {
        if (sweeps.empty()) return nullptr;
        std::unique_ptr<CSweep> next = std::move(sweeps.front());
        sweeps.pop_front();
        return next;
    }
    void FreeLines(int plane, const LineRange& range) override { freed.push_back({plane, range}); }

    std::deque<std::unique_ptr<CSweep>> sweeps;
    std::vector<std::pair<int, LineRange>> freed;
};

// A mask set: rows of bytesPerRow bytes, `sets` sets back to back.
std::vector<std::uint8_t> MaskSet(std::uint32_t rows, std::uint32_t bytesPerRow, std::uint32_t sets,
                                  std::uint32_t (*bit)(std::uint32_t set, std::uint32_t row, std::uint32_t column));

struct PenSpec {
    std::uint32_t penId = 0;
    std::uint8_t plane = 0;
    std::int32_t firstRow = 0;  // page locations of the range
    std::int32_t lastRow = 0;
    std::uint32_t firstNozzle = 0;
    std::uint32_t lastNozzle = 0;
    std::int16_t firingResolution = 600;
    std::uint16_t dataXResolution = 600;
    std::uint16_t dataYResolution = 600;
    std::uint16_t subSweeps = 1;
    std::uint16_t bitsPerDot = 1;
    const std::uint8_t* maskSet = nullptr;
    const std::uint8_t* packedMask = nullptr;  // mask parameter block (two halves)
    std::uint32_t maskRows = 0;
    std::uint32_t maskColumns = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t maskFirstRow = 0;
    std::int32_t division = 0;
};

// direction: the sweep's direction kind (1 gives 1, 2 gives 0).
std::unique_ptr<CSweep> MakeSweep(FakeCutter& cutter, TestStore& store, std::int32_t position,
                                  std::uint32_t direction, const std::vector<PenSpec>& pens,
                                  std::uint32_t speed = 30);

}  // namespace sweepfixture
