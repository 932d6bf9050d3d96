/*
 * Reads the cutter's Quo and media speed records, derives parameters from them and opens the print
 * mode through an abstraction that supplies the spec value, plane map, store info and division
 * order. The state machine is built before the formats are registered, because each registration
 * passes its start node. The installed planes are then combined into format keys in store-info
 * order.
 */
#include "zemvi_encap/swath_mgr/swathcut/prtdata.h"

#include <algorithm>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

namespace {

// Quo block offsets.
constexpr std::size_t kDepletionSlope = 15;
constexpr std::size_t kMergeExpand = 19;
constexpr std::size_t kMergeExpandDuplex = 20;
constexpr std::size_t kDepletionPercent = 26;
constexpr std::size_t kDepletionSide1 = 27;
constexpr std::size_t kDepletionSide2 = 28;
constexpr std::size_t kDropVolumeSlope = 29;       // three slopes, bytes 29..31
constexpr std::size_t kDropVolumeSlopeColors = 32;  // three u32 masks, 32..43
// MediaSpeed record byte that flags the media.
constexpr std::size_t kMediaFlag = 67;

// Starting value of the search for the smallest vertical resolution, so it is also the base when
// the store info is empty.
constexpr std::uint16_t kNoResolution = 10000;

// Each plane owns three key slots: horizontal resolution, vertical resolution and a 1 for
// presence. Plane 2 at 600 by 1200 fills slots 6, 7 and 8 with 600, 1200 and 1. Slots of planes
// outside the set keep their initial value.
RasterFormatKey KeyOf(std::span<const StoreInfoEntry* const> entries) {
    RasterFormatKey key{};
    for (const StoreInfoEntry* entry : entries) {
        if (entry->plane >= 6) continue;
        const std::size_t at = 3 * static_cast<std::size_t>(entry->plane);
        key[at] = entry->horizontalResolution;
        key[at + 1] = entry->verticalResolution;
        key[at + 2] = 1;
    }
    return key;
}

}  // namespace

DerivedPrintParams DerivePrintParams(const QuoBlock& quo, const MediaSpeedRecord& mediaSpeed, bool duplex) {
    DerivedPrintParams derived;
    // Duplex takes the mean of the two sides, rounded down: 35 and 40 give 37. The sum is formed
    // as an int, so two large bytes do not wrap.
    derived.kDepletionPercent =
        duplex ? static_cast<std::uint8_t>((quo.U8(kDepletionSide1) + quo.U8(kDepletionSide2)) / 2)
               : quo.U8(kDepletionPercent);
    derived.dropVolumeSlope = 100;
    // The first slope whose colour mask has bit 0 set wins, and 100 stands when none has. In a
    // default Quo block the first mask has that bit, so the slope is 55 from byte 29.
    for (std::size_t i = 0; i < 3; ++i) {
        if ((quo.U32(kDropVolumeSlopeColors + 4 * i) & 1) != 0) {
            derived.dropVolumeSlope = quo.U8(kDropVolumeSlope + i);
            break;
        }
    }
    derived.kMergeExpand = quo.U8(duplex ? kMergeExpandDuplex : kMergeExpand);
    derived.kDepletionSlope = quo.U8(kDepletionSlope);
    derived.mediaFlag = mediaSpeed.U8(kMediaFlag) != 0 ? 1 : 0;
    // The job parameters carry no black ID bit: the fill stays full.
    derived.blackIdFillPercent = 100;
    return derived;
}

