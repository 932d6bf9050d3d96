/*
 * Gathers the span of rows the chosen planes' line sets cover, works out the advances that put its
 * end under the nozzle window, and picks one multiple of P5 from that range. With a swing count,
 * the pick moves up and down the range from call to call, so the element carries state between
 * passes and has to be run once per pass.
 */
#include "zemvi_encap/swath_mgr/swathcut/advsmart.h"

#include <algorithm>
#include <limits>

#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

// The counter runs from 0 to 2 * P6 - 1 and its upper half is folded back. With P6 = 3 the calls
// give 0, 1, 2, 3, 2, 1, then 0 again; the start value of -1 makes the first call give 0.
std::int32_t CAdvanceSmartPassElement::NextSwing() {
    const std::int32_t swings = p_[5];
    if (swings <= 0) {
        swingCounter_ = 0;
        return 0;
    }
    ++swingCounter_;
    if (swingCounter_ >= 2 * swings) swingCounter_ = 0;
    return swingCounter_ < swings ? swingCounter_ : 2 * swings - swingCounter_;
}

std::unique_ptr<CSweep> CAdvanceSmartPassElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    const bool colour = p_[1] != 0;
    const bool black = p_[0] != 0;
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    std::int32_t s = 0;
    if (colour) {
        s = store.GetPgLocsPerIR(store.AllColourPlanes());
        for (int p = 1; p < store.PlaneCount(); ++p) {
            const LineRange r = store.GetPlaneRange(p);
            if (r.first > r.last) continue;
            lo = std::min(lo, r.first);
            hi = std::max(hi, r.last);
        }
        if (black) {
            s = std::min(s, store.GetPgLocsPerIR(0));
            const LineRange r = store.GetPlaneRange(0);
            lo = std::min(lo, r.first);
            hi = std::max(hi, r.last);
        }
    } else {
        ZASSERT(plane_ == 0, 0, "what are we printing");
        s = store.GetPgLocsPerIR(0);
        const LineRange r = store.GetPlaneRange(0);
        lo = r.first;
        hi = r.last;
    }
    // Stepped before the empty check, so a pass without a line set still counts as a swing.
    const std::int32_t swing = NextSwing();
    // Without a line set there is nothing to bring under the window.
    if (lo > hi) {
        ZASSERT(false, 0, "Need to increase top smart pass nozzle range");
        store.Advance(0);
        return nullptr;
    }
    // The clamp to 0 keeps the paper from moving back when the rows already lie far enough in.
    const std::int32_t min = std::max(hi - s - store.GetNozzlePgLoc(p_[3], 0) + 1, 0);
    const std::int32_t max = hi - store.GetNozzlePgLoc(p_[2], 0) - s + 1;
    ZASSERT(min <= max, 0, "doh, negative advance!");
    const std::int32_t g = p_[4];
    // Reaching at least one P5 above min leaves room for a multiple: min 5 and P5 = 4 give 9 or
    // more, which holds 8. The cap below can narrow this again.
    std::int32_t u = std::max(lo - store.GetNozzlePgLoc(p_[2], 0) - s, min + g);
    if (p_[6] != 0 && u - min > p_[6]) u = min + p_[6];
    std::optional<std::int32_t> answer = SmallestMultipleIn(min, u, g);
    if (answer && p_[5] > 0) {
        // Divides before it multiplies, so the target cannot pass u: min 10, u 40, P6 = 3 and
        // swing 2 give 10 + 10 * 2 = 30, and P5 = 4 then lands on 32.
        const std::int32_t target = min + (u - min) / p_[5] * swing;
        // The first multiple that reaches the target, or the last one the
        // walk to u passes.
        answer = SmallestMultipleIn(target, u, g).value_or(u / g * g);
    }
    ZASSERT(answer.has_value(), 0, "Need to increase top smart pass nozzle range");
    store.Advance(answer.value_or(0));
    return nullptr;
}
