// The uber engine's loader: the job parameters, the uber file and the heads
// of the printer into the engine's plane, pen-group and selector records.
#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {

constexpr std::int32_t kCommon = uber::kCommonUnits;

bool DividesCommon(std::int32_t v) { return v != 0 && kCommon % v == 0; }

// Levels a pixel of the bit depth can carry: 1, 3 or 7.
int LevelsForBitDepth(int bits) { return bits >= 1 && bits <= 3 ? (1 << bits) - 1 : 0; }

}  // namespace

// The steps depend on each other: LoadGeneral sets the resolutions, LoadPlanes turns pens into
// heights, LoadSelectors fits swaths into those heights, LoadPenSlots marks the slots in use, and
// PruneGroups drops groups by the slot counts. LoadPlaneRatios comes last because it overwrites
// raw nozzle counts with common units. The slot counts and colorFirstNozzle are built up from what
// they hold, so they must start at zero.
void CUberEngine::Load(UberFile* file, CPrintModeConfig* cfg, const PrintJobParams* job,
                       const DerivedPrintParams* derived) {
    if (!Require(file != nullptr && cfg != nullptr && job != nullptr, "\nuber, nothing to load")) return;
    // Only the derived parameters may be absent; default values then stand in. The local record
    // must outlive LoadSelectors, which reads it by reference.
    const DerivedPrintParams noDerived{};
    if (derived == nullptr) derived = &noDerived;

    units = file->units;
    config = cfg;
    // Checked before the first conversion: pen heights and margins are later worked out with
    // units, and a zero would divide by zero in the margin formula.
    if (!Require(DividesCommon(units), "\nuber, uber file units must divide into uber common units")) return;

    rasterStore = job->rasterStore;
    rasterWidth = job->rasterWidth;
    rowOverhead = job->rowOverhead;
    sramSize = job->sramSize;
    Check(sramSize != 0, "\nuber, zero sram?");
    swingSizes = job->swingSizes;
    maskCache = job->maskCache;
    pixelCacheExtra = job->pixelCacheExtra;
    vertAlign = job->vertAlign;
    blockSize = job->blockSize;
    Require(blockSize != 0, "\nuber, zero block size?");
    maskerMemory = job->maskerMemory;
    Check(maskerMemory != 0, "\nuber, zero memory for the masker?");
    maskMemory = job->maskMemory;
    Check(maskMemory != 0, "\nuber, zero memory to hold masks?");
    worstVertAlign = job->worstVertAlign;
    penEnableMask = job->penEnableMask;
    if (Stopped()) return;

    LoadGeneral(*file);
    if (!Stopped()) LoadPlanes();
    if (!Stopped()) LoadSelectors(*file, *job, *derived);
    if (!Stopped()) LoadPenSlots(*file);
    if (!Stopped()) PruneGroups();
    if (!Stopped()) LoadPlaneRatios(true);
    if (Stopped()) return;

    if (penEnableMask != 0) {
        for (int s = 0; s < uber::kSlots; ++s) {
            if (((penEnableMask >> s) & 1u) == 0) continue;
            Check(slotInstalled[static_cast<std::size_t>(s)] != 0, "uber, cmap sending a color that's not installed");
            Check(slotDeclared[static_cast<std::size_t>(s)] != 0, "uber, cmap sending a color that's not in the uber file");
        }
    }

    // The fixed default applies only to a zero store with feature flags set, and must be in place
    // before the reserve is compared with the store and taken off.
    if (featuresFlag != 0 && rasterStore == 0) rasterStore = 0x3200000;
    Check(rasterStore != 0, "\nuber, zero raster store?");
    // A reserve that takes the whole store leaves nothing to print with.
    if (!Require(job->rasterReserve < rasterStore, "can't print with zero raster store")) return;
    rasterStore -= job->rasterReserve;

    minAdvance = static_cast<std::uint16_t>(FileToUnits(file->minAdvance));
    // The width is capped first so that the product fits a signed 32-bit integer: nativeResY
    // divides kCommon, so a native row is at most kCommon units high.
    rasterWidth = static_cast<std::uint32_t>(
        NativeRowsToUnits(static_cast<std::int32_t>(std::min<std::uint32_t>(rasterWidth, INT32_MAX / kCommon))));
    Check(rasterWidth != 0, "\nuber, zero raster width?");
    // Host values beyond a few metres of paper are refused before they wrap.
    if (!Require(std::abs(static_cast<std::int64_t>(vertAlign)) < 0x10000 && worstVertAlign >= -0xFFFF &&
                     worstVertAlign < 0x10000,
                 "\nuber, alignment out of range")) {
        return;
    }
    vertAlign = NativeRowsToUnits(vertAlign);
    worstVertAlign = NativeRowsToUnits(worstVertAlign);
    Check(worstVertAlign >= 0, "uber, worst case vert align should be positive");

    // The grid test has to come before the increment. With 4 units per data row, a vertAlign of
    // -40 gives 40, which passes, and the stored value becomes 41; the first nozzle positions got
    // the same added unit in LoadPlanes.
    topOfForm = -vertAlign;
    Check(-vertAlign - worstVertAlign >= colorFirstNozzle,
          "uber, if the worst case first raster if above the color pen you got problems");
    Check(unitsPerDataRow != 0 && topOfForm % unitsPerDataRow == 0,
          "uber, Top of form load is not on the data resolution");
    topOfForm += 1;

    cachedTransition = uber::kNoTransition;
    cachedCount = 0;
    cachedCursor = 0;
}

