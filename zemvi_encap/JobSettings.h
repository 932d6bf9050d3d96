// The host's job settings record; the modules read its two selector words.
#pragma once

#include <cstddef>
#include <cstdint>

struct JobSettings {
    std::uint8_t hostFields[552] = {};
    std::int32_t firstSelector = 0;
    std::int32_t hostField556 = 0;
    std::int32_t secondSelector = 0;
    std::int32_t hostField564 = 0;
};

static_assert(offsetof(JobSettings, firstSelector) == 552);
static_assert(offsetof(JobSettings, secondSelector) == 560);
