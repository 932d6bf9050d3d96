// Hands out the mask of one pass of a shingler entry.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/maskdesc.h"

class CMaskProvider {
public:
    virtual ~CMaskProvider() = default;
    virtual const MaskDescriptor* GetMask() const = 0;
};

class CPassMaskProvider : public CMaskProvider {
public:
    CPassMaskProvider(const MaskDescriptor* mask, std::uint8_t penId) : mask_(mask), penId_(penId) {}
    const MaskDescriptor* GetMask() const override { return mask_; }
    std::uint8_t GetPenId() const { return penId_; }

private:
    const MaskDescriptor* mask_;
    std::uint8_t penId_;
};
