// Print elements that print several pen groups in one sweep merge the
// groups' sweeps.  A merge that cannot hold every pen never hands out one of
// the parts: their rows are already counted as swept, so the page is failed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "printer/SweepFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"

namespace {

class ReportingCutter : public sweepfixture::FakeCutter {
public:
    using FakeCutter::FakeCutter;
    void ReportUnprintable() override { ++reports; }
    int reports = 0;
};

// `count` sweeps of one plane-0 pen each, pen ids from 0.
std::vector<std::unique_ptr<CSweep>> OnePenSweeps(ReportingCutter& cutter, TestStore& store, int count) {
    std::vector<std::unique_ptr<CSweep>> sweeps;
    for (int i = 0; i < count; ++i) {
        SweepPens pens;
        auto pen = std::make_unique<SweepPen>();
        pen->penId = static_cast<std::uint32_t>(i);
        pen->firstNozzle = 1;
        pen->lastNozzle = 10;
        pen->range = LineRange{0, 0, 9, 1};
        pens.push_back(std::move(pen));
        const std::vector<std::uint32_t> ids{static_cast<std::uint32_t>(i)};
        const std::vector<std::uint8_t> planes{0};
        sweeps.push_back(CSweep::Create(cutter, SweepMotion{}, std::move(pens), store->GetConfig(), ids, planes, 0, 0, 0, 0));
    }
    return sweeps;
}

TEST(SweepMerge, PenGroupsBeyondOneSweepFailThePageInsteadOfDroppingSweeps) {
    for (const auto& [groups, merged] : {std::pair{3, true}, std::pair{28, true}, std::pair{29, false}}) {
        SCOPED_TRACE(groups);
        TestStore store(OrvelEngineProfile());  // sweeps of up to 28 pens
        ReportingCutter cutter(store);
        auto sweeps = OnePenSweeps(cutter, store, groups);
        const std::unique_ptr<CSweep> sweep = MergePlaneSweeps(cutter, sweeps, store->GetConfig(), 0);
        EXPECT_EQ(sweep != nullptr, merged);
        EXPECT_EQ(cutter.reports, merged ? 0 : 1);
        if (sweep) {
            SweepInfo info;
            sweep->GetInfo(info);
            EXPECT_EQ(info.penCount, static_cast<std::uint32_t>(groups));
        }
    }
}

}  // namespace
