// Timing shared by the benchmark programs: CPU time of the calling thread,
// best of several rounds, and the memcpy reference each figure is set against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// CPU time of this thread in microseconds: on a shared machine, wall time
// also counts the time other processes hold the core.
inline double CpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Best of several rounds, in microseconds per call.
inline double Time(const std::function<void()>& work, int calls) {
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        const double start = CpuMicroseconds();
        for (int i = 0; i < calls; ++i) work();
        best = std::min(best, (CpuMicroseconds() - start) / calls);
    }
    return best;
}

inline volatile std::uint8_t sink;

// Microseconds to copy `bytes` once, the reference of every ratio.
inline double CopyTime(std::size_t bytes, int calls) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    return Time([&] {
        std::memcpy(to.data(), from.data(), bytes);
        sink = to[bytes / 2];
        from[bytes / 3] ^= 1;
    }, calls);
}

}  // namespace bench
