/*
 * Turns a nozzle window into page rows and has the store rescale their pass counts plane by plane,
 * returning no sweep.
 */
#include "zemvi_encap/swath_mgr/swathcut/rowrange.h"

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::unique_ptr<CSweep> CRowRangeElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    // Both ends are taken on the black pen, also for the colour planes.
    const std::int32_t first = store.GetNozzlePgLoc(p_[2], 0) + p_[4];
    const std::int32_t last = store.GetNozzlePgLoc(p_[3], 0) + p_[4];
    // Equal ends still go through; only a reversed window leaves the counts untouched.
    if (last < first) return nullptr;
    auto scale = [&](int plane) {
        const LineRange range{static_cast<std::uint8_t>(plane), first, last, config_->GetPlaneNpi(plane)};
        store.ScalePasses(range, p_[5], p_[6], p_[7]);
    };
    if (p_[0] != 0) scale(0);
    if (p_[1] != 0) {
        for (int p = 1; p < store.PlaneCount(); ++p) {
            // Bit 0 stands for plane 1, so a mask of 5 picks planes 1 and 3.
            if ((p_[1] & (1 << (p - 1))) != 0 && config_->IsPlaneInstalled(p)) scale(p);
        }
    }
    return nullptr;
}
