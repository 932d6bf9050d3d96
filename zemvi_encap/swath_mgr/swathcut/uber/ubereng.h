// The uber engine: computes a print mode at page set-up from its uber file,
// the printer's heads and the job's parameters - passes, nozzle windows, paper
// advances and the parameters of the generated masks.  One fixed block of
// state per print mode; the steps fill it once and the queries only read it.
//
// Lengths are kept in common units of 1/2400 inch until the selectors' are
// converted to nozzle rows at the end.  A check that fails reports through
// AssertStub and the step goes on, except where going on would divide by
// zero or index outside a table: the engine then stops, IsUsable() turns
// false and the print mode must be treated as not there.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/derivedprintparams.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/printjobparams.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/printmodejobinfo.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/uberfile.h"

class CPrintModeConfig;
class CUberMaskCache;

namespace uber {
inline constexpr int kSlots = 28;
inline constexpr int kPlanes = 6;
inline constexpr int kGroups = 4;
inline constexpr std::uint8_t kNoPlane = 6;
inline constexpr std::uint8_t kNoSlot = 28;
inline constexpr std::uint16_t kNoPen = 9999;       // pen height or passes "none"
inline constexpr std::int32_t kNoTransition = 59;
inline constexpr std::uint16_t kCommonUnits = 2400;  // per inch

// Fixed roles of the planes and groups.
inline constexpr std::array<int, kPlanes> kPlaneGroup = {0, 1, 1, 2, 3, 3};
inline constexpr std::array<int, kPlanes> kPlaneKind = {1, 4, 2, 1, 4, 2};
inline constexpr std::array<int, kGroups> kGroupKind = {1, 6, 1, 6};
inline constexpr std::array<int, kGroups> kGroupPenSet = {1, 1, 2, 2};

// Order of the horizontal divisions, by row.
inline constexpr std::array<std::uint8_t, 16> kDivisionOrder = {0, 3, 1, 2, 2, 0, 3, 1, 1, 2, 0, 3, 3, 1, 2, 0};

// Stagger fractions per pen slot, in 1/256: A scales each slot's row shift,
// B places its mask in the memory plan.
inline constexpr std::array<std::uint16_t, kSlots> kStaggerA = {
    0, 0, 256, 128, 64, 192, 128, 32, 224, 160, 128, 160, 0, 256,
    128, 32, 32, 256, 0, 0, 256, 0, 0, 256, 128, 128, 32, 128};
inline constexpr std::array<std::uint16_t, kSlots> kStaggerB = {
    0, 0, 128, 64, 192, 32, 96, 160, 224, 96, 96, 16, 0, 128,
    64, 160, 160, 0, 0, 0, 128, 0, 0, 128, 64, 96, 160, 96};

// A pixel-expansion pattern: 1-based level numbers for a tile of
// (expHor / doubleHor) x (expVert / doubleVert) pixels, repeated tileCols x
// tileRows times.
struct ExpansionTable {
    std::uint8_t c1;
    std::uint8_t c2;
    std::uint8_t tileCols;
    std::uint8_t tileRows;
    std::uint8_t size;
    const std::uint8_t* entries;
};
// The table for (c1, c2), or null when the pair is not supported.  The pair
// (2, 1) has a second pattern for slots printed in more than one division.
const ExpansionTable* FindExpansionTable(int c1, int c2, bool divided);
}  // namespace uber

struct UberPlaneState {
    std::uint16_t installed = 0;
    std::uint16_t usable = 0;
    std::uint16_t npi = 2400;
    std::uint16_t nozzleCount = 0;        // nozzles, then common units once scaled
    std::uint16_t firstNozzleOffset = 0;  // file units, then common units once scaled
    std::uint16_t resolution = 0;
    std::uint16_t penPartitions = 0;
    std::uint16_t slotCount = 0;
    std::uint16_t columns = 0;
    std::uint16_t auxValue = 0;
    std::uint8_t addressModes = 0;
    std::uint8_t linkedPlane = uber::kNoPlane;
    std::uint8_t linkedAddressModes = 0;
    std::uint8_t dataRowsPerNozzleRow = 0;
    std::uint16_t unitsPerNozzle = 0;     // the plane's divisor, 2400 / npi
    std::uint8_t divisions = 1;
    std::array<std::uint32_t, 6> slots{uber::kNoSlot, uber::kNoSlot, uber::kNoSlot,
                                       uber::kNoSlot, uber::kNoSlot, uber::kNoSlot};
};