void CUberEngine::LoadGeneral(const UberFile& file) {
    blackBitDepth = file.blackBitDepth;
    colorBitDepth = file.colorBitDepth;
    // Bit depths size the level tables of the masks: at most 3 bits.
    Require(blackBitDepth != 0, "\nuber, zero bit depth black");
    Require(colorBitDepth != 0, "\nuber, zero bit depth color");
    Require(blackBitDepth <= 3 && colorBitDepth <= 3, "\nuber, bit depth above 3");
    blackDataResX = file.blackDataResX;
    blackDataResY = file.blackDataResY;
    colorDataResX = file.colorDataResX;
    colorDataResY = file.colorDataResY;
    Check(blackDataResX == colorDataResX, "\nuber, no mixed res horizontal data");
    // A single unitsPerDataRow is later worked out from blackDataResY, so the vertical resolutions
    // of both sides have to agree.
    Require(blackDataResY == colorDataResY, "\nuber, no mixed res vertical data");
    Require(colorDataResY <= kCommon, "\nuber, data vertical higher than uber common");
    Require(DividesCommon(colorDataResY), "\nuber, data vertical must divide into uber common");
    Require(blackDataResX != 0 && colorDataResX != 0, "\nuber, zero data horizontal");

    nativeResX = config->GetNativeHorizontalResolution();
    nativeResY = config->GetNativeVerticalResolution();
    Check(colorDataResY <= nativeResY, "\nuber, data vertical can't be higher than native vertical");
    Check(colorDataResY != 0 && nativeResY % std::max<std::uint16_t>(colorDataResY, 1) == 0,
          "\nuber, data vertical must divide evenly into native vertical");
    Require(nativeResY <= kCommon, "\nuber, native vertical can't be higher than uber common");
    Require(DividesCommon(nativeResY), "\nuber, native vertical must divide evenly into uber common");

    stateMachineKind = file.stateMachineKind;
    Require(stateMachineKind < 5, "\nuber, unknown print mode state machine");
    nozzleReplacement = file.nozzleReplacement;
    memoryOption = file.memoryOption;
    overloadSide = file.overloadSide;
    depletionRequested_ = file.depletion;
    featuresFlag = config->GetFeaturesFlags();
    planeSets = file.planeSets;
}

