#pragma once

// The text zeltui-dump prints: the image's header line, its resources one a
// line, and each dialog with its controls, so a person can read the module
// without Windows.

#include <string>

#include "tools/zeltui-dump/PeImage.h"

// One line per resource: "type name language size", numbers in decimal.
std::string ListResources(const PeImage& image);

// The whole listing: the image, the dialogs with their controls, the
// bitmaps, the icons, the manifest and the version.
std::string DescribeImage(const PeImage& image);

std::string ToUtf8(std::u16string_view text);
