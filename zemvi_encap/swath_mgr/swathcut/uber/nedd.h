// The per-pen dead-nozzle record (NEDD) that the configuration holds and the
// callers hand on in an array indexed by pen.  It is kept as named fields and
// copied by value: its list pointer never goes through a byte image.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct DeadNozzleTable {
    std::uint16_t count = 0;        // dead nozzles in `list`
    std::uint16_t flags = 0;        // pen flags word; in the shingler build's copy, the entry's replacer flags
    std::uint16_t secondFlags = 0;  // in the shingler build's copy: the pen's own flags word
    const std::uint16_t* list = nullptr;  // 1-based dead nozzle numbers, `count` of them

    // The list as a span; empty when there is no list.
    std::span<const std::uint16_t> Nozzles() const {
        return list != nullptr ? std::span<const std::uint16_t>(list, count) : std::span<const std::uint16_t>();
    }
};
using NEDD = DeadNozzleTable;

inline constexpr std::uint16_t kNeddOverride = 0x8000;  // a flags word with this bit replaces the other
inline constexpr std::size_t kNeddPens = 28;
using NeddTables = std::span<const DeadNozzleTable* const>;