// Reads the pens and geometry of each plane, then works out one black and one colour pen height.
// Plane 0 gives the black figures, planes 1 and up the colour ones. Both heights start as kNoPen,
// which marks a side without pens until the other side's figures are borrowed below.
void CUberEngine::LoadPlanes() {
    colorPenHeight = uber::kNoPen;
    blackPenHeight = uber::kNoPen;
    // Starts at the highest npi allowed and is lowered to the smallest one found on a plane with
    // pens: planes of 600 and 300 leave 300, and unitsPerFinestNozzle then holds the widest nozzle
    // pitch.
    finestNpi = kCommon;
    Check(nativeResY <= kCommon, "uber- doh pen npi too high ");
    slotPlane.fill(uber::kNoPlane);

    std::array<std::uint16_t, uber::kPlanes> penCount{};
    for (int p = 0; p < uber::kPlanes; ++p) {
        UberPlaneState& ps = Plane(p);
        ps.npi = config->GetPlaneNpi(p);
        ps.nozzleCount = config->GetPlaneNozzleCount(p);
        ps.resolution = config->GetPlaneResolution(p);
        ps.penPartitions = config->GetPlanePenPartitions(p);
        ps.columns = config->GetPlaneColumnCount(p);
        ps.firstNozzleOffset = config->GetPlaneNozzleOffset(p);
        std::array<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> ids{};
        const int count = config->GetPlanePens(p, ids);
        penCount[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(count);
        ps.slotCount = static_cast<std::uint16_t>(count);
        ps.auxValue = config->GetPlaneAuxValue(p);
        ps.addressModes = config->GetPlaneAddressModes(p);
        ps.linkedPlane = config->GetPlaneLinkedPlane(p);
        ps.linkedAddressModes = config->GetPlaneLinkedAddressModes(p);
        ps.slots.fill(uber::kNoSlot);
        // The configuration checked pen ids (below 28) and counts (at most 6).
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pen = ids[static_cast<std::size_t>(i)];
            ps.slots[static_cast<std::size_t>(i)] = pen;
            slotPlane[pen] = static_cast<std::uint8_t>(p);
        }
        // A plane without pens may have a zero npi, so it leaves before the checks and the
        // division by npi, and it doesn't lower finestNpi.
        if (count == 0) continue;

        ps.installed = config->IsPlaneInstalled(p) ? 1 : 0;
        if (!Require(ps.npi != 0, "\nuber, plane must have a npi")) return;
        Require(ps.columns != 0, "\nuber, zero column pen?");
        Check(count <= 6, "\nuber, to many pens in one plane");
        if (!Require(ps.npi <= kCommon, "uber- pen can't be higher than uber common units ")) return;
        finestNpi = std::min(finestNpi, ps.npi);
        const std::int32_t position = FileToUnits(ps.firstNozzleOffset);
        // Nozzles over npi is inches, and times units gives file units: 300 nozzles at 600 npi
        // with 1200 units to the inch make 600. Multiplying first keeps the fraction that an early
        // division would lose.
        const std::int32_t height = FileToUnits(static_cast<std::int32_t>(ps.nozzleCount) * units / ps.npi);
        Check(height != 0, "\nuber, plane must have nozzles");
        if (p == 0) {
            blackFirstNozzle = static_cast<std::uint16_t>(position);
            blackPenHeight = static_cast<std::uint16_t>(height);
        } else {
            // The colour side starts at the largest offset met so far, and the height is counted
            // from there: a plane at 100 with height 1000 counts 980 if an earlier one began at
            // 120.
            colorFirstNozzle = std::max(colorFirstNozzle, static_cast<std::uint16_t>(position));
            if (position + height < uber::kNoPen) {
                colorPenHeight = static_cast<std::uint16_t>(std::max(0, height - colorFirstNozzle + position));
            }
        }
        if (ps.installed != 0) {
            for (int i = 0; i < count; ++i) slotInstalled[ps.slots[static_cast<std::size_t>(i)]] = 1;
        }
    }

    for (int s = 0; s < uber::kSlots; ++s) {
        // Enabled says only what the job asks for; whether a pen is there is kept apart in
        // slotInstalled. A zero mask enables all slots.
        slotEnabled[static_cast<std::size_t>(s)] = penEnableMask == 0 || ((penEnableMask >> s) & 1u) != 0;
    }
    for (int p = 0; p < uber::kPlanes; ++p) {
        UberPlaneState& ps = Plane(p);
        ps.usable = 0;
        for (int i = 0; i < penCount[static_cast<std::size_t>(p)]; ++i) {
            if (slotEnabled[ps.slots[static_cast<std::size_t>(i)]] != 0) ps.usable = 1;
        }
    }

    // One of planes 0 and 1 has to have pens, because the borrowing below takes black figures from
    // plane 1 and colour figures from plane 0.
    if (!Require(penCount[0] != 0 || penCount[1] != 0, "\nuber, something must be declared in the config")) return;
    // A head without one side borrows the other side's figures; each height
    // is taken with its own plane's pitch (the other plane has none).
    if (blackPenHeight == uber::kNoPen) {
        blackPenHeight = static_cast<std::uint16_t>(
            FileToUnits(static_cast<std::int32_t>(Plane(1).nozzleCount) * units / std::max<std::uint16_t>(Plane(1).npi, 1)));
        blackFirstNozzle = static_cast<std::uint16_t>(FileToUnits(Plane(1).firstNozzleOffset));
    }
    if (colorPenHeight == uber::kNoPen) {
        colorPenHeight = static_cast<std::uint16_t>(
            FileToUnits(static_cast<std::int32_t>(Plane(0).nozzleCount) * units / std::max<std::uint16_t>(Plane(0).npi, 1)));
        colorFirstNozzle = static_cast<std::uint16_t>(FileToUnits(Plane(0).firstNozzleOffset));
    }
    // Added after the borrowing so that both sides get it exactly once; the distance between the
    // two, which LoadBlackSide uses, stays the same.
    blackFirstNozzle += 1;
    colorFirstNozzle += 1;
    Check(colorFirstNozzle >= blackFirstNozzle, "\nuber, color can't have smaller first nozzle than black");

    std::array<int, uber::kPlanes> setsOfPlane{};
    for (std::size_t k = 0; k < 4; ++k) {
        planeSetUsable[k] = 0;
        for (std::uint8_t p : planeSets[k]) {
            if (p >= uber::kPlanes) break;
            // Testing for exactly 2 reports a plane once, even if it sits in three sets.
            // planeSetUsable is a bit mask: planes 0 and 2 ready for use give 5.
            if (++setsOfPlane[p] == 2) Check(false, "\nuber, plane called out more than once in plane groups");
            if (Plane(p).installed != 0 && Plane(p).usable != 0) planeSetUsable[k] |= static_cast<std::uint8_t>(1u << p);
        }
    }
    planeSetUsable[4] = 0;
    planeSetUsable[5] = 0;

    Require(slotPlane[0] < uber::kPlanes, "\nuber, black pen must be in config file");
    Require(slotPlane[1] < uber::kPlanes, "\nuber, cyan pen must be in config file");
    if (!Require(finestNpi != 0, "\nuber, pen with zero npi is used")) return;
    // These tests stand before the divisions so that the three unit sizes are whole numbers and no
    // divisor is zero.
    Require(DividesCommon(finestNpi), "\nuber, bad common to lowest pen ratio");
    Require(DividesCommon(blackDataResY), "\nuber, bad common to data vertical ratio");
    Require(DividesCommon(nativeResY), "\nuber, bad common to native vertical ratio");
    if (Stopped()) return;
    unitsPerFinestNozzle = static_cast<std::uint16_t>(kCommon / finestNpi);
    unitsPerDataRow = static_cast<std::uint16_t>(kCommon / blackDataResY);
    unitsPerNativeRow = static_cast<std::uint16_t>(kCommon / nativeResY);
}

// Shared by black and colour. Lengths in file units are converted to common units, while counts
// and flags are copied as they are, so taperRamp holds 0 or 2 and fullTaper 0 or 1.
void CUberEngine::LoadSelectorMask(UberSelector& sel, const UberFilePlane& plane) {
    sel.nozzleReplacement = nozzleReplacement;
    sel.subSweeps = plane.subSweeps;
    sel.overlap = static_cast<std::uint16_t>(FileToUnits(plane.overlap));
    sel.sineAmplitude = static_cast<std::uint16_t>(FileToUnits(plane.sineAmplitude));
    sel.shiftedRange = sel.sineAmplitude;
    sel.rowShift = static_cast<std::uint16_t>(FileToUnits(plane.staggerLength));
    sel.maskWidth = plane.maskWidth;
    sel.maskerFlags = plane.maskerFlags;
    sel.fullTaper = plane.fullTaper;
    sel.taperRamp = plane.linearTaper;
}

