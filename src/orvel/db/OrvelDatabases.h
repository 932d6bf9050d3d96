// The print-mode databases compiled into orvelmod.
#pragma once

#include <cstdint>
#include <span>

// Database `number` (1..6); empty when there is no such database.
std::span<const std::uint8_t> OrvelDatabase(int number);
