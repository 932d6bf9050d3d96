// Times the computed print modes' page set-up on one core: the descriptor
// over the database, the uber file and the whole engine (passes, nozzles,
// advances, job parameters, memory plan) for every computed mode of database
// 4, with model 2's heads and the job page set-up gives.  The heaviest mode is
// reported against a reference measured in the same run: a memcpy of 1 MiB.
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
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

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

}  // namespace

int main() {
    DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
    const DatTable& table = files.PrimaryTable();
    const ModelRecord& model = OrvelEngineProfile().database->modelTable[kModel];
    std::vector<std::int32_t> seen;
    double heaviest = 0;
    std::uint16_t heaviestKey = 0;
    int modes = 0;
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        const std::int32_t dotmap = SlotOffset(entry, 5);
        if (EntryKey(entry) == 0 || dotmap == kNoSubTable) continue;
        if (std::find(seen.begin(), seen.end(), dotmap) != seen.end()) continue;
        seen.push_back(dotmap);
        ++modes;
        files.ResourceCursor() = CursorRecord{table.Tables(), entry};
        CPrintModeConfig config("sorvalen.cfg", &files);
        const std::array<std::uint16_t, 6> installed{1, 1, 1, 0, 0, 0};
        config.SetPlanesInstalled(installed);
        const PrintJobParams job = PageSetUpJob(model, config.GetNativeVerticalResolution());
        const DerivedPrintParams derived;
        const double us = bench::Time([&] {
            UPMD upmd("", &files);
            upmd.BuildEngine(&config, &job, &derived);
            bench::sink = static_cast<std::uint8_t>(upmd.GetStateMachineNumber());
        }, 50);
        if (us > heaviest) {
            heaviest = us;
            heaviestKey = EntryKey(entry);
        }
    }
    const double reference = bench::CopyTime(kReferenceBytes, 50);
    std::printf("computed modes of database 4: %d\n", modes);
    std::printf("heaviest set-up (NameID %u): %.1f us (target 5000 us)\n", heaviestKey, heaviest);
    std::printf("reference, memcpy of 1 MiB: %.1f us\n", reference);
    std::printf("ratio set-up / reference: %.2f\n", heaviest / reference);
    return modes == 0 ? 1 : 0;
}