// Fills the level table of one selector and answers whether it can be used. Decoding copied at
// most eight levels, and the limit of seven here, the most a 3-bit pixel can carry, keeps the
// reading loop inside what was decoded.
bool CUberEngine::LoadSelectorLevels(UberSelector& sel, const UberFilePlane& plane, std::uint8_t bitDepth, bool black) {
    const int count = plane.dropLevelCount;
    if (!Require(count != 0, black ? "\nuber, zero drop levels for black?" : "\nuber, zero drop levels for color?")) {
        return false;
    }
    if (!Require(count < 8, black ? "\nuber, too many levels in black" : "\nuber, too many levels")) return false;
    sel.dropLevelCount = static_cast<std::uint8_t>(count);
    sel.dropLevels.fill(0);
    bool ascending = true;
    for (int i = 0; i < count; ++i) {
        sel.dropLevels[static_cast<std::size_t>(i)] = plane.levels[static_cast<std::size_t>(i)];
        // Equal neighbours count as out of order too. highestLevel is simply the last entry, so it
        // is the largest one only when the levels rise.
        if (i > 0 && plane.levels[static_cast<std::size_t>(i)] <= plane.levels[static_cast<std::size_t>(i - 1)]) {
            ascending = false;
        }
    }
    Check(ascending, "\nuber, black levels not in ascending order");
    sel.highestLevel = sel.dropLevels[static_cast<std::size_t>(count - 1)];
    sel.bitDepth = bitDepth;
    // Two bits carry three levels, so a count of 4 fails at depth 2 and passes at depth 3.
    return Require(count <= LevelsForBitDepth(bitDepth), black ? "\nuber, too many levels for bit depth in black"
                                                               : "\nuber, too many levels for bit depth in color");
}

// Planes are taken in ascending order because a paired black plane (kind 2) builds on the passes,
// margin and span that the colour plane (kind 4) of its group left behind. Kind 1 is black without
// a colour side. A plane without a record leaves its side of the group as it was.
void CUberEngine::LoadSelectors(const UberFile& file, const PrintJobParams& job, const DerivedPrintParams& derived) {
    int largestSpeedCount = 0;
    for (int p = 0; p < uber::kPlanes && !Stopped(); ++p) {
        const int g = uber::kPlaneGroup[static_cast<std::size_t>(p)];
        const int kind = uber::kPlaneKind[static_cast<std::size_t>(p)];
        Check(g >= 0 && g < uber::kGroups, "\nuber, bad selector to state value");
        Check(kind == 1 || kind == 2 || kind == 4, "\nuber, bad selector type");
        const UberFilePlane* plane = file.planes[static_cast<std::size_t>(p)].get();
        if (plane == nullptr) continue;
        Group(g).smartPassMargin = 16;
        if (kind == 4) {
            LoadColorSide(p, file, *plane);
        } else {
            LoadBlackSide(p, file, *plane, job, derived);
        }
        largestSpeedCount = std::max<int>(largestSpeedCount, plane->speedCount);
    }
    if (!Stopped() && largestSpeedCount > 1) ExtendSpeedLists(largestSpeedCount);
}

// Loads the colour half of a group: sub-sweeps and advance, which the paired black side shares,
// then margin, swath and one selector for each colour slot. It marks the group installed, and
// LoadBlackSide checks that mark.
void CUberEngine::LoadColorSide(int p, const UberFile& file, const UberFilePlane& plane) {
    const int g = uber::kPlaneGroup[static_cast<std::size_t>(p)];
    UberPenGroup& grp = Group(g);
    Check(file.planes[static_cast<std::size_t>(p + 1)] != nullptr, "\nuber, no black info to go with the color info");
    grp.installed = 1;
    grp.groupParam = 1;
    grp.colorPasses = plane.passes;
    if (!Require(grp.colorPasses != 0, "\nuber, got to have a non zero pass count for color")) return;
    if (!Require(plane.subSweeps != 0, "\nuber, got to have a non zero sub sweeps for color")) return;
    // Groups 2 and 3 make a sub-sweep of each pass: a plane with 2 passes gets subSweeps 2,
    // whatever the record says. The passes per sub-sweep below still divide by the record's own
    // figure, which is checked to be 1 here.
    if (g >= 2) {
        Check(plane.subSweeps == 1, "\nuber, don't enter subsweeps for smartpass");
        grp.subSweeps = grp.colorPasses;
    } else {
        grp.subSweeps = plane.subSweeps;
    }
    grp.subSweepAdvance = grp.subSweeps == 1 ? 0 : static_cast<std::uint16_t>(FileToUnits(plane.subSweepAdvance));
    Require(grp.colorPasses % plane.subSweeps == 0, "\nuber, not a vaild passes/subsweep combo for color");
    grp.colorPassesPerSub = static_cast<std::uint8_t>(grp.colorPasses / plane.subSweeps);
    if (!Require(grp.colorPassesPerSub != 0, "\nuber, must have a non zero passes color")) return;

    grp.colorAddressMode = plane.addressMode;
    grp.colorSpeedCount = plane.speedCount;
    grp.colorSpeeds = plane.speedList;
    grp.colorSlowSpeed = plane.slowSpeed;
    // The part of the swath taken up by sine, stagger and overlap; LoadBlackSide takes it off the
    // span to compare the net height of the two sides.
    grp.colorOverlapSum = static_cast<std::uint16_t>(FileToUnits(plane.sineAmplitude) + FileToUnits(plane.staggerLength) +
                                                     FileToUnits(plane.overlap));
    grp.margin = static_cast<std::uint16_t>(CeilToNozzlePitch(plane.margin * kCommon / units));
    // Usable height is the pen less a margin at both ends and the shifts between sub-sweeps: 2400
    // - 2 * 24 - 1 * 1200 = 1152. A maxSwath of 0 means all of it, a larger one is cut to it, and
    // a negative result becomes 0 before it is stored unsigned.
    const std::int32_t full = colorPenHeight - 2 * grp.margin - (grp.subSweeps - 1) * grp.subSweepAdvance;
    const std::int32_t swath = FileToUnits(plane.maxSwath);
    grp.colorSpan = static_cast<std::uint16_t>(std::max(0, swath == 0 || swath > full ? full : swath));
    grp.colorNozzleRes = plane.nozzleRes;
    Check(grp.colorNozzleRes >= colorDataResX, "\nuber, print can't be lower than data horizontal");

    int overload = plane.overloadPercent;
    Check(overload == 100 || grp.colorPasses == 2, "\nuber, MaskOverloadPercent color needs 2 passes");
    if (!Require(overload <= 200, "\nuber, that mask overload doesn't make sense")) return;
    // The limit of 200 keeps the mirrored value from going negative. Colour is mirrored when
    // overloadSide is set and black when it is not, so one percentage, such as 120, puts one side
    // at 120 and the other at 80.
    if (overloadSide != 0) overload = 200 - overload;
    for (int s = 1; s < uber::kSlots && !Stopped(); ++s) {
        UberSelector& sel = Selector(g, s);
        if (!LoadSelectorLevels(sel, plane, colorBitDepth, false)) return;
        LoadSelectorMask(sel, plane);
        // Equal ratio terms and zero percent leave colour without depletion; only black takes
        // these figures from the job.
        sel.depletionRatioDen = 5000;
        sel.depletionRatioNum = 5000;
        sel.depletionBlend = 100;
        sel.depletionPercent = 0;
        sel.exK = 0;
        sel.overloadPercent = static_cast<std::uint8_t>(overload);
    }
    grp.colorOverloaded = overload != 100;
}

