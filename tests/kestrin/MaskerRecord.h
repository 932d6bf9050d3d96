// Kestrin masker parameter records for tests, written from the record's
// field table (little-endian, stored order, variable parts inline), never
// from the reader.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A record's values, in the order the record stores them.
struct RecordSpec {
    std::uint16_t sourcePasses = 4, v2 = 0x0202, v3 = 0x0303, screenRows = 2, screenColumns = 2;
    std::vector<std::uint8_t> screen;  // empty: a permutation of the bands for every cell
    // A nonzero value is written as it stands while the cells keep their real count, so a record
    // can state a length that disagrees with its data.
    std::uint32_t screenLength = 0;    // 0: the screen's size
    std::uint16_t mexp = 1, nexp = 2, v9 = 9, v10 = 10, v11 = 11, v12 = 12, expRows = 2, expColumns = 2;
    // One entry per sub-position, 2 x 2 here; Write() does not tie the size to expRows and
    // expColumns, so change them together.
    std::vector<std::uint32_t> expansionMask = {0, 1, 1, 0};
    std::uint16_t passes = 4, levels = 4, height = 64, width = 32, spacing = 0, range = 0, amplitude = 0,
                  divisor = 0, v24 = 24, overlapHeight = 0, overlapDither = 0, shiftedOverlap = 0, v28 = 28,
                  plainDither = 1, overlapRows = 0, splitting = 1, bits = 3;
    std::vector<std::uint16_t> drops = {1, 2, 4};
    std::uint16_t v34 = 34, clamp = 1, fortification = 150, v37 = 37, v38 = 38, penHeight = 100, firstNozzle = 1,
                  replacement = 1, tableIndex = 2, deadCount = 2, firing = 1, v45 = 45;
    std::vector<std::uint16_t> deadNozzles = {5, 9};
    std::uint16_t subSweeps = 1, subSweepNumber = 1, nozzleStep = 0, splitPeriod = 2;

    Bytes Write() const {
        Bytes b;
        // Low byte first, and bits above 16 are dropped: 0x1234 goes out as 34 12.
        auto u16 = [&](std::uint32_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
        auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        for (std::uint16_t v : {sourcePasses, v2, v3, screenRows, screenColumns}) u16(v);
        // The default screen goes into a copy, so the member stays empty and a later Write()
        // follows changed passes or screen sizes.
        std::vector<std::uint8_t> cells = screen;
        if (cells.empty()) {
            // A shifted overlap of 1 costs one band: 4 passes leave bands 0 to 2.
            const int bands = passes - (shiftedOverlap == 1 ? 1 : 0);
            // For a fixed cell, k runs through every band once: with 4 bands, cell (1, 1) gets 2,
            // 3, 0, 1.
            for (int k = 0; k < bands; ++k)
                for (int i = 0; i < screenRows; ++i)
                    for (int j = 0; j < screenColumns; ++j) cells.push_back(static_cast<std::uint8_t>((k + i + j) % bands));
        }
        u32(screenLength != 0 ? screenLength : static_cast<std::uint32_t>(cells.size()));
        b.insert(b.end(), cells.begin(), cells.end());
        // The pad keeps the following fields on even offsets and is not counted in the length: 15
        // cells state 15 but take 16 bytes.
        if (cells.size() % 2 != 0) b.push_back(0xEE);
        for (std::uint16_t v : {mexp, nexp, v9, v10, v11, v12, expRows, expColumns}) u16(v);
        u32(static_cast<std::uint32_t>(expansionMask.size()));
        for (std::uint32_t v : expansionMask) u32(v);
        for (std::uint16_t v : {passes, levels, height, width, spacing, range, amplitude, divisor, v24, overlapHeight,
                                overlapDither, shiftedOverlap, v28, plainDither, overlapRows, splitting, bits}) {
            u16(v);
        }
        // This count takes 16 bits, where the expansion mask's takes 32.
        u16(static_cast<std::uint16_t>(drops.size()));
        for (std::uint16_t v : drops) u16(v);
        for (std::uint16_t v : {v34, clamp, fortification, v37, v38, penHeight, firstNozzle, replacement, tableIndex,
                                deadCount, firing, v45}) {
            u16(v);
        }
        // The list's own size is written, not deadCount, so the two must agree or the reader takes
        // the sub-sweep fields from the wrong place. Without replacement those fields follow
        // directly.
        if (replacement == 1 && deadCount != 0)
            for (std::uint16_t v : deadNozzles) u16(v);
        for (std::uint16_t v : {subSweeps, subSweepNumber, nozzleStep, splitPeriod}) u16(v);
        return b;
    }
};
