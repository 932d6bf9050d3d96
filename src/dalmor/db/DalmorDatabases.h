// The print-mode database compiled into dalmormod.
#pragma once

#include <cstdint>
#include <span>

std::span<const std::uint8_t> DalmorDatabase();
