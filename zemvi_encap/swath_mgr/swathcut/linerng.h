// A window of rows of one plane: page locations first..last (inclusive) that
// lie `step` apart.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

struct LineRange {
    // 6 is the six-plane engine's "all planes"; other engines build their
    // defaults through Default(profile).
    std::uint8_t plane = 6;
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t step = 1;

    static LineRange Default(const EngineProfile& profile) {
        return LineRange{static_cast<std::uint8_t>(profile.planeAll), 0, -1, 1};
    }

    bool IsEmpty() const { return last < first; }

    // Rows of the window: ceil((last - first + 1) / step); 0 for an empty one.
    std::int32_t GetCount() const;

    void Clear() {
        first = 0;
        last = -1;
    }

    friend bool operator==(const LineRange&, const LineRange&) = default;
};
