// This module's print data builder: the chosen print mode's machine and the
// two raster formats it accepts (every pen of its store info, and black
// alone), keyed by pen resolutions and a mode word.
#pragma once

#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

class CMachineNode;

namespace dalmor {

// The raster-format key in the shared key's places: black, colour and photo
// at planes 0, 1 and 2 as {horizontal resolution, vertical resolution,
// present}, and the mode word in the last place.
enum class FormatMode : std::uint16_t { BlackOnly = 0, BlackAndColour = 2, WithPhoto = 4 };
inline constexpr std::size_t kFormatModePlace = 17;

struct PenResolution {
    std::uint16_t horizontal = 0;
    std::uint16_t vertical = 0;
};

RasterFormatKey FormatKey(FormatMode mode, PenResolution black, PenResolution colour, PenResolution photo);
// Pen values of a key: its black, colour and photo present bytes.
inline int BlackPresent(const RasterFormatKey& key) { return key[2]; }
inline int ColourPresent(const RasterFormatKey& key) { return key[5]; }
inline int PhotoPresent(const RasterFormatKey& key) { return key[8]; }

// Formats 1 and 2 of a print mode that starts at `start`.
void RegisterFormats(CSwathCutter& cutter, std::span<const std::uint8_t> planeMap,
                     std::span<const StoreInfoEntry> storeInfo, std::uint32_t spec, CMachineNode* start,
                     std::int32_t value3);

// The profile's print data builder.
bool BuildPrintData(CPrintModeFactory& factory, CPrintModeConfig& config, CSwathCutter& cutter,
                    const SwathCutterInputs& inputs);

}  // namespace dalmor
