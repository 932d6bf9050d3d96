// The nozzle replacer: moves the printing values of dead nozzle rows in a
// Shingler entry's stored pass masks to live rows, and packs the result into
// new masks.  Every step only exchanges two pixels of one column, except the
// last, which silences dead rows; no step reads or writes outside a mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"

// One pass mask of the entry as the replacer takes it, and what it gives back.
struct ReplacerMask {
    std::uint16_t rows = 0;                 // R
    std::uint16_t columns = 0;              // C
    std::span<const std::uint8_t> packed;   // the stored packed mask (its first half is read)
    std::unique_ptr<std::uint8_t[]> repacked;  // set by Run: the new packed mask, owned
    std::size_t repackedSize = 0;
};

// The entry's values that steer the replacer.
struct ReplacerParams {
    std::uint16_t phasePeriod = 0;  // B
    std::uint16_t maskCount = 0;    // M, the Shingler header's pass count
    std::uint16_t rowOffset = 0;    // R24: rows mask 2 lies below mask 1
    std::uint16_t period = 0;       // R26
    PackFormat format;              // T, S and U of the packed layout
    std::int16_t rowShift = 0;
    std::uint32_t maskerMemory = 0;  // 0 means 179200
};

namespace replacerflag {
inline constexpr std::uint16_t kSamePhase = 0x1;
inline constexpr std::uint16_t kSwapMasks = 0x2;
inline constexpr std::uint16_t kPeriod = 0x4;
inline constexpr std::uint16_t kBoosting = 0x8;
inline constexpr std::uint16_t kClearDeadRows = 0x200;
inline constexpr std::uint16_t kDefault = 0x7;
}  // namespace replacerflag

class CNozzleReplacer {
public:
    CNozzleReplacer() = default;
    CNozzleReplacer(const CNozzleReplacer&) = delete;
    CNozzleReplacer& operator=(const CNozzleReplacer&) = delete;

    // `record` is the caller's copy of the pen's dead-nozzle record, with the
    // entry's replacer flags in `flags` and the pen's own flags word in
    // `secondFlags`.  False when the inputs cannot be used.
    bool Setup(std::span<ReplacerMask> masks, const ReplacerParams& params, const DeadNozzleTable* record);
    // Setup, then the replacement.  Masks 1 and 2 get new packed masks when
    // there is anything to replace; otherwise they are left as they are.
    void Run(std::span<ReplacerMask> masks, const ReplacerParams& params, const DeadNozzleTable* record);

    std::uint16_t Flags() const { return flags_; }
    int FirstUsedRow() const { return firstUsed_; }
    int LastUsedRow() const { return lastUsed_; }
    std::uint16_t Period() const { return period_; }

private:
    std::uint8_t* Mask(int i) const { return i == 0 ? mask1_.get() : mask2_.get(); }
    std::uint8_t& At(int i, int row, int column) const {
        return Mask(i)[static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column)];
    }
    bool Dead(int row) const { return row >= 0 && row < rows_ && deadRows_[static_cast<std::size_t>(row)] != 0; }
    int DeadRowOf(std::uint16_t nozzle) const { return int{nozzle} - rowShift_ - 1; }
    // The swap rule: the live pixel takes the value that prints more often.
    static void SwapRule(std::uint8_t& deadPixel, std::uint8_t& livePixel);

    void FindUsedRows();
    void CheckPeriod();
    void ReplaceSamePhase(int mask);
    void SwapBetweenMasks(int mask);
    void ReplaceByPeriod(int mask);
    bool Boost(int mask);
    void ClearDeadRows(int mask);

    std::unique_ptr<std::uint8_t[]> mask1_;
    std::unique_ptr<std::uint8_t[]> mask2_;
    std::uint16_t columns_ = 0;
    std::uint16_t rows_ = 0;
    std::uint16_t phasePeriod_ = 0;
    std::uint16_t maskCount_ = 0;
    std::uint16_t rowOffset_ = 0;
    std::uint16_t period_ = 0;
    PackFormat format_;
    std::uint32_t maskerMemory_ = 0;
    int firstUsed_ = -1;
    int lastUsed_ = -1;
    std::span<const std::uint16_t> deadList_;
    std::uint16_t flags_ = 0;
    std::int16_t rowShift_ = -1;
    std::unique_ptr<std::uint16_t[]> deadRows_;
};
