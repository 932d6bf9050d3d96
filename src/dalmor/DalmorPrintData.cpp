/*
 * Makes a print mode ready to take raster data: its spec is checked, its state machine built, and
 * two raster formats that begin at the machine's start node are added to the cutter. FormatKey
 * makes the key for a page's own format, so it and RegisterFormats must fill the key's places
 * alike.
 */
#include "dalmor/DalmorPrintData.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

namespace dalmor {

namespace {

constexpr int kBlack = 0;
constexpr int kPhoto = 2;
constexpr int kPens = 3;
constexpr std::uint8_t kEndOfMap = 3;
constexpr std::uint16_t kNoResolution = 10000;
constexpr int kLastStateMachine = 4;

// Each pen takes three places, so plane 1 fills 3, 4 and 5. The plane must be below 3; plane 5
// would already overwrite the mode word in place 17.
void PutPen(RasterFormatKey& key, const StoreInfoEntry& entry) {
    const std::size_t at = 3 * static_cast<std::size_t>(entry.plane);
    key[at] = entry.horizontalResolution;
    key[at + 1] = entry.verticalResolution;
    key[at + 2] = 1;
}

}  // namespace

// Places that are not set stay 0. For black alone at 600 by 600, places 0 to 2 hold 600, 600 and
// 1, and the other places, the mode word included, are 0.
RasterFormatKey FormatKey(FormatMode mode, PenResolution black, PenResolution colour, PenResolution photo) {
    RasterFormatKey key{};
    const std::array<PenResolution, kPens> pens = {black, colour, photo};
    for (std::size_t p = 0; p < pens.size(); ++p) {
        key[3 * p] = pens[p].horizontal;
        key[3 * p + 1] = pens[p].vertical;
        key[3 * p + 2] = pens[p].horizontal != 0 || pens[p].vertical != 0 ? 1 : 0;
    }
    key[kFormatModePlace] = static_cast<std::uint16_t>(mode);
    return key;
}

void RegisterFormats(CSwathCutter& cutter, std::span<const std::uint8_t> planeMap,
                     std::span<const StoreInfoEntry> storeInfo, std::uint32_t spec, CMachineNode* start,
                     std::int32_t value3) {
    const auto value4 = static_cast<std::int32_t>(spec);
    RasterFormatKey all{};
    // The base becomes the lowest vertical resolution of the pens: 600 and 300 give 300. With no
    // pen of planes 0 to 2 it stays 10000.
    std::uint16_t base = kNoResolution;
    bool photo = false;
    for (const StoreInfoEntry& entry : storeInfo) {
        // The key has no place for further planes, though the cutter still gets their entries in
        // the whole store info.
        if (entry.plane >= kPens) continue;
        PutPen(all, entry);
        base = std::min(base, entry.verticalResolution);
        photo = photo || entry.plane == kPhoto;
    }
    all[kFormatModePlace] = static_cast<std::uint16_t>(photo ? FormatMode::WithPhoto : FormatMode::BlackAndColour);
    cutter.AddRasterFormat(all, base, value4, planeMap, storeInfo, start, value3);

    const auto black = std::find_if(storeInfo.begin(), storeInfo.end(),
                                    [](const StoreInfoEntry& entry) { return entry.plane == kBlack; });
    // The format of all pens is registered by now and stays so; only the one for black alone is
    // left out.
    if (black == storeInfo.end()) {
        ZASSERT(false, 0, "Didn't find black store info");
        return;
    }
    RasterFormatKey blackOnly{};
    PutPen(blackOnly, *black);
    blackOnly[kFormatModePlace] = static_cast<std::uint16_t>(FormatMode::BlackOnly);
    // The map ends with its end mark. It is static so that the span passed on still points at live
    // data after this function returns.
    static constexpr std::array<std::uint8_t, 2> kBlackMap = {kBlack, kEndOfMap};
    cutter.AddRasterFormat(blackOnly, black->verticalResolution, value4, kBlackMap,
                           std::span<const StoreInfoEntry>(&*black, 1), start, value3);
}

bool BuildPrintData(CPrintModeFactory& factory, CPrintModeConfig& config, CSwathCutter& cutter,
                    const SwathCutterInputs& inputs) {
    // The PMSpec record is checked as it loads: a plane map that does not fit
    // its field, or store info past its record, leaves no print mode.
    CPrintModeAbstraction abstraction(&config);
    if (!abstraction.IsValid()) return false;
    const int machine = abstraction.GetStateMachineNumber();
    if (machine < 1 || machine > kLastStateMachine) {
        ZASSERT(false, 0, "doh!, no state machine number?");
        return false;
    }
    const std::vector<std::uint8_t> planeMap = abstraction.GetPlaneMap();
    const std::vector<StoreInfoEntry> storeInfo = abstraction.GetStoreInfo();
    const std::uint32_t spec = abstraction.GetSpecValue();
    CMachineNode* start = nullptr;
    CMachineNode* value = nullptr;
    if (!factory.BuildStateMachine(machine, start, value, abstraction, inputs.jobParams.maskerMemory)) return false;
    // The formats come last because they need the start node, and so a machine that could not be
    // built adds none. The last argument is 1 when the factory returned a value node, else 0.
    RegisterFormats(cutter, planeMap, storeInfo, spec, start, static_cast<std::int32_t>(value != nullptr));
    return true;
}

}  // namespace dalmor
