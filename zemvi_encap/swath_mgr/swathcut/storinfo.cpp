#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

std::uint8_t RasterStoreInfo::GetPgLocsPerIR(int i) const {
    const std::uint16_t resolution = GetEntry(i).verticalResolution;
    if (resolution == 0) return 0;
    // Kept as a byte, as the tracker steps are; resolutions that would not
    // fit are refused here rather than wrapped.
    const int perRow = nativeResolution_ / resolution;
    return perRow > 255 ? 0 : static_cast<std::uint8_t>(perRow);
}
