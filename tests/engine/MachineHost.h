// The swath cutter as the state machine sees it, for tests: it holds the
// store, forwards passes to the factory, records the sweep values, and steps
// the machine as the cutter does (at most 101 steps a request).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

class MachineHost : public CMachineCutter {
public:
    MachineHost(CRasterInputStore& store, CPrintModeFactory& factory) : store_(store), factory_(factory) {}

    CRasterInputStore* GetStore() override { return &store_; }
    int GetPlaneShingleField(std::uint32_t selector) override;
    std::int32_t GetSweepValue() const override { return sweepValue_; }
    void GetSweepPair(std::int32_t& first, std::int32_t& second) const override {
        first = pair_[0];
        second = pair_[1];
    }
    void SetPass(std::uint32_t selector, std::uint32_t pass) override;
    void SetSweepValue(std::int32_t value) override;
    void SetSweepPair(std::int32_t first, std::int32_t second) override { pair_ = {first, second}; }

    // One request: steps from the current node until a sweep comes out, the
    // machine waits, or the step limit is reached.  Shingles are attached.
    std::unique_ptr<CSweep> NextSweep(CMachineNode*& current);

    const std::vector<std::int32_t>& SweepValues() const { return values_; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Passes() const { return passes_; }
    int StepsOfLastRequest() const { return steps_; }

private:
    CRasterInputStore& store_;
    CPrintModeFactory& factory_;
    std::int32_t sweepValue_ = 0;
    std::array<std::int32_t, 2> pair_{};
    std::vector<std::int32_t> values_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> passes_;
    int steps_ = 0;
};
