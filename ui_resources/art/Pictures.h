#pragma once

// What each bitmap and the icon of zeltui show, drawn as simple pictures at
// the sizes and colour depths the settings user interface expects.

#include <span>

#include "Canvas.h"

struct PictureSpec {
    int id;
    int width, height;
    int bitsPerPixel;  // 4, 24 or 32
    void (*draw)(Canvas&);
};

std::span<const PictureSpec> Bitmaps();

inline constexpr int kIconGroupId = 127;
// 32 x 32; clear pixels are transparent.
Canvas DrawWarningIcon();