// Loads the black half. Alone (kind 1) it sets the group's sub-sweeps, margin and span itself.
// Paired with colour (kind 2) it has to fit colour's sub-sweeps and may widen the margin, which
// can in turn cut the colour span already stored. LoadColorSide must therefore have run for that
// group.
void CUberEngine::LoadBlackSide(int p, const UberFile&, const UberFilePlane& plane, const PrintJobParams& job,
                                const DerivedPrintParams& derived) {
    const int g = uber::kPlaneGroup[static_cast<std::size_t>(p)];
    const int kind = uber::kPlaneKind[static_cast<std::size_t>(p)];
    UberPenGroup& grp = Group(g);
    if (kind == 2) Check(grp.installed != 0, "\nuber, black info, but no color info in a black and color state???");
    // Read before it is overwritten: zero means black has not been loaded for this group, and only
    // then is its advance held against colour's.
    const std::uint8_t passesBefore = grp.blackPasses;
    grp.blackPasses = plane.passes;
    if (!Require(grp.blackPasses != 0, "\nuber, got to have a non zero pass count for black")) return;
    if (!Require(plane.subSweeps != 0, "\nuber, got to have a non zero sub sweeps for black")) return;

    if (kind == 1) {
        grp.installed = 1;
        if (g >= 2) {
            Check(plane.subSweeps == 1, "\nuber, don't enter subsweeps for smartpass");
            grp.subSweeps = grp.blackPasses;
        } else {
            grp.subSweeps = plane.subSweeps;
        }
        grp.subSweepAdvance = grp.subSweeps == 1 ? 0 : static_cast<std::uint16_t>(FileToUnits(plane.subSweepAdvance));
    } else if (g >= 2) {
        Check(plane.subSweeps == 1, "\nuber, don't enter subsweeps for smartpass");
        // In groups 2 and 3 the side with more passes sets the sub-sweeps: 1 black and 2 colour
        // passes give 2.
        grp.subSweeps = std::max(grp.blackPasses, grp.colorPasses);
    } else {
        const auto advance = static_cast<std::uint16_t>(FileToUnits(plane.subSweepAdvance));
        if (passesBefore == 0 && grp.subSweeps != 1) {
            Check(grp.subSweepAdvance == advance, "\nuber, invalid NUA advance mix between K/C");
        }
        Check(grp.subSweeps == plane.subSweeps || grp.subSweeps == 1 || plane.subSweeps == 1,
              "\nuber, invalid NUA mix between K/C");
        // The pair's sub-sweeps and their advance are colour's: black split
        // where colour is not has no sub-sweep to print its second mask in.
        const bool fits = grp.subSweeps == 0 || plane.subSweeps <= grp.subSweeps;
        if (!Require(fits, "\nuber, black split into sub sweeps that color isn't")) return;
    }
    if (!Require(grp.subSweeps != 0, "\nuber, got to have a non zero sub sweeps for black")) return;

    Require(grp.blackPasses % plane.subSweeps == 0, "\nuber, not a vaild passes/subsweep combo");
    grp.blackPassesPerSub = static_cast<std::uint8_t>(grp.blackPasses / plane.subSweeps);
    if (!Require(grp.blackPassesPerSub != 0, "\nuber, must have a non zero passes")) return;
    grp.blackAddressMode = plane.addressMode;
    grp.blackSpeedCount = plane.speedCount;
    grp.blackSpeeds = plane.speedList;
    grp.blackSlowSpeed = plane.slowSpeed;
    grp.blackOverlapSum = static_cast<std::uint16_t>(FileToUnits(plane.sineAmplitude) + FileToUnits(plane.staggerLength) +
                                                     FileToUnits(plane.overlap));

    const std::int32_t swath = FileToUnits(plane.maxSwath);
    const std::int32_t m = CeilToNozzlePitch(plane.margin * kCommon / units);
    const std::int32_t sweepsBelow = (grp.subSweeps - 1) * grp.subSweepAdvance;
    if (kind == 1) {
        grp.margin = static_cast<std::uint16_t>(m);
        const std::int32_t full = blackPenHeight - 2 * grp.margin - sweepsBelow;
        grp.blackSpan = static_cast<std::uint16_t>(std::max(0, swath == 0 || swath > full ? full : swath));
    } else {
        const std::int32_t d = colorFirstNozzle - blackFirstNozzle;
        Check(d >= 0, "\nuber, first color nozzle can't be closer to the user than first black");
        Check(d >= 0, "\nuber, last color nozzle can't be closer to pinch than last black");
        const std::int32_t blackEnd = blackFirstNozzle + blackPenHeight;
        const std::int32_t colorEnd = colorFirstNozzle + colorPenHeight;
        // Black nozzles beyond either end of the colour pen already count towards black's margin.
        // With m 100, 60 units of overhang at the start and 20 at the end, 40 and 80 remain; a
        // colour margin of 50 is raised to 80.
        grp.margin = static_cast<std::uint16_t>(std::max({0, m - d, m - (blackEnd - colorEnd), std::int32_t{grp.margin}}));
        const std::int32_t full = colorPenHeight + d - 2 * grp.margin - sweepsBelow;
        grp.blackSpan = static_cast<std::uint16_t>(std::max(0, swath == 0 || swath > full ? full : swath));
        const std::int32_t colorFull = colorPenHeight - 2 * grp.margin - sweepsBelow;
        // The margin may have grown since LoadColorSide chose the span, so colour is measured
        // again with the new one.
        if (grp.colorSpan > colorFull) grp.colorSpan = static_cast<std::uint16_t>(std::max(0, colorFull));
    }
    grp.blackNozzleRes = plane.nozzleRes;
    Check(grp.blackNozzleRes >= blackDataResX, "\nuber, print can't be lower than data horizontal");

    if (kind == 2) {
        Check(grp.colorPasses == grp.blackPasses || grp.colorPasses == 2 * grp.blackPasses,
              "\nuber, only 1:1 or 2:1 C passes/ K passes");
        // Both sides have to cover the same net height, the span less its overlap. Colour 1000
        // with 100 overlap nets 900, black 1100 with 50 nets 1050; the smaller one wins, so colour
        // stays at 1000 and black drops to 950.
        const std::int32_t common = std::min(grp.colorSpan - grp.colorOverlapSum, grp.blackSpan - grp.blackOverlapSum);
        grp.colorSpan = static_cast<std::uint16_t>(std::max(0, grp.colorOverlapSum + common));
        grp.blackSpan = static_cast<std::uint16_t>(std::max(0, grp.blackOverlapSum + common));
        Check(grp.blackSpan <= blackPenHeight, "\nuber, k swath exceed smallest k pen");
        Check(grp.colorSpan <= colorPenHeight, "\nuber, c swath exceeds smallest C pen");
    }

    int overload = plane.overloadPercent;
    Check(overload == 100 || grp.blackPasses == 2, "\nuber, MaskOverloadPercent black needs a 2 passes");
    Check(overload == 100 || grp.subSweeps == 2, "\nuber, MaskOverloadPercent black needs a 2 passes");
    if (kind == 2) {
        // Slot 1 can speak for all colour slots because LoadColorSide gives them one overload
        // value. It may already be mirrored, but 100 mirrors to 100, so the test holds either way.
        Check(Selector(g, 1).overloadPercent == 100 || (grp.blackPassesPerSub == 1 && grp.colorPassesPerSub == 2) || grp.subSweeps == 2,
              "\nuber, MaskOverloadPercent color needs a 2 sweep SS");
    }
    if (!Require(overload <= 200, "\nuber, that mask overload doesn't make sense")) return;
    if (overloadSide == 0) overload = 200 - overload;

    UberSelector& sel = Selector(g, 0);
    if (!LoadSelectorLevels(sel, plane, blackBitDepth, true)) return;
    LoadSelectorMask(sel, plane);
    if (depletionRequested_ == 0) {
        sel.depletionPercent = 0;
    } else {
        // The depletion is weighted by the black fill: with kDepletionPercent 80 and a fill of 50,
        // 100 - 20 * 50 / 100 gives 90, and a fill of 0 gives 100. The clamp covers figures
        // outside 0 to 100.
        const int depletion = 100 - (100 - derived.kDepletionPercent) * derived.blackIdFillPercent / 100;
        const int clamped = std::clamp(depletion, 0, 100);
        Check(clamped >= 0 && clamped <= 100, "\nuber, that depletion doesn't make sense");
        sel.depletionPercent = static_cast<std::uint16_t>(clamped);
    }
    sel.exK = derived.kMergeExpand;
    sel.depletionBlend = derived.kDepletionSlope;
    sel.depletionRatioDen =
        static_cast<std::uint16_t>(derived.mediaFlag == 0 ? job.depletionRatioDenA : job.depletionRatioDenB);
    sel.depletionRatioNum = static_cast<std::uint16_t>(job.depletionRatioNum);
    sel.overloadPercent = static_cast<std::uint8_t>(overload);
    grp.blackOverloaded = overload != 100;
}

