// Fills a sweep's scratch entry: the pens' mask parameter blocks, then every
// plane's raster rows ANDed with its shingle-mask rows, placed column group
// by column group in the order the head crosses the page.  Counts the dots
// fired and lowers the carriage speed where the ink flux would pass a limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/CRasterLine.h"
#include "zemvi_encap/SweepData.h"
#include "zemvi_encap/SweepRecord.h"

// A shingle-mask set: rows of bit masks, one bit per data column.  Two-level
// data uses three sets of the same size back to back (P, J, K).
struct MaskSetView {
    static constexpr std::size_t kHeaderBytes = 16;

    std::uint32_t rows = 0;
    std::uint32_t bytesPerRow = 0;
    const std::uint8_t* data = nullptr;  // first row of the first set

    // Null when the set is missing or its rows are not whole words.
    static MaskSetView Of(const std::uint8_t* set);
    bool Usable() const { return data != nullptr; }
    const std::uint8_t* Row(std::uint32_t set, std::uint32_t row) const {
        return data + (static_cast<std::size_t>(set) * rows + row) * bytesPerRow;
    }
};

// One entry of the media-speed table: the pen slots it watches, the window
// (a multiple of the sweep's window base) and the flux limit.
struct SpeedLimitEntry {
    static constexpr std::size_t kBytes = 8;
    std::uint32_t slotMask = 0;
    std::uint16_t windowFactor = 0;
    std::uint16_t limit = 0;
};

namespace masktables {
// Raster byte to the byte of its high (low) four bits each doubled.
std::uint8_t ExpandHigh(std::uint8_t b);
std::uint8_t ExpandLow(std::uint8_t b);
// Four 2-bit dots to a nibble in bits 7-4; two 4-bit dots to bits 7-6.
std::uint8_t Pack2(std::uint8_t b);
std::uint8_t Pack4(std::uint8_t b);
// Bits 7, 5, 3, 1 gathered into bits 7-4.
std::uint8_t EvenBits(std::uint8_t b);
}  // namespace masktables

class CSweepMasker {
public:
    // slots: the module's pen slots (18, or 7); twoMaskPath: whether the
    // module has the two-mask formula for two-level data.
    explicit CSweepMasker(int slots = kSweepSlots, bool twoMaskPath = true)
        : slots_(slots), twoMaskPath_(twoMaskPath) {}

    // Assembles the sweep in `scratch`; rows[i] gets slot i's words per block
    // (0 for a slot without data).  A sweep without data leaves the scratch
    // entry empty and the pen data mask 0.
    void BuildPlanes(const CRasterBandList& bands, SweepData& scratch, SweepRecord& record,
                     SlotArray<std::uint32_t>& rows);

    // For a row of n bytes: bytes i and i + n/2 (i below n/2) both get the
    // even bits of byte 2i, that nibble copied into the low nibble.
    static void ExpandMaskRow(const std::uint8_t* row, std::uint8_t* out, std::size_t bytes);

    // Each byte's four 2-bit dots to one bit a dot (set when either of its
    // bits is), in place: bytes 2i and 2i + 1 become byte i, for i below
    // `packed`.
    static void PackTwoBitDots(std::uint8_t* row, std::size_t packed);

    // The lowered speed: for each table entry and each watched slot with
    // data, the flux over the busiest window of column groups against the
    // entry's limit.
    static std::uint8_t LimitSpeed(std::uint8_t speed, std::span<const SpeedLimitEntry> table,
                                   std::uint32_t planeMask, std::uint32_t windowBase,
                                   const SlotArray<std::vector<std::uint32_t>>& dots);

private:
    // Rows masked together before their columns go out.
    static constexpr std::uint32_t kBlockRows = 64;
    // A mask row shorter than this is repeated into a stretch this long or more.
    static constexpr std::size_t kStretchBytes = 64;
    // Longest mask repeat a row is masked and packed against in one pass.
    static constexpr std::size_t kPatternBytes = 4096;

    struct Geometry;
    struct SlotPlace;
    struct SlotRows;

    SlotRows PlanRows(const CRasterBandList& bands, const SweepRecord& record, const Geometry& geometry,
                      int plane) const;
    // Writes every word of the slot's columns in the scratch: its rows, and
    // zeros where none of them goes.
    void MaskPlaneRows(const CRasterBandList& bands, const SweepRecord& record, const Geometry& geometry,
                       const SlotPlace& place, const SlotRows& plan, std::uint8_t* scratch, SweepRecord& out);
    void AndMaskRow(const std::uint8_t* in, const std::uint8_t* mask, std::size_t maskBytes, std::size_t phase,
                    std::uint8_t* out, std::size_t bytes);
    void NoteFired(const CRasterLine& line, std::uint32_t at, const std::uint8_t* wide, std::size_t bytes,
                   std::uint32_t expansion);
    bool MaskRow(const CRasterBandList& bands, const SweepRecord& record, const Geometry& geometry,
                 const SlotRows& plan, int plane, std::uint32_t j, std::uint8_t* out);

    int slots_;
    bool twoMaskPath_;
    SlotArray<std::vector<std::uint32_t>> dots_;  // per slot, per column group
    std::vector<std::uint8_t> header_;            // the sweep's mask parameter blocks
    std::vector<std::uint8_t> block_;             // kBlockRows masked rows
    std::vector<std::size_t> columnAt_;           // per word of a row, its place in the scratch
    std::vector<std::uint8_t> columnWritten_;     // per column of a slot, whether a word of its rows goes there
    std::vector<std::uint8_t> firedRow_;          // a masked row's fired dots at the raster's columns
    std::vector<std::uint8_t> maskRows_;          // converted mask rows
    std::vector<std::uint8_t> pattern_;           // a mask row repeated, for masking while packing
    const std::uint8_t* patternOf_ = nullptr;     // the unconverted mask row pattern_ repeats, if any
    std::size_t patternAt_ = 0;
    std::uint32_t patternBytes_ = 0;
    std::array<std::uint8_t, 2 * kStretchBytes> stretch_{};
};
