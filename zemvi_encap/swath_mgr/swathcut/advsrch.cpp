#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"

#include <algorithm>
#include <numeric>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::optional<std::int32_t> SmallestMultipleIn(std::int32_t lo, std::int32_t hi, std::int32_t g) {
    if (g <= 0 || lo > hi) return std::nullopt;
    const std::int64_t x = (std::int64_t{std::max(lo, 0)} + g - 1) / g * g;
    if (x > hi) return std::nullopt;
    return static_cast<std::int32_t>(x);
}

std::optional<std::int32_t> AdvanceWindowSearch(const CRasterInputStore& store, std::int32_t t, int first, int last,
                                                std::int32_t g) {
    const std::int32_t lo = store.GetNozzlePgLoc(first, 0);
    const std::int32_t hi = store.GetNozzlePgLoc(last, 0);
    const std::int32_t min = std::max(t - hi, 0);
    const std::int32_t max = t - lo;
    ZASSERT(min <= max, 0, "doh, negative advance!");
    // A grain finer than the page's rows would leave every nozzle between two
    // rows after the move: the rows below would print off their place, or be
    // passed over by the window that should give them their next pass.
    const std::int32_t rows = store.GetRowStep();
    if (g > 0 && rows > 1) {
        const std::int64_t grain = std::lcm(std::int64_t{g}, std::int64_t{rows});
        if (grain <= max) {
            if (const auto kept = SmallestMultipleIn(min, max, static_cast<std::int32_t>(grain))) return kept;
        }
    }
    return SmallestMultipleIn(min, max, g);
}
