/*
 * Checks a print-mode database by trying to build the state machine of each mode that has resource
 * records. One file set and one config serve all modes, and the file set's cursor selects the mode
 * being read, so it is set before any record is loaded. A mode is dropped at its first failing
 * stage and so adds at most one fault, listed under its name id.
 */
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"

#include <array>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

namespace {

constexpr std::size_t kPmSpecSlot = 12;  // slot 2 of a directory entry

}  // namespace

std::vector<PrintModeFault> CheckPrintModes(const DatTable& table, const EngineProfile& profile,
                                            const ShinglerServices* services) {
    std::vector<PrintModeFault> faults;
    DatFileSet files(profile, table);
    CPrintModeConfig config("check.cfg", &files);
    // Without features no mode can be checked, so this is the only fault, under id 0.
    if (!config.HasFeatures()) return {{0, "the database has no usable Features record"}};
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::uint32_t nameId = entry.U32(0);
        // Unused entries, and uber modes (their PMSpec slot on the common
        // sub-table), have no resource records.
        if (nameId == 0 || entry.I32(kPmSpecSlot) <= 0) continue;
        files.ResourceCursor() = CursorRecord{table.Tables(), entry};
        // Every selector has its record, an empty one where no pen uses it:
        // a missing one is a mode written short.
        CResourceDescriptor reader("check", &files);
        bool allSelectors = true;
        for (int s = profile.machine.firstShingleSelector; s < profile.machine.shingleSelectors; ++s) {
            // After the first missing record the && stops further loads.
            allSelectors = allSelectors && !reader.Load(ResourceType::Shingler, static_cast<std::uint32_t>(s)).Empty();
        }
        if (!allSelectors) {
            faults.push_back({nameId, "it lacks a Shingler record of one of its selectors"});
            continue;
        }
        // Made without an uber opener, so it takes the resource route and IsValid() judges the
        // PMSpec records under the cursor.
        CPrintModeAbstraction abstraction(&config);
        if (!abstraction.IsValid()) {
            faults.push_back({nameId, "its PMSpec records are missing or break a limit"});
            continue;
        }
        // A fresh array for each mode keeps the previous mode's planes out. Plane numbers beyond
        // the array are skipped, and the result must reach the config before the factory builds.
        std::array<std::uint16_t, CPrintModeConfig::kMaxPlanes> installed{};
        for (const StoreInfoEntry& e : abstraction.GetStoreInfo()) {
            if (e.plane < installed.size()) installed[e.plane] = 1;
        }
        config.SetPlanesInstalled(installed);
        CPrintModeFactory factory(&config, services);
        CMachineNode* first = nullptr;
        CMachineNode* second = nullptr;
        // Only success or failure counts here; the two nodes are not used afterwards.
        if (!factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction, 0)) {
            faults.push_back({nameId, "its Shingler or Transition records do not build state machine " +
                                          std::to_string(abstraction.GetStateMachineNumber())});
        }
    }
    files.ResourceCursor() = CursorRecord{};
    return faults;
}
