// Content-based blank rows: a host line whose bytes are all zero carries no
// print, whatever the host said about its band.
#pragma once

#include <cstdint>

// 1 when all `length` bytes are zero (or there are none), else 0.  Stops at
// the first non-zero word; the bytes need no alignment.
int IsBlankLine(const std::uint8_t* bytes, std::int32_t length);
