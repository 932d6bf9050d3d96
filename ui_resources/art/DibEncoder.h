#pragma once

// Writes a canvas as a Windows bitmap file (.bmp) or icon file (.ico), the
// forms the resource compiler takes for BITMAP and ICON statements.

#include <cstdint>
#include <vector>

#include "Canvas.h"

// bitsPerPixel 4 maps every pixel to the nearest of the sixteen standard
// colours; 24 drops alpha; 32 keeps it (premultiplied: the canvas holds
// only opaque and clear pixels).  Rows are stored bottom-up.
std::vector<std::uint8_t> EncodeBitmapFile(const Canvas& canvas, int bitsPerPixel);

// One image in sixteen colours; clear pixels become transparent through the
// icon's mask.
std::vector<std::uint8_t> EncodeIconFile(const Canvas& canvas);
