/*
 * Steps through the masks of one shingler entry and builds pen mask records from the current one.
 * The constructor wraps each pass's descriptor in a provider; NextPass and SetPass move the shared
 * index current_, which GetCurrentProvider and MakeCurrentPenMask then read. An empty pass list is
 * allowed and makes both of these return null.
 */
#include "zemvi_encap/swath_mgr/swathcut/fwshingl.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

CFirmwareShingler::CFirmwareShingler(std::vector<MaskDescriptor> passes, const ShinglerValues& values,
                                     std::uint16_t rowPasses)
    : passes_(std::move(passes)), values_(values), rowPasses_(rowPasses) {
    providers_.reserve(passes_.size());
    // Providers point into passes_, so that vector must not grow or be reassigned afterwards.
    for (const MaskDescriptor& pass : passes_) providers_.emplace_back(&pass, values_.penId);
}

const CMaskProvider* CFirmwareShingler::GetCurrentProvider() const {
    return current_ < providers_.size() ? &providers_[current_] : nullptr;
}

std::unique_ptr<PenMaskRecord> CFirmwareShingler::MakeCurrentPenMask() const {
    const CMaskProvider* provider = GetCurrentProvider();
    const MaskDescriptor* mask = provider != nullptr ? provider->GetMask() : nullptr;
    if (mask == nullptr) return nullptr;
    const ShinglerValues& v = values_;
    const MaskSource source{mask->rows,          mask->columns, mask->maskData, mask->packedMask,
                            mask->valuesPresent, mask->valueA,  mask->valueB};
    // The pen mask record takes the shingler's values in this order.
    return std::make_unique<PenMaskRecord>(
        source, v.kind, static_cast<std::uint16_t>(v.maskResolution), static_cast<std::uint16_t>(v.secondMaskResolution),
        static_cast<std::uint16_t>(v.subSweeps), static_cast<std::uint16_t>(v.entryValueA),
        static_cast<std::uint32_t>(v.rowShift), v.levelCount, v.secondLevelCount,
        static_cast<std::uint16_t>(v.headerValue22), v.packedMaskSize, static_cast<std::uint16_t>(v.entryValueD));
}

void CFirmwareShingler::NextPass() {
    // Guards the modulo against a zero divisor. With 4 passes, pass 3 is followed by (3 + 1) % 4 =
    // 0.
    if (passes_.empty()) return;
    current_ = static_cast<std::uint16_t>((current_ + 1u) % passes_.size());
}

void CFirmwareShingler::SetPass(std::uint32_t pass) {
    const bool valid = pass < passes_.size();
    ZASSERT(valid, 0, "Invalid Pass Number");
    if (valid) current_ = static_cast<std::uint16_t>(pass);
}