// Brings the speed lists of installed groups to one length by repeating them from the start: 30,
// 20 extended to 4 becomes 30, 20, 30, 20. n keeps the old length until the loop is done, as i % n
// needs it, and a count of 0 is left alone because that remainder would divide by zero. The arrays
// hold four speeds, hence the limit.
void CUberEngine::ExtendSpeedLists(int count) {
    if (!Require(count < 5, "\nuber, too many sweep speeds")) return;
    const auto extend = [count](std::uint8_t& n, std::array<std::uint8_t, 4>& speeds) {
        if (n == 0) return;
        for (int i = n; i < count; ++i) speeds[static_cast<std::size_t>(i)] = speeds[static_cast<std::size_t>(i % n)];
        n = static_cast<std::uint8_t>(count);
    };
    for (UberPenGroup& grp : groups) {
        if (grp.installed == 0) continue;
        extend(grp.blackSpeedCount, grp.blackSpeeds);
        extend(grp.colorSpeedCount, grp.colorSpeeds);
    }
}

// Marks as active the selectors whose pen the plane record declares and SlotUsable accepts, then
// counts the usable slots for PruneGroups. A plane owns either slot 0 alone or the slots from 1
// up, so switching off the side of a missing record leaves the other side of the group as it is.
void CUberEngine::LoadPenSlots(const UberFile& file) {
    for (int p = 0; p < uber::kPlanes; ++p) {
        const int g = uber::kPlaneGroup[static_cast<std::size_t>(p)];
        const bool colorSide = uber::kPlaneKind[static_cast<std::size_t>(p)] == 4;
        const UberFilePlane* plane = file.planes[static_cast<std::size_t>(p)].get();
        planeHasRecord_[static_cast<std::size_t>(p)] = plane != nullptr;
        if (plane == nullptr) {
            for (int s = colorSide ? 1 : 0; s < (colorSide ? uber::kSlots : 1); ++s) Selector(g, s).active = 0;
            continue;
        }
        for (int s : plane->declaredPens) {
            // Pens of the other side are skipped: slot 0 in a colour plane and slots above 0 in a
            // black one don't count as declared by it.
            if ((s == 0) == colorSide) continue;
            slotDeclared[static_cast<std::size_t>(s)] = 1;
            UberSelector& sel = Selector(g, s);
            sel.sourcePlane = static_cast<std::uint8_t>(p);
            sel.active = SlotUsable(s) ? 1 : 0;
        }
    }
    for (int s = 0; s < uber::kSlots; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (SlotUsable(s)) {
            if (s == 0) {
                ++blackSlotCount;
            } else {
                ++colorSlotCount;
            }
        }
        if (penEnableMask != 0 && slotEnabled[i] != 0) {
            Check(slotDeclared[i] != 0, "\nuber, in color map, but not in uber file");
            Check(slotInstalled[i] != 0, "\nuber, in color map, but not installed");
        }
    }
    // The order matters: a preset blackOnly first wipes the colour count, and then a zero count
    // sets blackOnly, so the two agree afterwards.
    if (blackOnly != 0) colorSlotCount = 0;
    if (colorSlotCount == 0) blackOnly = 1;
    if (blackSlotCount == 0) colorOnly = 1;
    Require(blackSlotCount + colorSlotCount != 0, "\nuber, something has to be installed");
}

