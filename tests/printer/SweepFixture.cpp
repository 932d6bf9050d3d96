/*
 * Builds the inputs of the sweep tests: mask sets as raw bytes, and whole sweeps from plain pen
 * descriptions. A test can make a mask set first and point a PenSpec at its bytes; MakeSweep then
 * creates the sweep with its pens and attaches one mask record to each.
 */
#include "printer/SweepFixture.h"

namespace sweepfixture {

std::vector<std::uint8_t> MaskSet(std::uint32_t rows, std::uint32_t bytesPerRow, std::uint32_t sets,
                                  std::uint32_t (*bit)(std::uint32_t, std::uint32_t, std::uint32_t)) {
    // A 16-byte header of four little-endian words, then the sets back to back: 16 rows of 8 bytes
    // in one set take 16 + 128 = 144 bytes.
    std::vector<std::uint8_t> bytes(16 + static_cast<std::size_t>(sets) * rows * bytesPerRow, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, rows);
    put32(4, bytesPerRow);
    put32(8, sets);
    put32(12, rows * bytesPerRow);
    for (std::uint32_t set = 0; set < sets; ++set) {
        for (std::uint32_t row = 0; row < rows; ++row) {
            for (std::uint32_t column = 0; column < bytesPerRow * 8; ++column) {
                if (bit(set, row, column) == 0) continue;
                // The leftmost dot is the high bit. With 8 bytes per row, set 0, row 1, column 10
                // lands in byte 16 + 8 + 1 = 25 as 0x20.
                bytes[16 + (static_cast<std::size_t>(set) * rows + row) * bytesPerRow + column / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (column % 8));
            }
        }
    }
    return bytes;
}

std::unique_ptr<CSweep> MakeSweep(FakeCutter& cutter, TestStore& store, std::int32_t position,
                                  std::uint32_t direction, const std::vector<PenSpec>& specs, std::uint32_t speed) {
    SweepPens pens;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> planes;
    for (const PenSpec& spec : specs) {
        auto pen = std::make_unique<SweepPen>();
        pen->penId = spec.penId;
        pen->firingResolution = spec.firingResolution;
        pen->firstNozzle = spec.firstNozzle;
        pen->lastNozzle = spec.lastNozzle;
        pen->range = LineRange{spec.plane, spec.firstRow, spec.lastRow, 1};
        pen->division = spec.division;
        // Ids and planes are gathered in pen order here, since the pens themselves are moved into
        // the sweep below.
        ids.push_back(spec.penId);
        planes.push_back(spec.plane);
        pens.push_back(std::move(pen));
    }
    std::unique_ptr<CSweep> sweep =
        CSweep::Create(cutter, SweepMotion{speed, 0, direction, position, 0}, std::move(pens), store->GetConfig(), ids,
                       planes, 0, 0, 0, 0);
    // Masks go on by pen index once the sweep exists. Each pen gets a record, even when its mask
    // pointers are null.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const PenSpec& spec = specs[i];
        MaskSource source;
        source.maskRows = spec.maskRows;
        source.maskColumns = spec.maskColumns;
        // Only the pointer is taken here, not the mask's bytes.
        source.maskSet = spec.maskSet;
        source.packedMask = spec.packedMask;
        sweep->AttachPenMask(static_cast<int>(i),
                             std::make_unique<PenMaskRecord>(source, 1, spec.dataXResolution, spec.dataYResolution,
                                                             spec.subSweeps, 0x1234, spec.maskFirstRow, 2, 2,
                                                             spec.bitsPerDot, spec.blockSize, 0x5678));
    }
    return sweep;
}

}  // namespace sweepfixture