// How slot s prints in group g.
struct UberSelector {
    std::uint16_t active = 0;
    std::uint16_t duplicate = 0;
    std::uint8_t duplicateOf = uber::kNoSlot;
    std::uint16_t nozzleCount = 0;
    std::uint16_t firstNozzle = 0;
    std::uint16_t maskWidth = 0;
    std::uint16_t lastNozzleSpan = 0;
    std::uint16_t rowShift = 0;
    std::uint16_t sineAmplitude = 0;
    std::uint16_t shiftedRange = 0;
    std::uint16_t memWord = 0;
    std::uint16_t subSweepOffset = 0;
    std::uint16_t maskerFlags = 0;
    std::uint16_t maskResX = 0;
    std::uint16_t maskResY = 0;
    std::uint16_t overlap = 0;
    std::uint16_t depletionPercent = 0;
    std::uint16_t depletionRatioDen = 100;
    std::uint16_t depletionRatioNum = 100;
    std::uint16_t depletionBlend = 100;
    std::uint16_t exK = 0;
    std::uint16_t dropTarget = 0;
    std::uint16_t packedMaskParam = 0;
    std::uint16_t taperRamp = 0;
    std::uint16_t fullTaper = 0;
    std::uint8_t passesPerSubSweep = 0;
    std::uint8_t vpc = 1;
    std::uint8_t doubleVert = 1;
    std::uint8_t doubleHor = 1;
    std::uint8_t maskPasses = 0;
    std::uint8_t subSweeps = 0;
    std::uint8_t randomSeed = 0;
    std::uint8_t randomStride = 0;
    std::uint8_t sinePeriods = 1;
    std::uint8_t bitDepth = 0;
    std::uint8_t overloadPercent = 0;
    std::uint8_t dropLevelCount = 0;
    std::array<std::uint8_t, 8> dropLevels{};
    std::uint8_t highestLevel = 0;
    std::uint8_t expHor = 0;
    std::uint8_t expVert = 0;
    std::uint16_t nozzleReplacement = 0;
    std::uint8_t divisions = 1;
    std::uint8_t expTileRows = 0;
    std::uint8_t expTileCols = 0;
    std::uint8_t sourcePlane = uber::kNoPlane;
    const uber::ExpansionTable* expansionTable = nullptr;
};

struct UberPenGroup {
    std::uint16_t installed = 0;
    std::uint8_t colorPasses = 0;
    std::uint8_t blackPasses = 0;
    std::uint8_t colorPassesPerSub = 0;
    std::uint8_t blackPassesPerSub = 0;
    std::uint16_t uniformAdvance = 0;
    std::uint16_t subSweepAdvance = 0;
    std::uint16_t subAdvanceSpan = 0;
    std::uint16_t conditionOptions = 0;
    std::array<std::uint16_t, 11> d{};    // transition distances
    std::array<std::uint16_t, 10> s{};    // smart-pass windows and limits
    std::uint16_t swingCount = 5;
    std::uint16_t windowCap = 0;
    std::uint16_t blackSpan = 0;
    std::uint16_t colorSpan = 0;
    std::uint16_t margin = 0;
    std::uint16_t blackOverlapSum = 0;
    std::uint16_t colorOverlapSum = 0;
    std::uint16_t blackFirst = 0;
    std::uint16_t colorFirst = 0;
    std::uint16_t stepSpan = 0;
    std::uint16_t stepWindow = 0;
    std::uint16_t blackEffRes = 0;
    std::uint16_t colorEffRes = 0;
    std::uint16_t blackNozzleRes = 0;
    std::uint16_t colorNozzleRes = 0;
    std::uint8_t subSweeps = 0;
    std::uint8_t unitsPerDataRow = 0;
    std::uint8_t smartPassMargin = 16;
    std::uint16_t groupParam = 0;
    std::uint16_t groupFlagA = 1;
    std::uint16_t groupFlagB = 1;
    std::uint16_t singleSweepStart = 0;
    std::uint16_t blackOverloaded = 0;
    std::uint16_t colorOverloaded = 0;
    std::uint16_t mergedSweeps = 0;
    std::uint16_t blackMovedToColor = 0;
    std::uint32_t colorAddressMode = 3;   // carriage direction mode
    std::uint32_t blackAddressMode = 3;
    std::uint8_t colorSpeedCount = 0;
    std::array<std::uint8_t, 4> colorSpeeds{};
    std::uint8_t colorSlowSpeed = 0;
    std::uint8_t blackSpeedCount = 0;
    std::array<std::uint8_t, 4> blackSpeeds{};
    std::uint8_t blackSlowSpeed = 0;
    std::array<std::uint8_t, 6> planeAddressMode{};
    std::uint16_t groupTail = 0;
};

