// Times kestrin's firmware masker, record to packed mask as a Shingler entry
// gets it, on a small, a typical and the largest parameter set the masker's
// memory allows.  Each figure comes with a reference measured in the same
// run: a memcpy of the finished mask's bytes, so the ratio says what the
// work costs beyond touching the memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "kestrin/KestrinMasker.h"
#include "kestrin/MaskerRecord.h"

#include "bench/BenchTiming.h"

namespace {

using bench::CopyTime;
using bench::Time;
using bench::sink;

struct ParameterSet {
    const char* name;
    int passes, spacing, overlapRows, range, amplitude, shiftedOverlap, mexp, nexp, width, subSweeps;
    std::vector<std::uint16_t> drops;
    std::uint16_t fortification;
    std::vector<std::uint16_t> dead;
};

// A record for the set, in base-mask rows and columns; the screen spreads
// every cell's levels over the bands.
Bytes Record(const ParameterSet& s) {
    RecordSpec r;
    const int bands = s.passes - s.shiftedOverlap;
    r.sourcePasses = static_cast<std::uint16_t>(bands);
    r.screenRows = 4;
    r.screenColumns = 8;
    r.screen.clear();
    for (int k = 0; k < bands; ++k)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 8; ++j) r.screen.push_back(static_cast<std::uint8_t>((k + 3 * i + j) % bands));
    r.mexp = static_cast<std::uint16_t>(s.mexp);
    r.nexp = static_cast<std::uint16_t>(s.nexp);
    r.expRows = r.mexp;
    r.expColumns = r.nexp;
    r.expansionMask.clear();
    const int count = s.mexp * s.nexp;
    for (int e = 0; e < count; ++e) r.expansionMask.push_back(static_cast<std::uint32_t>((e * 3 + 1) % count));
    const int height = s.passes * s.spacing + s.overlapRows + s.range;
    r.passes = static_cast<std::uint16_t>(s.passes);
    r.height = static_cast<std::uint16_t>(height * s.mexp);
    r.width = static_cast<std::uint16_t>(s.width * s.nexp);
    r.range = static_cast<std::uint16_t>(s.range * s.mexp);
    r.amplitude = static_cast<std::uint16_t>(s.amplitude * s.mexp);
    r.divisor = 2;
    r.shiftedOverlap = static_cast<std::uint16_t>(s.shiftedOverlap);
    r.overlapRows = static_cast<std::uint16_t>(s.overlapRows * s.mexp);
    r.splitting = 2;
    r.bits = 3;
    r.drops = s.drops;
    r.fortification = s.fortification;
    r.penHeight = static_cast<std::uint16_t>(height * s.mexp + 4);
    r.firstNozzle = 3;
    r.replacement = s.dead.empty() ? 0 : 1;
    r.tableIndex = 0;
    r.deadCount = static_cast<std::uint16_t>(s.dead.size());
    r.deadNozzles = s.dead;
    r.firing = 2;
    r.subSweeps = static_cast<std::uint16_t>(s.subSweeps);
    r.subSweepNumber = 1;
    r.nozzleStep = 2;
    r.splitPeriod = 4;
    return r.Write();
}

}  // namespace

int main() {
    const ParameterSet sets[] = {
        {"small: 1 pass, 64 x 64", 1, 64, 0, 0, 0, 0, 1, 1, 64, 1, {1}, 0, {}},
        {"typical: 4 passes, 2 x 2 expansion, 128 x 216, overlap, shift, 2 sub-sweeps, fortified, 3 dead",
         4, 24, 4, 6, 3, 0, 2, 2, 64, 2, {1, 2, 4, 6}, 150, {17, 60, 133}},
        {"largest: 8 passes, 2 x 2, 256 x 540, shifted overlap, most of the memory budget", 8, 32, 4, 8, 4, 1, 2, 2, 128, 1,
         {1, 3, 6, 10, 14, 20}, 0, {40, 41}},
    };
    const DeadNozzleTable table{};
    const DeadNozzleTable* tables[10] = {&table};
    const PackFormat format{.type = 8, .subSweeps = 2, .align = 4};
    std::printf("kestrin masker, record to packed mask (one core)   per mask      reference memcpy   ratio\n");
    for (const auto& s : sets) {
        const Bytes record = Record(s);
        const auto check = KestrinMasker::Generate(DbView(record), tables, format);
        if (!check) {
            std::printf("%s: refused\n", s.name);
            return 1;
        }
        const double masker = Time([&] {
            const auto packed = KestrinMasker::Generate(DbView(record), tables, format);
            sink = packed->packed[0];
        }, 20);
        const double copy = CopyTime(std::size_t{check->rows} * check->columns, 200);
        std::printf("  %-96s\n  %48.1f us %15.2f us %9.0fx\n", s.name, masker, copy, masker / copy);
    }
    return 0;
}
