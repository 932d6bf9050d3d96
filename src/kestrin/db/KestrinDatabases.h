// The print-mode databases compiled into kestrinmod.
#pragma once

#include <cstdint>
#include <span>

// `which` 1: the primary database, 2: the alternate one; empty otherwise.
std::span<const std::uint8_t> KestrinDatabase(int which);
