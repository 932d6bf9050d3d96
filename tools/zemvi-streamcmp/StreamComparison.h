// Whether two ZEMVI streams are the same job, byte for byte, apart from what
// differs from run to run: the job id of the job-start and end-job packets
// and the date and time packet.  Both must be whole streams and carry those
// packets at the same places.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct StreamComparison {
    enum class Outcome { kSame, kDifferent, kUnusable };
    Outcome outcome = Outcome::kUnusable;
    // kSame: what was compared; kDifferent: the first difference; kUnusable:
    // why the stream `unusable` (0 or 1) is no whole stream.
    std::string text;
    int unusable = -1;

    bool Same() const { return outcome == Outcome::kSame; }
};

StreamComparison CompareZemviStreams(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