class CUberEngine {
public:
    CUberEngine() = default;
    CUberEngine(const CUberEngine&) = delete;
    CUberEngine& operator=(const CUberEngine&) = delete;

    // Computes the whole engine; false when it had to stop (see IsUsable).
    bool Init(UberFile* file, CPrintModeConfig* config, const PrintJobParams* job, const DerivedPrintParams* derived);
    bool IsUsable() const { return !stopped_; }

    // Queries.  GetStoreInfo answers six entries, one per plane.
    std::unique_ptr<StoreInfoEntry[]> GetStoreInfo(int& count) const;
    int GetStateMachineNumber() const { return stateMachineKind; }
    // The order table has static storage, so callers may keep the pointer.
    void GetDivisionOrderTable(std::uint8_t& rows, std::uint8_t& columns, const std::uint8_t*& table) const;
    void GetJobSetupInfo(PrintModeJobInfo& out);

    // Unit conversions (common units of 1/2400 inch).  A divisor that was
    // never set reports and answers 0.
    std::int32_t NativeRowsToUnits(std::int32_t rows);
    std::int32_t FloorToDataPitch(std::int32_t u);
    std::int32_t FloorToNozzlePitch(std::int32_t u);
    std::int32_t UnitsToNativeRows(std::int32_t u);
    std::int32_t DataRowsToUnits(std::int32_t rows);
    std::int32_t UnitsToDataRows(std::int32_t u);
    std::int32_t ToBlockedLength(std::int32_t u);
    std::int32_t CeilToNozzlePitch(std::int32_t u);
    std::int32_t CeilToDataPitch(std::int32_t u);
    std::int32_t FloorToFinestPitch(std::int32_t u);
    std::int32_t FileToUnits(std::int32_t v);
    std::int32_t ToSlotRows(int slot, std::int32_t u, bool plain);

    // Geometry steps, exposed for the step tables of the tests.
    std::uint16_t RoundAdvance(std::int32_t a);
    void ChooseAdvanceTarget();
    int ChooseAddressModes();
    void ComputeEffectiveResolutions(bool halve);
    void ComputeMaskPasses();
    void ComputeDivisions();
    void ComputeExpansionRatios();
    void ComputeVerticalDoubling();
    void ChooseExpansionTables();
    void ComputeAdvances();
    void ComputeSecondSetSpans();
    void ComputeMaskGeometry();
    void PlaceNozzles();
    void ConvertSelectorsToRows();
    void FoldStaggerForReplacement();
    // Rows a group's passes reach beyond its first sweep, and with its
    // sub-sweeps.
    std::int32_t PassSpan(int g) const;
    std::int32_t SweepReach(int g) const;

    // Memory plan.
    struct RowPair {
        std::int64_t black = 0;
        std::int64_t color = 0;
    };
    void PlanRasterStore();
    void PlanSram();
    std::int64_t RasterStoreBytes(std::int64_t blackRows, std::int64_t colorRows);
    std::int64_t MaskStorageBits(int g, int s, bool withSubSweeps);
    std::int64_t PixelCacheBits(int s);
    std::int64_t MaskerWorkBytes(int g, int s, std::int64_t width);
    std::int64_t FitMaskWidth(int g, int s, std::int64_t width);
    std::int64_t MaskerBytes(int g, int s);
    std::int64_t InitialMaskWidth(int g, int s);

