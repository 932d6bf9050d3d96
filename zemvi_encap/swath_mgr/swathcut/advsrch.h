// The paper-advance arithmetic the advance elements share.
#pragma once

#include <cstdint>
#include <optional>

class CRasterInputStore;

// The smallest multiple of g (> 0) in [lo, hi], lo >= 0; nothing when none.
std::optional<std::int32_t> SmallestMultipleIn(std::int32_t lo, std::int32_t hi, std::int32_t g);

// The smallest advance, a multiple of g, that brings row t under the nozzle
// window [first, last] of the black pen; nothing when there is none.  Where
// one exists, the advance is also a whole number of the page's rows, so the
// pens keep the place on the row grid they had.
std::optional<std::int32_t> AdvanceWindowSearch(const CRasterInputStore& store, std::int32_t t, int first, int last,
                                                std::int32_t g);
