// Lays a masked sweep out for the printer: per column group, per plane with
// data, each block of R words cut into S strided streams, each stream run-
// length coded, the streams interleaved word by word behind a table of links
// that leads to the plane's next block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct SweepEncodeJob {
    static constexpr int kMaxPlanes = 18;

    const std::uint32_t* input = nullptr;  // first masked data word
    std::uint8_t* output = nullptr;        // first coded byte
    std::size_t outputCapacity = 0;        // bytes; MaxCodedBytes fits always
    int planes = kMaxPlanes;               // plane slots of the module
    std::uint32_t dataWords = 0;           // W
    std::uint32_t columnGroups = 0;        // G
    std::array<std::uint32_t, kMaxPlanes> rows{};  // R(i), 0 for a plane without data
    std::array<std::uint32_t, kMaxPlanes> streams{};
    std::array<std::uint32_t, kMaxPlanes> blocksPerGroup{};

    // Results.
    std::array<std::int32_t, kMaxPlanes> planeOffset{};  // -1: plane without data
    std::size_t total = 0;
    bool fits = false;     // total is at most 4·W
    bool encoded = false;  // false: the job was refused, nothing written
};

// The most bytes EncodeSweepPlanes can write for the job's shape.
std::size_t MaxCodedBytes(const SweepEncodeJob& job);

// Codes the job's planes; returns the overflow flag (coded data above
// (W + planes·G)·8 bytes).  A job whose output cannot hold the worst case,
// whose blocks need more input than W words, or with a plane of rows but no
// streams is refused: nothing is written and `encoded` stays false.
bool EncodeSweepPlanes(SweepEncodeJob& job);