    // Loader.
    void Load(UberFile* file, CPrintModeConfig* config, const PrintJobParams* job, const DerivedPrintParams* derived);
    void FindDuplicateSelectors();

    UberSelector& Selector(int g, int s) { return selectors[static_cast<std::size_t>(g * uber::kSlots + s)]; }
    const UberSelector& Selector(int g, int s) const { return selectors[static_cast<std::size_t>(g * uber::kSlots + s)]; }
    UberPenGroup& Group(int g) { return groups[static_cast<std::size_t>(g)]; }
    const UberPenGroup& Group(int g) const { return groups[static_cast<std::size_t>(g)]; }
    UberPlaneState& Plane(int p) { return planes[static_cast<std::size_t>(p)]; }
    const UberPlaneState& Plane(int p) const { return planes[static_cast<std::size_t>(p)]; }
    bool SlotUsable(int s) const;

    // State (public so that the steps of the other engine parts and the tests
    // read it by the names every part uses).
    std::uint16_t units = 0;

    std::uint32_t rasterStore = 0;
    std::uint32_t rasterWidth = 0;
    std::uint32_t rowOverhead = 0;
    std::uint32_t sramSize = 0;
    std::uint32_t penEnableMask = 0;
    std::uint32_t maskerMemory = 0;
    std::uint32_t memValueA = 0;
    std::uint32_t maskMemory = 0;
    std::uint32_t memValueB = 0;
    std::uint32_t memValueC = 0;
    std::uint32_t memValueD = 0;
    std::int32_t topOfForm = 0;
    std::int32_t vertAlign = 0;
    std::uint16_t topOffset = 0;
    std::int32_t worstVertAlign = 0;
    std::uint32_t maxSubAdvance = 0;
    std::uint32_t maxMinAdvance = 0;
    std::uint16_t pixelCacheExtra = 0;
    std::uint16_t nativeResX = 0;
    std::uint16_t nativeResY = 0;
    std::uint16_t blackDataResX = 0;
    std::uint16_t blackDataResY = 0;
    std::uint16_t colorDataResX = 0;
    std::uint16_t colorDataResY = 0;
    std::uint16_t minAdvance = 0;
    std::uint16_t blackStoreRows = 0;
    std::uint16_t colorStoreRows = 0;
    std::uint16_t stateMachineKind = 0;
    std::array<std::uint16_t, 4> swingSizes{};  // copied, not pointed at
    CUberMaskCache* maskCache = nullptr;         // the job's generated masks; none: made afresh
    std::uint16_t colorPenHeight = 0;
    std::uint16_t blackPenHeight = 0;
    std::uint16_t colorFirstNozzle = 0;
    std::uint16_t blackFirstNozzle = 0;
    std::uint16_t finestNpi = 2400;
    std::uint16_t unitsPerFinestNozzle = 0;
    std::uint16_t unitsPerNativeRow = 0;
    std::uint16_t unitsPerDataRow = 0;
    std::uint8_t blackSlotCount = 0;
    std::uint8_t colorSlotCount = 0;
    std::uint8_t colorBitDepth = 0;
    std::uint8_t blackBitDepth = 0;
    std::int8_t advanceTarget = 1;
    std::uint8_t memByte = 0;
    std::uint16_t blockSize = 8;
    std::array<std::uint8_t, uber::kSlots> slotPlane{};
    std::array<std::uint16_t, uber::kSlots> slotDeclared{};
    std::array<std::uint16_t, uber::kSlots> slotInstalled{};
    std::array<std::uint16_t, uber::kSlots> slotEnabled{};
    std::uint16_t nozzleReplacement = 0;
    std::uint16_t overloadSide = 0;
    std::uint16_t memoryOption = 0;
    std::uint16_t featuresFlag = 0;
    std::uint16_t blackOnly = 0;
    std::uint16_t colorOnly = 0;
    std::array<std::uint8_t, 6> planeSetUsable{};
    std::array<std::array<std::uint8_t, 6>, 4> planeSets{};

    std::array<UberPlaneState, uber::kPlanes> planes{};
    std::array<UberSelector, uber::kGroups * uber::kSlots> selectors{};
    std::array<UberPenGroup, uber::kGroups> groups{};

    std::int32_t cachedTransition = uber::kNoTransition;
    std::int32_t cachedCount = 0;
    std::int32_t cachedCursor = 0;

