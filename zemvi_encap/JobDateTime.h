// The job's local date and time, as the date-and-time packet carries it.
#pragma once

#include <cstdint>

struct JobDateTime {
    std::uint16_t year = 0;  // four digits
    std::uint8_t month = 0;  // 1..12
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};
