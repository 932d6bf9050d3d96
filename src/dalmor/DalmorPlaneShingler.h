// One shingle object of the three-pen module: the masks of one plane of a
// shingle selector for every pass, the pass it is at, and the values the
// plane mask records of its pens take from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dalmor/DalmorShingleSelectorDescriptor.h"
#include "zemvi_encap/swath_mgr/swathcut/plnmask.h"

struct DalmorShinglerValues {
    std::uint16_t selectorValue = 0;
    std::uint8_t planeId = 3;  // 3: no plane
    std::uint32_t maskValue = 0;
    std::uint16_t planeValue = 0;
    std::uint32_t constructorType = 0;
    std::uint16_t maskResolution = 0;
    std::uint16_t secondMaskResolution = 0;
};

class DalmorPlaneShingler {
public:
    // `passes` holds one mask per pass, or none where the record has no
    // stored masks; passCount is at least 1.
    DalmorPlaneShingler(std::vector<DalmorPassEntry> passes, std::uint16_t passCount,
                        const DalmorShinglerValues& values);

    const DalmorShinglerValues& Values() const { return values_; }
    std::uint8_t GetPlaneId() const { return values_.planeId; }
    std::uint32_t GetMaskValue() const { return values_.maskValue; }
    std::uint16_t GetPassCount() const { return passCount_; }
    std::uint16_t GetCurrentPass() const { return current_; }

    // The current pass's mask; null without masks.
    const DalmorPassEntry* GetCurrentMask() const;
    // A pen's mask record from the current pass's mask; null without masks.
    std::unique_ptr<PlaneMaskRecord> MakeCurrentPlaneMask() const;
    void NextPass();
    // A pass at or beyond the pass count is refused and the current one kept.
    void SetPass(std::uint32_t pass);

private:
    std::vector<DalmorPassEntry> passes_;
    std::uint16_t passCount_;
    DalmorShinglerValues values_;
    std::uint16_t current_ = 0;
};