// Removes groups that have nothing to print and then fits stateMachineKind to the ones left. The
// first steps only set passes to zero; the loop after them removes each group that has none on
// either side.
void CUberEngine::PruneGroups() {
    const auto uninstall = [this](int g) {
        Group(g).installed = 0;
        for (int s = 0; s < uber::kSlots; ++s) Selector(g, s).active = 0;
    };
    if (blackSlotCount == 0) {
        for (int g : {0, 2}) {
            Group(g).blackPasses = 0;
            Group(g).colorPasses = 0;
        }
    }
    if (colorSlotCount == 0) {
        if (Group(1).installed != 0) Group(1).blackPasses = Group(1).colorPasses = 0;
        // Group 3 follows group 2's flag here.
        if (Group(2).installed != 0) Group(3).blackPasses = Group(3).colorPasses = 0;
    }
    for (int g = 0; g < uber::kGroups; ++g) {
        if (Group(g).blackPasses == 0 && Group(g).colorPasses == 0) uninstall(g);
    }
    // Kind 3 works with groups 0 and 1 only, kind 1 with groups 0 to 2. Selectors are switched off
    // along with the group.
    if (stateMachineKind == 3) {
        uninstall(2);
        uninstall(3);
    } else if (stateMachineKind == 1) {
        uninstall(3);
    }
    if (colorSlotCount != 0) Check(Group(1).installed != 0, "\nuber, got to have this");
    Require(Group(0).installed != 0 || Group(1).installed != 0, "\nuber, got to have this");
    // The kind falls back to what is left: 4 without group 3 becomes 1, and 3 if group 2 is gone
    // as well. Kind 1 without group 2 also becomes 3.
    if (stateMachineKind == 4 && Group(3).installed == 0) {
        if (Group(2).installed == 0) {
            stateMachineKind = 3;
            uninstall(2);
        } else {
            stateMachineKind = 1;
        }
    } else if (stateMachineKind == 1 && Group(2).installed == 0) {
        stateMachineKind = 3;
    }
}

