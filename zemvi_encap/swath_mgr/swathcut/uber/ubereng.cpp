/*
 * Drives the engine's set-up and answers the queries about its result. Init loads the inputs,
 * settles the address modes in at most two rounds, then runs a fixed list of steps that pass their
 * results on through the engine's own fields. Check counts a failure and lets the caller go on,
 * while Require also sets the stop flag that Init tests between steps. The queries read the fields
 * Init filled, so they must come after it.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

namespace uber {
namespace {

constexpr std::uint8_t k11[] = {1};
constexpr std::uint8_t k12[] = {1, 2, 2, 1};
constexpr std::uint8_t k14[] = {1, 4, 2, 3, 3, 1, 4, 2, 2, 3, 1, 4, 4, 2, 3, 1};
constexpr std::uint8_t k21[] = {1, 2, 1, 2, 1, 2, 1, 2};
constexpr std::uint8_t k21Divided[] = {1, 2, 2, 1, 2, 1, 1, 2};
constexpr std::uint8_t k22[] = {1, 4, 3, 2, 3, 2, 1, 4};
constexpr std::uint8_t k24[] = {1, 5, 4, 8, 6, 2, 7, 3, 7, 3, 1, 5, 4, 8, 6, 2,
                                6, 2, 7, 3, 1, 5, 4, 8, 4, 8, 6, 2, 7, 3, 1, 5};
constexpr std::uint8_t k41[] = {1, 4, 2, 3};
constexpr std::uint8_t k42[] = {1, 8, 6, 3, 5, 4, 2, 7, 5, 4, 2, 7, 1, 8, 6, 3};
constexpr std::uint8_t k44[] = {1,  5,  9,  13, 16, 4,  8,  12, 10, 14, 2,  6,  7,  11, 15, 3,
                                7,  11, 15, 3,  1,  5,  9,  13, 16, 4,  8,  12, 10, 14, 2,  6,
                                10, 14, 2,  6,  7,  11, 15, 3,  1,  5,  9,  13, 16, 4,  8,  12,
                                16, 4,  8,  12, 10, 14, 2,  6,  7,  11, 15, 3,  1,  5,  9,  13};

// Each size is c1 * c2 * tileCols * tileRows, as in 2 * 4 * 4 * 1 = 32 for the pair (2, 4). A new
// row must keep to this and have a pair of its own, since the search takes the first match.
constexpr ExpansionTable kTables[] = {
    {1, 1, 1, 1, sizeof k11, k11}, {1, 2, 2, 1, sizeof k12, k12}, {1, 4, 4, 1, sizeof k14, k14},
    {2, 1, 2, 2, sizeof k21, k21}, {2, 2, 2, 1, sizeof k22, k22}, {2, 4, 4, 1, sizeof k24, k24},
    {4, 1, 1, 1, sizeof k41, k41}, {4, 2, 2, 1, sizeof k42, k42}, {4, 4, 4, 1, sizeof k44, k44},
};
// Kept out of kTables because its pair (2, 1) is already there and the search could not tell the
// two apart.
constexpr ExpansionTable kTable21Divided = {2, 1, 2, 2, sizeof k21Divided, k21Divided};

}  // namespace

// `divided` matters only for the pair (2, 1); the other pairs ignore it. The answer points to
// static storage, so a selector can keep it.
const ExpansionTable* FindExpansionTable(int c1, int c2, bool divided) {
    if (c1 == 2 && c2 == 1 && divided) return &kTable21Divided;
    for (const ExpansionTable& t : kTables) {
        if (t.c1 == c1 && t.c2 == c2) return &t;
    }
    return nullptr;
}

}  // namespace uber

// Returns the condition so that a caller can leave early on failure. The count outlives the call,
// so a failure still shows in FailedChecks() when Init answers true.
bool CUberEngine::Check(bool condition, const char* message) {
    AssertStub(condition, 0, message, 0, "uber");
    if (!condition) ++failedChecks_;
    return condition;
}

bool CUberEngine::Require(bool condition, const char* message) {
    if (!Check(condition, message)) stopped_ = true;
    return condition;
}

// Indexes without a range check, so s must be 0 to 27.
bool CUberEngine::SlotUsable(int s) const {
    const auto i = static_cast<std::size_t>(s);
    return slotInstalled[i] != 0 && slotDeclared[i] != 0 && slotEnabled[i] != 0;
}

bool CUberEngine::Init(UberFile* file, CPrintModeConfig* cfg, const PrintJobParams* job,
                       const DerivedPrintParams* derived) {
    Load(file, cfg, job, derived);
    // Kind 2 fails a check but does not stop the engine: the steps are skipped, Init can still
    // answer true, and only the failure count marks the mode.
    if (!Stopped() && stateMachineKind == 2) {
        Check(false, "\nuber, pm2 not implemented yet");
    } else if (!Stopped()) {
        ComputeEffectiveResolutions(true);
        int addressing = ChooseAddressModes();
        // An answer of 0 asks for one more round on freshly computed resolutions. A second 0 is
        // only reported, and the steps still run.
        if (addressing == 0) {
            ComputeEffectiveResolutions(true);
            addressing = ChooseAddressModes();
            Check(addressing != 0, "\nuber, damn 2nd time thru should have been succesful");
        }
        if (addressing == 2 && config != nullptr) config->ApplyDumbDoubleAddressing();
        // Each step below reads what the earlier ones left; a step that had to
        // stop leaves nothing sound for the next.
        const auto steps = {
            +[](CUberEngine& e) { e.ComputeEffectiveResolutions(false); },
            +[](CUberEngine& e) { e.ComputeMaskPasses(); },
            +[](CUberEngine& e) { e.ComputeDivisions(); },
            +[](CUberEngine& e) { e.ComputeExpansionRatios(); },
            +[](CUberEngine& e) { e.FindDuplicateSelectors(); },
            +[](CUberEngine& e) { e.ComputeVerticalDoubling(); },
            +[](CUberEngine& e) { e.ChooseExpansionTables(); },
            +[](CUberEngine& e) { e.ComputeAdvances(); },
            +[](CUberEngine& e) { e.PlanRasterStore(); },
            +[](CUberEngine& e) { e.ComputeAdvances(); },
            +[](CUberEngine& e) { e.ComputeSecondSetSpans(); },
            +[](CUberEngine& e) { e.ComputeMaskGeometry(); },
            +[](CUberEngine& e) { e.PlaceNozzles(); },
            +[](CUberEngine& e) { e.TestSweepMerge(); },
            +[](CUberEngine& e) { e.TestBlackState(); },
            +[](CUberEngine& e) { e.PlanSram(); },
            +[](CUberEngine& e) { e.SetSecondSetLimits(); },
            +[](CUberEngine& e) { e.ConvertSelectorsToRows(); },
            +[](CUberEngine& e) { e.ComputeTransitionParams(); },
            +[](CUberEngine& e) { e.FoldStaggerForReplacement(); },
        };
        // The unary plus turns each captureless lambda into a plain function pointer, giving the
        // list the single element type it needs. Order matters: ComputeAdvances stands both before
        // and after PlanRasterStore.
        for (auto step : steps) {
            // Tested before the first step too, so a stop during the address mode rounds skips the
            // whole list.
            if (Stopped()) break;
            step(*this);
        }
    }
    // Reached on both outcomes, so depletionFlag takes the requested value even when the engine
    // stopped.
    depletionFlag = depletionRequested_;
    return !Stopped();
}

std::unique_ptr<StoreInfoEntry[]> CUberEngine::GetStoreInfo(int& count) const {
    auto entries = std::make_unique<StoreInfoEntry[]>(uber::kPlanes);
    for (int p = 0; p < uber::kPlanes; ++p) {
        StoreInfoEntry& e = entries[static_cast<std::size_t>(p)];
        e.plane = static_cast<std::uint8_t>(p);
        e.horizontalResolution = p == 0 ? blackDataResX : colorDataResX;
        e.verticalResolution = p == 0 ? blackDataResY : colorDataResY;
        // An unusable plane keeps its entry, with no rows and one division, so entry p stays plane
        // p.
        if (Plane(p).usable == 0) {
            e.rowValue = 0;
            e.divisions = 1;
            continue;
        }
        const std::uint32_t rows = p == 0 ? blackStoreRows : colorStoreRows;
        // The store rows are in common units: 4800 at 600 rows per inch give 1200. Black is
        // converted with the colour resolution too. The product of two 16-bit values fits the
        // unsigned 32 bits.
        e.rowValue = static_cast<std::uint16_t>(rows * colorDataResY / uber::kCommonUnits);
        e.divisions = Plane(p).divisions;
    }
    count = uber::kPlanes;
    return entries;
}

void CUberEngine::GetDivisionOrderTable(std::uint8_t& rows, std::uint8_t& columns, const std::uint8_t*& table) const {
    rows = 0;
    columns = 0;
    table = nullptr;
    // The first installed plane after black decides alone, because the loop returns there whether
    // or not it has a table. The outputs stay 0 and null if its divisions are not 4 or its ratio
    // is neither 4 nor 2.
    for (int p = 1; p < uber::kPlanes; ++p) {
        if (Plane(p).installed == 0) continue;
        const int ratio = Plane(p).dataRowsPerNozzleRow;
        if (Plane(p).divisions == 4 && (ratio == 4 || ratio == 2)) {
            // With a ratio of 2 the caller is told of only the first two rows of the 4 x 4 table.
            rows = static_cast<std::uint8_t>(ratio);
            columns = 4;
            table = uber::kDivisionOrder.data();
        }
        return;
    }
}

void CUberEngine::GetJobSetupInfo(PrintModeJobInfo& out) {
    out.depletionFlag = depletionFlag;
    out.memByte = memByte;
    out.memValueD = memValueD;
    // The sign is turned: an offset of 40 units at 600 rows per inch becomes -10.
    out.topOffset = -UnitsToNativeRows(topOffset);
    out.maxSubAdvance = static_cast<std::uint32_t>(UnitsToNativeRows(static_cast<std::int32_t>(maxSubAdvance)));
    out.maxMinAdvance = static_cast<std::uint32_t>(UnitsToNativeRows(static_cast<std::int32_t>(maxMinAdvance)));
    out.memValueC = memValueC;
    const std::uint16_t g1 = Selector(1, 0).dropTarget;
    const std::uint16_t g0 = Selector(0, 0).dropTarget;
    // Slot 0 of group 1 goes first, then slot 0 of group 0; 0 counts as unset. Targets of 0 and 80
    // give 80, and two zeros give 100, one drop per pixel.
    out.dropTarget = g1 != 0 ? g1 : g0 != 0 ? g0 : 100;
    out.lastWord = 100;
}
