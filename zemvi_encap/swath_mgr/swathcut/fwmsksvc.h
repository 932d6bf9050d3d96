// The shingler services the firmware masker provides: masks generated from a
// Shingler entry's parameter record, the size of a packed mask, and the
// nozzle replacer for stored masks.  The functions keep nothing between
// calls, so each factory holds its own copy and factories on several threads
// make the same masks as one alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/shngseam.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

// A packer of the printer's mask layout into a buffer from AllocPackedMask:
// PackMaskInto for the byte layout, PackMaskWords for the word packer.
using MaskPacker = std::size_t (*)(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                                   std::span<std::uint8_t> buffer);

ShinglerServices FirmwareMaskerServices(MaskPacker packer = PackMaskInto);
