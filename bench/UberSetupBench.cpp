// Times the computed print modes' page set-up on one core, for every computed
// mode of database 4 with model 2's heads and the job page set-up gives: the
// descriptor over the database, the whole engine (passes, nozzles, advances,
// job parameters, memory plan), the state machine with its transition records
// and every shingler with its generated masks.  Every mode is timed twice:
// fresh, as the first page of a job, and as a later page of a job that set the
// mode up before (its masks from the job's cache).  Each figure is reported against a reference
// measured in the same run: a memcpy of 1 MiB.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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

// A job's first page: its cache starts empty and keeps the masks the page
// generates.
bool SetUpFirstPage(CPrintModeConfig& config, PrintJobParams job) {
    CUberMaskCache cache;
    job.maskCache = &cache;
    return SetUpPage(config, job);
}

// One mode's set-up: fresh (masks generated, as on a job's first page) and as
// a later page of a job whose cache holds the mode's masks.
struct ModeTimes {
    std::uint16_t nameId = 0;
    double fresh = 0;
    double later = 0;
    std::size_t masks = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // With a NameID, only that mode is set up over and over, fresh or as later
    // pages, for a profiler: bench_uber_setup NameID [pages] [later].
    const long onlyMode = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const long pages = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
    const bool laterPages = argc > 3 && std::string(argv[3]) == "later";
    DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
    const DatTable& table = files.PrimaryTable();
    const ModelRecord& model = OrvelEngineProfile().database->modelTable[kModel];
    std::vector<std::int32_t> seen;
    std::vector<ModeTimes> times;
    int refused = 0;
    const std::array<std::uint16_t, 6> installed{1, 1, 1, 0, 0, 0};
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::int32_t dotmap = SlotOffset(entry, 5);
        if (EntryKey(entry) == 0 || dotmap == kNoSubTable) continue;
        if (onlyMode != 0 && EntryKey(entry) != onlyMode) continue;
        if (std::find(seen.begin(), seen.end(), dotmap) != seen.end()) continue;
        seen.push_back(dotmap);
        files.ResourceCursor() = CursorRecord{table.Tables(), entry};
        CPrintModeConfig config("sorvalen.cfg", &files);
        config.SetPlanesInstalled(installed);
        const PrintJobParams fresh = PageSetUpJob(model, config.GetNativeVerticalResolution());
        if (!SetUpPage(config, fresh)) {
            ++refused;
            std::printf("refused: NameID %u\n", EntryKey(entry));
            continue;
        }
        CUberMaskCache cache;
        PrintJobParams later = fresh;
        later.maskCache = &cache;
        SetUpPage(config, later);
        if (onlyMode != 0) {
            for (long page = 0; page < pages; ++page) {
                bench::sink = (laterPages ? SetUpPage(config, later) : SetUpFirstPage(config, fresh)) ? 1 : 0;
            }
            return 0;
        }
        ModeTimes t;
        t.nameId = EntryKey(entry);
        t.fresh = bench::Time([&] { bench::sink = SetUpFirstPage(config, fresh) ? 1 : 0; }, 1);
        t.later = bench::Time([&] { bench::sink = SetUpPage(config, later) ? 1 : 0; }, 5);
        t.masks = cache.Size();
        times.push_back(t);
    }
    if (times.empty()) return 1;
    const double reference = bench::CopyTime(kReferenceBytes, 50);
    std::printf("NameID  fresh us  later page us  masks  fresh/ref  later/ref\n");
    for (const ModeTimes& t : times) {
        std::printf("%6u  %8.1f  %13.1f  %5zu  %9.2f  %9.2f\n", t.nameId, t.fresh, t.later, t.masks,
                    t.fresh / reference, t.later / reference);
    }
    const auto heaviest =
        *std::max_element(times.begin(), times.end(), [](const ModeTimes& a, const ModeTimes& b) { return a.fresh < b.fresh; });
    std::vector<double> fresh;
    for (const ModeTimes& t : times) fresh.push_back(t.fresh);
    std::nth_element(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(fresh.size() / 2), fresh.end());
    const double median = fresh[fresh.size() / 2];
    std::printf("computed modes of database 4: %zu (%d refused)\n", times.size(), refused);
    std::printf("heaviest page set-up, masks generated (NameID %u): %.1f us (target 5000 us)\n", heaviest.nameId,
                heaviest.fresh);
    std::printf("the same mode on a later page of the job (%zu masks cached): %.1f us\n", heaviest.masks,
                heaviest.later);
    std::printf("median page set-up, masks generated: %.1f us\n", median);
    std::printf("reference, memcpy of 1 MiB: %.1f us\n", reference);
    std::printf("ratio fresh set-up / reference: %.2f\n", heaviest.fresh / reference);
    std::printf("ratio cached set-up / reference: %.2f\n", heaviest.later / reference);
    std::printf("ratio median fresh set-up / reference: %.2f\n", median / reference);
    return 0;
}