    CPrintModeConfig* config = nullptr;
    std::uint16_t depletionFlag = 0;

    // ---- Transition records and their engine steps (uberswa.cpp) ----
    // One generated element record, in the shape of a Transition record's.
    struct ElementRecord {
        std::int32_t type = 0;
        std::int32_t status = 0;
        ElementParams params{};
        ElementTrailer extras{};
    };
    using Records = std::vector<ElementRecord>;
    static constexpr std::size_t kMaxRecords = 100;

    // The records of one transition id; `overflow` reports a sequence that
    // would need more than kMaxRecords (the list is then cut short and must
    // not be used).
    Records MakeTransitionElements(int id, bool& overflow);
    // The next record of `id` (the list is built on the first request and
    // handed out once); kReadFault for a list that overflowed.
    int GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& extras, int id);
    int GetStateSequenceElement(ElementParams& params, int id);
    // False for ids the dispatch does not know.
    bool KnowsTransition(int id) const;

    void TestSweepMerge();
    void TestBlackState();
    void SetSecondSetLimits();
    void ComputeTransitionParams();
    std::int32_t ComputeSweepTop(int g);
    std::int32_t ComputeReachLimit(int g, int f);
    std::int32_t ComputeCatchUpLimit(int g, int f);

    // Condition builders: the condition type, with `p` filled.
    int MakeConstantCondition(ElementParams& p, int value);
    int MakeAdvanceDistanceCondition(ElementParams& p, int a, int b);
    int MakeDistanceAbsCondition(ElementParams& p, int g);
    int MakeDistanceAbsWindowCondition(ElementParams& p, int g);
    int MakeAdvanceDistanceWindowCondition(ElementParams& p, int g);
    int MakeSecondAdvanceDistanceCondition(ElementParams& p, int g);
    int MakeCountModCondition(ElementParams& p, int g);
    int MakeSmartPassCondition(ElementParams& p, int from, int to, int side);

    // Element-record and sequence builders; each appends to `out`.
    void MakeAdvanceRecord(Records& out, std::int32_t distance, int flag);
    void MakeAdvanceModIndexRecord(Records& out);
    void MakeIncModifierRecord(Records& out, int g);
    void MakeAdvanceUntilRecord(Records& out, int g, bool offset);
    void MakeSmartPassAdvanceRecord(Records& out, int g);
    // The print record's type (22 when what it would print fell off the
    // pen: such a record makes no element and is left out of the list).
    int MakePrintRecord(Records& out, int g, int planeBits, std::int32_t a, std::int32_t b, int j, int mode,
                        int blackPass, int colorPass, bool reverse, int flag, std::int32_t t);
    int GetAddressModeIndex(int g, int planeBits);
    void MakePassRecords(Records& out, int g, int i, int mode, std::int32_t a, std::int32_t b, int planeFlags,
                         bool reverse, int flag, std::int32_t t);
    void BuildPassSequence(Records& out, int g, int mode, bool skipFirstAdvance);
    void BuildStartSequence(Records& out, int g);
    void BuildSecondSetSequence(Records& out, int g, int planeBits);
    void BuildLeadInSequence(Records& out, int g, int mode, int flag);
    void BuildPrintSequence(Records& out, int g, int flag, bool leadIn);
    void BuildGroupSwitchSequence(Records& out, int from, int to);
    void BuildTailSequence(Records& out, int g);

    // Checks that failed since the engine was made: set-up refuses a mode
    // whose engine or records failed one.
    int FailedChecks() const { return failedChecks_; }

    // A print record's window on the mask of pen (g, s) when it reads the
    // mask shifted: nozzle n of first .. last fires the mask row of nozzle
    // n - shift.
    struct ShiftedMaskRead {
        std::int32_t first = 0;
        std::int32_t last = 0;
        std::int32_t shift = 0;
        auto operator<=>(const ShiftedMaskRead&) const = default;
    };
    // Every such window of the records of every transition.
    std::vector<ShiftedMaskRead> ShiftedMaskReads(int g, int s);
    // ---- end of the transition records block ----

    // ---- Generated shinglers (ubershng.cpp) ----
    // The pen group a shingle selector prints with (4: none) and its slots.
    int MapShingleSelector(int selector, std::uint32_t& slotMask);
    // Fills the masker's descriptor for one mask of selector record (g, s);
    // false when the record cannot make a mask.
    bool FillMaskGenParams(FWGeneratedMaskDesc& desc, int g, int s, int subSweep, NeddTables nedd);
    // The nozzles the masker keeps dark for pen (g, s): its dead ones, and
    // the ones whose mask rows a dead one fires in sweeps that read the mask
    // shifted.  `desc` holds the mask's geometry.
    std::vector<std::uint16_t> NozzlesKeptDark(std::span<const std::uint16_t> dead, int g, int s,
                                               const FWGeneratedMaskDesc& desc);
    // The selector's shinglers with their generated masks (none for a
    // selector without pens); nothing when a mask cannot be made.
    std::optional<ShinglerList> BuildShinglers(int selector, NeddTables nedd);
    // ---- end of the generated shinglers block ----

