#include "zemvi_encap/swath_mgr/swathcut/fwshingl.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

CFirmwareShingler::CFirmwareShingler(std::vector<MaskDescriptor> passes, const ShinglerValues& values)
    : passes_(std::move(passes)), values_(values) {
    providers_.reserve(passes_.size());
    for (const MaskDescriptor& pass : passes_) providers_.emplace_back(&pass, values_.penId);
}

const CMaskProvider* CFirmwareShingler::GetCurrentProvider() const {
    return current_ < providers_.size() ? &providers_[current_] : nullptr;
}

void CFirmwareShingler::NextPass() {
    if (passes_.empty()) return;
    current_ = static_cast<std::uint16_t>((current_ + 1u) % passes_.size());
}

void CFirmwareShingler::SetPass(std::uint32_t pass) {
    const bool valid = pass < passes_.size();
    ZASSERT(valid, 0, "Invalid Pass Number");
    if (valid) current_ = static_cast<std::uint16_t>(pass);
}
