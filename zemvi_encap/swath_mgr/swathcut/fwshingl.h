// One shingler entry: its masks for every pass, the current pass, and the
// values a sweep pen's mask record takes from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/maskdesc.h"
#include "zemvi_encap/swath_mgr/swathcut/maskprov.h"
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"

// The entry's and header's values, in the order the mask record takes them.
struct ShinglerValues {
    std::int16_t headerValue10 = 0;  // H10
    std::uint8_t penId = 0;
    std::uint32_t kind = 0;          // the Shingler header's kind
    std::int16_t maskResolution = 0;
    std::int16_t secondMaskResolution = 0;
    std::int16_t subSweeps = 0;
    std::int16_t entryValueA = 0;
    std::int16_t rowShift = 0;
    std::int16_t levelCount = 0;
    std::int16_t secondLevelCount = 0;
    std::int16_t headerValue22 = 0;  // H22
    std::uint32_t packedMaskSize = 0;
    std::int16_t entryValueD = 0;
    std::int16_t replacementEnable = 0;
    std::int16_t replacerFlags = 0;
    std::int16_t entryValueB = 0;
    std::int16_t r24 = 0;
};

class CFirmwareShingler {
public:
    // One descriptor per pass; an empty list gives a shingler with no masks.
    // rowPasses, when not 0, is how many sweeps each row takes under the pen
    // where that differs from the number of masks (a computed mode's masks
    // each hold every pass and are chosen per sub-sweep).
    CFirmwareShingler(std::vector<MaskDescriptor> passes, const ShinglerValues& values, std::uint16_t rowPasses = 0);
    CFirmwareShingler(const CFirmwareShingler&) = delete;
    CFirmwareShingler& operator=(const CFirmwareShingler&) = delete;

    const ShinglerValues& Values() const { return values_; }
    std::uint32_t GetKind() const { return values_.kind; }
    std::uint8_t GetPenId() const { return values_.penId; }
    std::uint16_t GetPassCount() const { return static_cast<std::uint16_t>(passes_.size()); }
    std::uint16_t GetCurrentPass() const { return current_; }
    std::uint16_t GetRowPasses() const { return rowPasses_ != 0 ? rowPasses_ : GetPassCount(); }

    // Null for a shingler without masks.
    const CMaskProvider* GetCurrentProvider() const;
    // A sweep pen's mask record from the current pass's mask and the values;
    // null when the shingler has no mask.
    std::unique_ptr<PenMaskRecord> MakeCurrentPenMask() const;
    void NextPass();
    // A pass at or beyond the pass count is refused and the current one kept.
    void SetPass(std::uint32_t pass);

private:
    std::vector<MaskDescriptor> passes_;
    std::vector<CPassMaskProvider> providers_;
    ShinglerValues values_;
    std::uint16_t current_ = 0;
    std::uint16_t rowPasses_ = 0;
};
