/*
 * Walks through the masks of one plane, pass by pass, and makes a new mask record from the one it
 * is at. Making a record does not move the pass on: the user calls NextPass afterwards, or SetPass
 * to jump.
 */
#include "dalmor/DalmorPlaneShingler.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

// A count of 0 becomes 1, because NextPass divides by it.
DalmorPlaneShingler::DalmorPlaneShingler(std::vector<DalmorPassEntry> passes, std::uint16_t passCount,
                                         const DalmorShinglerValues& values)
    : passes_(std::move(passes)), passCount_(std::max<std::uint16_t>(passCount, 1)), values_(values) {}

const DalmorPassEntry* DalmorPlaneShingler::GetCurrentMask() const {
    // The test also gives null when there are fewer masks than passes and the current pass has
    // none.
    return current_ < passes_.size() ? &passes_[current_] : nullptr;
}

std::unique_ptr<PlaneMaskRecord> DalmorPlaneShingler::MakeCurrentPlaneMask() const {
    const DalmorPassEntry* mask = GetCurrentMask();
    if (mask == nullptr) return nullptr;
    auto record = std::make_unique<PlaneMaskRecord>();
    record->maskWidth = mask->width;
    record->maskHeight = mask->height;
    record->planeValue = values_.planeValue;
    record->maskData = mask->data;
    record->maskDataSize = mask->dataSize;
    record->constructorType = values_.constructorType;
    record->maskResolution = values_.maskResolution;
    record->secondMaskResolution = values_.secondMaskResolution;
    return record;
}

// The pass wraps round: of four passes, 3 is followed by 0.
void DalmorPlaneShingler::NextPass() { current_ = static_cast<std::uint16_t>((current_ + 1) % passCount_); }

void DalmorPlaneShingler::SetPass(std::uint32_t pass) {
    ZASSERT(pass < passCount_, 0, "Invalid pass");
    if (pass < passCount_) current_ = static_cast<std::uint16_t>(pass);
}
