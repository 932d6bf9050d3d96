// How many dots of a raster a page side holds: one rule for the module that
// prints the page and for a host that fills it, so that a host never offers a
// row or a column the page does not have.
#pragma once

#include <cmath>
#include <cstdint>

namespace zemvi {

// The whole dots that fit on a side of `inches` at `resolution` dots per inch:
// the product cut toward zero (a dot that would reach past the paper's edge is
// no dot of the page).  -1 when the product is not finite, is negative, or
// exceeds `limit`.
//
// A host hands the paper's size as a 32-bit float property; a host that works
// out the page from a size of its own must first round that size to the float
// it hands over, as PropertyInches does, or its page and the module's may
// differ by a dot.
inline std::int64_t PageDots(double inches, std::int32_t resolution, std::int64_t limit) {
    const double dots = inches * resolution;
    if (!std::isfinite(dots) || dots < 0 || dots >= static_cast<double>(limit) + 1) return -1;
    return static_cast<std::int64_t>(dots);
}

// A paper side as the module reads it from the host's property.
inline double PropertyInches(double inches) { return static_cast<double>(static_cast<float>(inches)); }

}  // namespace zemvi
