// Times the computed print modes' page set-up on one core, for every computed
// mode of database 4 with model 2's heads and the job page set-up gives: the
// descriptor over the database, the whole engine (passes, nozzles, advances,
// job parameters, memory plan), the state machine with its transition records
// and every shingler with its generated masks.  The heaviest mode is timed
// twice: fresh, and as a later page of a job that set the mode up before (its
// masks from the job's cache).  Each figure is reported against a reference
// measured in the same run: a memcpy of 1 MiB.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "orvel/db/OrvelDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubermcache.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubersrc.h"

namespace {

constexpr int kModel = 2;
constexpr std::size_t kReferenceBytes = 1 << 20;

PrintJobParams PageSetUpJob(const ModelRecord& model, std::uint16_t nativeY) {
    PrintJobParams job;
    job.rasterStore = 0x0C800000;
    job.rasterWidth = 10200;  // 8.5 inch at 1200 dpi
    job.sramSize = 0x6000;
    job.swingSizes = {32, 64, 128, 256};
    job.pixelCacheExtra = 64;
    job.blockSize = 1;
    job.vertAlign = model.zoneOffset / (7200 / nativeY);
    return job;
}

// One page's set-up of the mode the cursor holds; false when it was refused.
bool SetUpPage(CPrintModeConfig& config, const PrintJobParams& job) {
    const DerivedPrintParams derived;
    const UberPrintModeOpener open = [&](CPrintModeConfig& c) { return OpenUberPrintMode(c, job, derived); };
    CPrintModeAbstraction abstraction(&config, open);
    CPrintModeFactory factory(&config);
    CMachineNode* first = nullptr;
    CMachineNode* second = nullptr;
    return factory.BuildStateMachine(abstraction.GetStateMachineNumber(), first, second, abstraction,
                                     job.maskerMemory);
}

}  // namespace

int main() {
    DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
    const DatTable& table = files.PrimaryTable();
    const ModelRecord& model = OrvelEngineProfile().database->modelTable[kModel];
    std::vector<std::int32_t> seen;
    double heaviest = 0;
    DbView heaviestEntry;
    int modes = 0;
    int refused = 0;
    const std::array<std::uint16_t, 6> installed{1, 1, 1, 0, 0, 0};
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::int32_t dotmap = SlotOffset(entry, 5);
        if (EntryKey(entry) == 0 || dotmap == kNoSubTable) continue;
        if (std::find(seen.begin(), seen.end(), dotmap) != seen.end()) continue;
        seen.push_back(dotmap);
        ++modes;
        files.ResourceCursor() = CursorRecord{table.Tables(), entry};
        CPrintModeConfig config("sorvalen.cfg", &files);
        config.SetPlanesInstalled(installed);
        const PrintJobParams job = PageSetUpJob(model, config.GetNativeVerticalResolution());
        if (!SetUpPage(config, job)) {
            ++refused;
            std::printf("refused: NameID %u\n", EntryKey(entry));
            continue;
        }
        const double us = bench::Time([&] { bench::sink = SetUpPage(config, job) ? 1 : 0; }, 1);
        if (us > heaviest) {
            heaviest = us;
            heaviestEntry = entry;
        }
    }
    // The heaviest mode again, as the later pages of one job.
    files.ResourceCursor() = CursorRecord{table.Tables(), heaviestEntry};
    CPrintModeConfig config("sorvalen.cfg", &files);
    config.SetPlanesInstalled(installed);
    CUberMaskCache cache;
    PrintJobParams job = PageSetUpJob(model, config.GetNativeVerticalResolution());
    job.maskCache = &cache;
    SetUpPage(config, job);
    const double cached = bench::Time([&] { bench::sink = SetUpPage(config, job) ? 1 : 0; }, 5);

    const double reference = bench::CopyTime(kReferenceBytes, 50);
    std::printf("computed modes of database 4: %d (%d refused)\n", modes, refused);
    std::printf("heaviest page set-up, masks generated (NameID %u): %.1f us (target 5000 us)\n",
                EntryKey(heaviestEntry), heaviest);
    std::printf("the same mode on a later page of the job (%zu masks cached): %.1f us\n", cache.Size(), cached);
    std::printf("reference, memcpy of 1 MiB: %.1f us\n", reference);
    std::printf("ratio fresh set-up / reference: %.2f\n", heaviest / reference);
    std::printf("ratio cached set-up / reference: %.2f\n", cached / reference);
    return modes == 0 ? 1 : 0;
}