// Adds the unit figures to the planes. nozzleCount and firstNozzleOffset are rescaled in place, so
// they must hold raw nozzles and file units on entry; a second run on the same values would scale
// them twice. With copyPens the active selectors get the scaled count as well, which is why
// LoadPenSlots has to come first.
void CUberEngine::LoadPlaneRatios(bool copyPens) {
    for (int p = 0; p < uber::kPlanes; ++p) {
        UberPlaneState& ps = Plane(p);
        const int dataY = p == 0 ? blackDataResY : colorDataResY;
        // 600 data rows over 300 npi give 2. Data coarser than the nozzles would give 0 and is
        // raised to 1; a plane without npi gets 1 too.
        ps.dataRowsPerNozzleRow = static_cast<std::uint8_t>(std::clamp(ps.npi != 0 ? dataY / ps.npi : 1, 1, 255));
    }
    for (int p = 0; p < uber::kPlanes; ++p) {
        UberPlaneState& ps = Plane(p);
        if (ps.npi == 0) continue;  // no pens, nothing to scale
        if (!Require(DividesCommon(ps.npi), "uber- doh pen res not divisible into common units ")) return;
        ps.unitsPerNozzle = static_cast<std::uint16_t>(kCommon / ps.npi);
        // The product is capped before it is narrowed to 16 bits, so a tall pen stops at 65535
        // units rather than wrapping.
        ps.nozzleCount = static_cast<std::uint16_t>(std::min<std::int32_t>(ps.nozzleCount * ps.unitsPerNozzle, 0xFFFF));
        ps.firstNozzleOffset = static_cast<std::uint16_t>(FileToUnits(ps.firstNozzleOffset));
    }
    if (!copyPens) return;
    for (int g = 0; g < uber::kGroups; ++g) {
        for (int s = 0; s < uber::kSlots; ++s) {
            UberSelector& sel = Selector(g, s);
            if (sel.active != 0 && slotPlane[static_cast<std::size_t>(s)] < uber::kPlanes) {
                sel.nozzleCount = Plane(slotPlane[static_cast<std::size_t>(s)]).nozzleCount;
            }
        }
    }
}

// Finds selectors that can take over the settings of another: within one side of a group, a slot
// on the same plane with the same highest level becomes a duplicate of a lower slot. It must run
// after the slots are loaded, as it reads their installed, enabled and declared marks.
void CUberEngine::FindDuplicateSelectors() {
    for (int p = 0; p < uber::kPlanes; ++p) {
        const int g = uber::kPlaneGroup[static_cast<std::size_t>(p)];
        // A side without a plane record was never loaded.
        if (Group(g).installed == 0 || !planeHasRecord_[static_cast<std::size_t>(p)]) continue;
        const bool colorSide = uber::kPlaneKind[static_cast<std::size_t>(p)] == 4;
        const int first = colorSide ? 1 : 0;
        const int end = colorSide ? uber::kSlots : 1;
        for (int s = first; s < end; ++s) {
            const auto i = static_cast<std::size_t>(s);
            UberSelector& sel = Selector(g, s);
            if (slotInstalled[i] == 0 || slotEnabled[i] == 0 || slotPlane[i] >= uber::kPlanes) {
                sel.active = 0;
                continue;
            }
            const UberPlaneState& plane = Plane(slotPlane[i]);
            int source = uber::kNoSlot;
            // With nozzle replacement on, a declared slot keeps a selector of its own; an
            // undeclared one can still follow a source.
            const bool replaced = sel.nozzleReplacement != 0 && slotDeclared[i] != 0;
            // Only lower slots are searched, and they are settled by now. The first match is an
            // original itself: had it been a duplicate, its own source would have matched earlier.
            // So duplicateOf never has to be followed twice.
            for (int t = first; t < s && !replaced; ++t) {
                const UberSelector& other = Selector(g, t);
                const auto j = static_cast<std::size_t>(t);
                if (other.active == 0 || slotPlane[j] != slotPlane[i] || other.highestLevel != sel.highestLevel) continue;
                const UberPlaneState& op = Plane(slotPlane[j]);
                if (op.nozzleCount == plane.nozzleCount && op.penPartitions == plane.penPartitions &&
                    op.columns == plane.columns && op.unitsPerNozzle == plane.unitsPerNozzle) {
                    source = t;
                    break;
                }
            }
            if (source != uber::kNoSlot) {
                const UberSelector& src = Selector(g, source);
                sel.active = 1;
                sel.duplicate = 1;
                sel.duplicateOf = static_cast<std::uint8_t>(source);
                sel.bitDepth = src.bitDepth;
                sel.nozzleReplacement = src.nozzleReplacement;
                sel.sineAmplitude = src.sineAmplitude;
                sel.shiftedRange = src.shiftedRange;
                sel.fullTaper = src.fullTaper;
                sel.taperRamp = src.taperRamp;
                sel.overloadPercent = src.overloadPercent;
                sel.highestLevel = src.highestLevel;
                sel.depletionPercent = src.depletionPercent;
                sel.maskerFlags = src.maskerFlags;
                sel.overlap = src.overlap;
                sel.subSweeps = src.subSweeps;
                sel.passesPerSubSweep = src.passesPerSubSweep;
                sel.dropLevelCount = src.dropLevelCount;
                sel.dropLevels = src.dropLevels;
                sel.nozzleCount = src.nozzleCount;
                sel.subSweepOffset = src.subSweepOffset;
                // A slot the uber file does not declare met no earlier step;
                // it prints with its source's passes and expansion.
                sel.maskPasses = src.maskPasses;
                sel.expHor = src.expHor;
                sel.expVert = src.expVert;
            } else if (slotDeclared[i] == 0) {
                // An undeclared slot prints only through a source, so without one it is switched
                // off.
                sel.active = 0;
            } else {
                sel.active = 1;
                sel.duplicate = 0;
                // An original points to itself, so duplicateOf can be read without testing the
                // duplicate flag first.
                sel.duplicateOf = static_cast<std::uint8_t>(s);
            }
        }
    }
}