private:
    // Reports a failed check; answers the condition.
    bool Check(bool condition, const char* message);
    // A check whose failure would make a later step divide by zero or index
    // outside a table: the engine stops.
    bool Require(bool condition, const char* message);
    bool Stopped() const { return stopped_; }

    void LoadGeneral(const UberFile& file);
    void LoadPlanes();
    void LoadSelectors(const UberFile& file, const PrintJobParams& job, const DerivedPrintParams& derived);
    void LoadColorSide(int p, const UberFile& file, const UberFilePlane& plane);
    void LoadBlackSide(int p, const UberFile& file, const UberFilePlane& plane, const PrintJobParams& job,
                       const DerivedPrintParams& derived);
    void LoadSelectorMask(UberSelector& sel, const UberFilePlane& plane);
    bool LoadSelectorLevels(UberSelector& sel, const UberFilePlane& plane, std::uint8_t bitDepth, bool black);
    void ExtendSpeedLists(int count);
    void LoadPenSlots(const UberFile& file);
    void PruneGroups();
    void LoadPlaneRatios(bool copyPens);

    void ComputeAdvancesPenSet1(int g);
    void ComputeAdvancesPenSet2(int g);
    void ScaleOverlaps(int g, int firstSlot, int lastSlot, std::int32_t a);
    std::int32_t ShortestStep();
    std::int32_t SideOf(int s, std::int32_t black, std::int32_t color) const { return s == 0 ? black : color; }

    std::int64_t PlaneNozzles(int s);
    bool StoreFits(std::int64_t blackRows, std::int64_t colorRows);
    RowPair FirstGroupsRows(bool& colourMoved);
    static std::int32_t Clamp16(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 0x7FFF)); }
    static std::int64_t RoundToBlock(std::int64_t width, std::int64_t block);
    void RoundMemWord(UberSelector& sel);
    void SetMaskWidth(int s, UberSelector& sel, std::int64_t width);
    std::int64_t PlanSwings(int g, std::int64_t freeBits);

    bool stopped_ = false;
    // ---- Transition records block (uberswa.cpp) ----
    bool Append(Records& out, const ElementRecord& record);
    int PassRatio(int g);
    bool SequencePasses(int g, int& r, int& n);
    int WindowCondition(ElementParams& p, int type, const UberPenGroup& watcher, std::int32_t first, std::int32_t last);
    int OverloadPhase() const { return overloadSide != 0 ? 0 : 1; }
    std::int32_t Rows(std::int32_t u) { return ToSlotRows(0, u, true); }
    std::int32_t NozzleRows(std::int32_t u) { return ToSlotRows(0, u, false); }
    Records cachedList_;
    bool cachedOverflow_ = false;
    bool recordsOverflow_ = false;
    int failedChecks_ = 0;
    // ---- end of the transition records block ----
    // ---- Generated shinglers block (ubershng.cpp) ----
    std::optional<std::vector<MaskDescriptor>> GenerateMasks(int g, int s, int count, NeddTables nedd,
                                                              std::uint32_t& packedSize, std::int16_t& rowsPerPass);
    // ---- end of the generated shinglers block ----
    std::uint16_t depletionRequested_ = 0;
    std::array<bool, uber::kPlanes> planeHasRecord_{};
};
