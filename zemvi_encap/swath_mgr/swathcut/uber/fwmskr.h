// The firmware masker: from a compact set of parameters it computes one
// multi-pass shingle mask for one pen.  A caller fills the descriptor (from a
// Shingler entry's parameter record, or from the uber engine), calls
// FWGenerateMask once and owns the mask it gets.  Everything lives in the
// descriptor and the mask; the tables it reads are constant, so masks made on
// several threads at once do not meet.
//
// Every input check of the normalisation refuses the mask: the later steps
// divide by, shift by and index with what it checks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/prntmsk.h"

// MaskerFlags bits.
namespace maskerflag {
inline constexpr std::uint16_t kChoiceAvoidsDead = 0x1;
inline constexpr std::uint16_t kSplitHonoursDead = 0x2;
inline constexpr std::uint16_t kNozzleReplacement = 0x4;
inline constexpr std::uint16_t kBoosting = 0x8;
inline constexpr std::uint16_t kMatchOverlap = 0x10;
inline constexpr std::uint16_t kZeroing = 0x20;
inline constexpr std::uint16_t kBoostNoDiagonal = 0x40;
inline constexpr std::uint16_t kBoostSecondOrder = 0x80;
inline constexpr std::uint16_t kBoostLevelOneOnly = 0x100;
inline constexpr std::uint16_t kClearDeadRows = 0x200;
inline constexpr std::uint16_t kSCurveTaper = 0x400;
inline constexpr std::uint16_t kDefault = 0x7;
}  // namespace maskerflag

class FWGeneratedMaskDesc : public CResourceDescriptor {
public:
    static constexpr std::uint32_t kDefaultMaskerMemory = 179200;
    static constexpr std::uint16_t kMaxExpansion = 256;   // expansion, doubling and tile sizes
    static constexpr std::uint16_t kMaxBitsPerLevel = 4;  // the packed layout holds at most 16 codes
    static constexpr std::uint16_t kMaxSubSweeps = 2;
    static constexpr std::uint16_t kMaxDrops = 655;       // DropTarget holds drops x 100 in 16 bits

    FWGeneratedMaskDesc();

    // Fills the descriptor from a Shingler entry's parameter record.  `record`
    // runs from the record to the end of the Shingler resource; false (and a
    // descriptor that must not be generated) when the record does not fit or
    // its counts do not agree.  `nedd` is the array of per-pen dead-nozzle
    // records (empty when there are none).
    bool ReconstructParms(std::span<const std::uint8_t> record, NeddTables nedd, std::int16_t rowShift,
                          std::uint32_t maskerMemory);

    // Normalises the descriptor and runs the masker; null when an input is
    // refused or a buffer cannot be had.  Generate a descriptor once.
    std::unique_ptr<CPrintMask> FWGenerateMask();

    // The steps, in pipeline order.  Each works on the normalised descriptor;
    // false stops the generation.
    bool AdjustInputsGetMaskStruct(std::unique_ptr<CPrintMask>& mask);
    bool DoChoiceFill(CPrintMask& mask);
    bool DoPixelExpansion(CPrintMask& mask);
    void MatchOverlapRows(CPrintMask& mask);
    bool DoDepletion(CPrintMask& mask);
    bool BuildDotLUT(CPrintMask& mask);
    bool DoMaskSplitting(CPrintMask& mask);
    bool doMaskOverload(CPrintMask& mask);
    bool NozzleReplacement(CPrintMask& mask);
    void DoVerticalDoubling(CPrintMask& mask);
    void DoHorizontalDoubling(CPrintMask& mask);
    bool DoLevelQuantization(CPrintMask& mask);
    bool DoBoosting(CPrintMask& mask);
    void ClearDeadNozzleRows(CPrintMask& mask);

    // Base-mask helpers: H pass weights, and W column shifts of the boundary.
    std::unique_ptr<std::uint16_t[]> FillPassWeights() const;
    std::unique_ptr<std::uint8_t[]> BuildShiftVector() const;

    std::uint16_t PenIndex = 0;
    std::uint32_t ReplacementActive = 0;
    std::uint32_t SplitActive = 0;
    std::uint16_t expVert = 0;
    std::uint16_t expHor = 0;
    std::vector<std::uint32_t> pExpMask;  // ExpMaskRows x ExpMaskCols sub-positions
    std::uint16_t ExpMaskRows = 0;
    std::uint16_t ExpMaskCols = 0;
    std::uint16_t Passes = 0;
    std::uint16_t MaskLevels = 0;
    std::uint16_t MaskHeight = 0;
    std::uint16_t MaskWidth = 0;
    std::uint16_t Advance = 0;
    std::uint16_t VPC = 0;
    std::uint16_t DoubleVert = 0;
    std::uint16_t DoubleHor = 0;
    std::uint16_t RandomSeed = 0;
    std::uint16_t RandomStride = 0;
    std::uint16_t TrevoEncap = 0;
    std::uint16_t SineAmplitude = 0;
    std::uint16_t ShiftedRange = 0;
    std::uint16_t SinePeriods = 0;
    std::uint16_t SinePeriod = 0;
    std::uint16_t TaperLength = 0;
    std::uint16_t FullTaper = 0;
    std::uint16_t TaperRamp = 0;
    std::uint16_t Overlap = 0;
    std::uint16_t BitsPerLevel = 0;
    std::uint16_t NumDropLevels = 0;
    std::vector<std::uint16_t> pDropsPerPixel;  // (1 << BitsPerLevel) + 1 entries
    std::uint16_t DepletionOn = 0;
    std::uint16_t PenHeight = 0;
    std::uint16_t FirstNozzle = 0;
    std::uint16_t DepletionRatioNum = 0;
    std::uint16_t DepletionRatioDen = 0;
    std::uint16_t DepletionBlend = 0;
    std::uint16_t DepletionPercent = 0;
    std::uint16_t DepletionLevel = 0;
    std::uint16_t DropTarget = 0;
    std::uint16_t exK = 0;
    std::uint16_t MaskOverloadPercent = 0;
    std::uint32_t MaskerMemory = 0;
    std::uint16_t NozRep = 0;
    std::uint16_t DeadNozzleCount = 0;
    std::uint16_t MaskerFlags = 0;
    std::uint16_t NEDDFlags = 0;
    std::int16_t RowShift = 0;
    std::vector<std::uint16_t> pDeadNozzleList;  // 1-based, DeadNozzleCount entries
    std::uint16_t NumSubSweeps = 0;
    std::uint16_t SubSweepNumber = 0;
    std::uint16_t SubSweepOffset = 0;

private:
    std::span<const std::uint16_t> DeadNozzles() const;
    // One flag per mask row: 1 where row n - FirstNozzle - RowShift of a dead
    // nozzle n lies inside the mask's rows.
    std::unique_ptr<std::uint8_t[]> DeadRowFlags(const CPrintMask& mask) const;
    bool CheckInputs();

    bool generated_ = false;
};
