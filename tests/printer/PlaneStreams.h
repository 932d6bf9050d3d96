// The printer's side of coded sweep data: the 32-bit word run-length code and
// the linked blocks of one plane, each block's streams read word-interleaved.
// Written from the wire format alone; it checks what a printer would trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace printer {

// The shape of a plane's blocks: words per block (one per nozzle row), the
// streams a block is cut into, blocks in each column group.
struct BlockShape {
    std::uint32_t rows = 0;
    std::uint32_t streams = 1;
    std::uint32_t blocksPerGroup = 1;
};

struct PlaneDecode {
    bool ok = false;
    std::string error;
    // The decoded words as bytes, block after block in the order sent: block
    // (g, b) row j at ((g · blocksPerGroup + b) · rows + j) · 4.
    std::vector<std::uint8_t> bytes;
    std::size_t end = 0;  // where the last block's link points
    // Each block's bytes, from its link table to its last interleaved round.
    std::vector<std::pair<std::size_t, std::size_t>> extents;
};

// Decodes `groups` column groups of a plane whose first block (its link table)
// is at `offset` of the coded data.
PlaneDecode DecodePlane(std::span<const std::uint8_t> data, std::size_t offset, const BlockShape& shape,
                        std::uint32_t groups);

}  // namespace printer
