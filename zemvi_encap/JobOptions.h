// The engine options of a job: word 0 is set through the render interface,
// the others stay 0.
#pragma once

#include <array>
#include <cstdint>

struct JobOptions {
    std::array<std::uint32_t, 6> words{};

    bool AllZero() const {
        for (std::uint32_t w : words) {
            if (w != 0) return false;
        }
        return true;
    }
};

inline constexpr JobOptions kDefaultJobOptions{{30, 3, 1, 15500, 15500, 1}};