bool BuildPrintData(CPrintModeFactory& factory, CPrintModeConfig& config, CSwathCutter& cutter,
                    const PrintJobParams& jobParams, std::int32_t duplex) {
    QuoBlock quo;
    cutter.GetQuoBlock(quo);
    MediaSpeedRecord mediaSpeed;
    cutter.GetMediaSpeedRecord(mediaSpeed);
    // Only an uber print mode reads them; resource modes have all they need.
    const DerivedPrintParams derived = DerivePrintParams(quo, mediaSpeed, duplex != 0);

    const DatFileSet* files = config.GetDatFileSet();
    const UberModeOpen open = files != nullptr && files->Profile() != nullptr ? files->Profile()->openUberMode : nullptr;
    UberPrintModeOpener opener;
    if (open != nullptr) {
        // The opener holds the job and derived parameters by reference, so it must not outlive
        // this call.
        opener = [&](CPrintModeConfig& c) { return open(c, jobParams, derived); };
    }
    CPrintModeAbstraction abstraction(&config, opener);
    const std::uint32_t spec = abstraction.GetSpecValue();
    const int machine = abstraction.GetStateMachineNumber();
    const std::vector<std::uint8_t> planeMap = abstraction.GetPlaneMap();
    const std::vector<StoreInfoEntry> storeInfo = abstraction.GetStoreInfo();
    int rows = 0;
    int columns = 0;
    DbView order;
    abstraction.GetDivisionOrderTable(rows, columns, order);
    cutter.SetDivisionOrderTable(rows, columns, order.Bytes());

    if (TopologyOf(machine) == nullptr) {
        ZASSERT(false, 0, "doh!, no state machine number?");
        return false;
    }
    CMachineNode* start = nullptr;
    CMachineNode* value = nullptr;
    if (!factory.BuildStateMachine(machine, start, value, abstraction, jobParams.maskerMemory)) return false;

    std::uint16_t base = kNoResolution;
    for (const StoreInfoEntry& entry : storeInfo) base = std::min(base, entry.verticalResolution);

    const auto planes = static_cast<std::size_t>(cutter.GetProfile().inputPlanes);
    std::vector<const StoreInfoEntry*> all;
    std::vector<const StoreInfoEntry*> s;
    for (const StoreInfoEntry& entry : storeInfo) {
        all.push_back(&entry);
        // The list is cut at the profile's input plane count. Its order matters, since the sets
        // below pick planes by their place in it and not by plane number.
        if (config.IsPlaneInstalled(entry.plane) && s.size() < planes) s.push_back(&entry);
    }
    const std::size_t k = s.size();
    ZASSERT(k >= 1 && k <= planes, 0, "Not enough or too many planes present in printer");
    if (k == 0) return false;

    // The second entry state is the machine's "value"; only its presence is
    // kept, as the formats carry it.
    const auto value3 = static_cast<std::int32_t>(value != nullptr);
    const auto value4 = static_cast<std::int32_t>(spec);
    auto add = [&](std::initializer_list<const StoreInfoEntry*> entries, std::int32_t baseRes) {
        cutter.AddRasterFormat(KeyOf(std::vector<const StoreInfoEntry*>(entries)), baseRes, value4, planeMap, storeInfo,
                               start, value3);
    };
    // The first format names every plane of the store info, whether installed or not.
    cutter.AddRasterFormat(KeyOf(all), base, value4, planeMap, storeInfo, start, value3);
    const EngineProfile& profile = cutter.GetProfile();
    if (k == static_cast<std::size_t>(profile.wideSetsAt) && k >= 4) {
        add({s[3]}, base);
        add({s[0], s[3]}, base);
        cutter.AddRasterFormat(KeyOf(s), base, value4, planeMap, storeInfo, start, value3);
    }
    if (k == static_cast<std::size_t>(profile.allSetsAt)) {
        cutter.AddRasterFormat(KeyOf(s), base, value4, planeMap, storeInfo, start, value3);
    }
    // The cases build on each other. Three planes give 0-1-2, 0-2, 1-2 and 2 here, then 0-1 and 1,
    // then 0 alone; two planes start at 0-1. The counts guard the indexing of the list.
    if (k >= 3) {
        add({s[0], s[1], s[2]}, base);
        add({s[0], s[2]}, base);
        add({s[1], s[2]}, base);
        add({s[2]}, base);
    }
    if (k >= 2) {
        add({s[0], s[1]}, base);
        add({s[1]}, base);
    }
    add({s[0]}, base);
    std::vector<const StoreInfoEntry*> blackAndFirst;
    std::int32_t lastBase = base;
    // This last format takes its base from the last matching entry, not from the overall minimum:
    // plane 0 at 600 followed by plane 1 at 300 gives 300. With neither installed, the key names
    // no plane and the common base stays.
    for (const StoreInfoEntry* entry : s) {
        if (entry->plane > 1) continue;
        blackAndFirst.push_back(entry);
        lastBase = entry->verticalResolution;
    }
    cutter.AddRasterFormat(KeyOf(blackAndFirst), lastBase, value4, planeMap, storeInfo, start, value3);
    return true;
}
