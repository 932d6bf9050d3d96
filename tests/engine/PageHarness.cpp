/*
 * Runs a print mode's state machine over a scripted page and judges what came out. PlayPage builds
 * the machine, feeds rows to the store band by band and drains the machine after each band; Record
 * copies every sweep into the page and then frees the rows that sweep finished. Masks are read
 * back to one byte a pixel and owned by the page, so the mask pointers of its pens hold as long as
 * the page does. CheckPage works out again, from those records, which nozzle and mask row printed
 * each data row.
 */
#include "PageHarness.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "MachineHost.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace {

// A mask that came packed only (generated masks carry no mask data): its
// first half read back as one byte a pixel, kept with the page.
const std::uint8_t* Unpacked(PlayedPage& page, const PenMaskRecord& record) {
    // A record without packed bytes gives null, which CheckPage reports as a pen printing without
    // a mask.
    if (record.firstHalf[0] == nullptr) return nullptr;
    const MaskShape shape{record.maskRows, record.maskColumns};
    const PackFormat format{static_cast<std::uint16_t>(1u << record.bitsPerLevelB), record.subSweeps,
                            record.lastValue};
    std::unique_ptr<std::uint8_t[]> bytes;
    if (UnpackMask({record.firstHalf[0], record.blockSize}, shape, format, bytes) == 0) return nullptr;
    // The page keeps the block through a shared_ptr, so its address stays the same when the vector
    // grows and the returned pointer holds.
    page.unpacked.emplace_back(std::move(bytes));
    return page.unpacked.back().get();
}

// A stored mask: its first set's rows (the header gives the bytes a row),
// read back as one byte a pixel, kept with the page.
const std::uint8_t* FromMaskSet(PlayedPage& page, const PenMaskRecord& record) {
    const std::uint8_t* set = record.maskSet;
    // Read byte by byte as little-endian, so 4, 0, 0, 0 is 4 whatever the host's byte order. The
    // cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
    const std::uint32_t bytesPerRow = set[4] | set[5] << 8 | set[6] << 16 | static_cast<std::uint32_t>(set[7]) << 24;
    auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(record.maskRows) * record.maskColumns);
    for (std::uint32_t r = 0; r < record.maskRows; ++r) {
        for (std::uint32_t c = 0; c < record.maskColumns; ++c) {
            // The rows start after the 16-byte header, leftmost pixel in the top bit. With 4 bytes
            // a row, row 1 column 10 is bit 5 of byte 16 + 4 + 1 = 21.
            bytes[r * record.maskColumns + c] = set[16 + r * bytesPerRow + c / 8] >> (7 - c % 8) & 1;
        }
    }
    page.unpacked.emplace_back(std::move(bytes));
    return page.unpacked.back().get();
}

void Record(PlayedPage& page, const CSweep& sweep, CRasterInputStore& store) {
    SweepInfo info;
    sweep.GetInfo(info);
    RecordedSweep r;
    r.position = info.position;
    r.carriageSpeed = info.carriageSpeed;
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        const SweepPen& pen = *info.pens[i];
        RecordedPen p;
        p.penId = pen.penId;
        p.range = pen.range;
        p.firstNozzle = pen.firstNozzle;
        p.lastNozzle = pen.lastNozzle;
        p.maskValue = pen.maskValue;
        if (pen.maskRecord != nullptr) {
            p.maskRows = pen.maskRecord->maskRows;
            p.maskColumns = pen.maskRecord->maskColumns;
            p.mask = pen.maskRecord->maskSet != nullptr ? FromMaskSet(page, *pen.maskRecord)
                                                        : Unpacked(page, *pen.maskRecord);
        }
        r.pens.push_back(p);
    }
    page.sweeps.push_back(r);
    // The rows the sweep finished leave the store, as the swath manager does.
    for (const LineRange& range : sweep.GetRanges()) {
        if (range.first <= range.last) store.FreeLines(range.plane, range);
    }
}

}  // namespace

PlayedPage PlayPage(CPrintModeConfig& config, const PagePlan& plan, std::uint32_t maskerMemory) {
    AssertRecorder checks;
    PlayedPage page;
    CPrintModeAbstraction abstraction(&config);
    CPrintModeFactory factory(&config);
    CMachineNode* first = nullptr;
    CMachineNode* second = nullptr;
    const int machine = abstraction.GetStateMachineNumber();
    std::vector<std::uint8_t> planeMap = abstraction.GetPlaneMap();
    std::vector<StoreInfoEntry> storeInfo = abstraction.GetStoreInfo();
    // The store marks the planes the mode prints installed, as page set-up
    // does before the machine is built.
    EngineStore store(config, planeMap, storeInfo);
    page.built = factory.BuildStateMachine(machine, first, second, abstraction, maskerMemory);
    if (!page.built) return page;
    // The pens start above the page: the black pen's last nozzle just above
    // location 0.
    const std::int32_t pitch0 = config.GetNativeVerticalResolution() / std::max<int>(config.GetPlaneNpi(0), 1);
    // With a pitch of 2 and 96 nozzles, top is -192: nozzle 0 stands there and nozzle 95 at -2, so
    // the first advance brings rows under the last nozzles.
    const std::int32_t top = -pitch0 * config.GetPlaneNozzleCount(0);
    // With head offsets, each plane's pen stands as far below the black pen
    // as its first nozzle sits on the head, as page set-up places them.
    std::array<std::int32_t, 6> counters{};
    for (int p = 0; p < 6; ++p) {
        counters[static_cast<std::size_t>(p)] = top + (plan.headOffsets ? config.GetPlaneNozzleOffset(p) : 0);
    }
    store->SetAdvanceCounters(counters);
    MachineHost host(*store, factory);
    page.rowStep = store->GetRowStep();
    CMachineNode* current = first;
    std::int32_t last = top;
    auto drain = [&] {
        while (current != nullptr) {
            // Checked before each request, so the page never holds more than maxSweeps sweeps.
            // Once the limit is reached, later bands are still stored but no longer drained.
            if (static_cast<int>(page.sweeps.size()) >= plan.maxSweeps) {
                page.runaway = true;
                return;
            }
            std::unique_ptr<CSweep> sweep = host.NextSweep(current);
            if (sweep == nullptr) return;
            // Read after the sweep came out, so an advance holds all the moves since the sweep
            // before. With the closing entry added after the last drain, the advances add up to
            // finalPosition minus top.
            const std::int32_t now = store->GetAdvanceCounter(0);
            page.advances.push_back(now - last);
            last = now;
            Record(page, *sweep, *store);
        }
    };
    int inBand = 0;
    for (const RowRun& run : plan.runs) {
        for (int r = 0; r < run.rows; ++r) {
            std::array<std::uint16_t, 6> values{};
            // Values go by place in the plane map.
            for (std::size_t i = 0; i + 1 < planeMap.size(); ++i) {
                // The map's last entry is its end mark and gets no value. With the map 0 1 2 3 6
                // and data in plane 2, values[2] becomes 1 and the others stay 0.
                values[i] = std::count(run.planes.begin(), run.planes.end(), planeMap[i]) != 0 ? 1 : 0;
            }
            static const char raster = 0;
            store->AddRaster(&raster, values);
            // A last band that is not full is left for the drain after the page end: of 20 rows in
            // bands of 16, the last 4 wait until then.
            if (++inBand == plan.bandRows) {
                drain();
                inBand = 0;
            }
        }
    }
    // Set before the last drain: until then the machine may wait for more rows instead of going to
    // its end.
    store->SetEndOfPage(1);
    drain();
    page.advances.push_back(store->GetAdvanceCounter(0) - last);
    page.finalPosition = store->GetAdvanceCounter(0);
    page.ended = current == nullptr;
    page.checks = checks.Messages();
    return page;
}

std::vector<std::string> CheckPage(const PlayedPage& page, const PagePlan& plan, CPrintModeConfig& config,
                                   int passes) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what) {
        if (faults.size() < 20) faults.push_back(what);
    };
    if (!page.built) return {"the machine was not built"};
    if (!page.ended) fault("the machine did not reach its end state at the page end");
    if (page.runaway) fault("the machine kept making sweeps");
    for (std::int32_t a : page.advances) {
        if (a < 0) fault("the paper moved back by " + std::to_string(-a));
    }
    const std::int32_t native = config.GetNativeVerticalResolution();
    // Data rows by plane, in page locations (rows at the plane's resolution).
    std::map<int, std::set<std::int32_t>> data;
    std::int32_t row = 0;
    const std::int32_t rowStep = page.rowStep;
    for (const RowRun& run : plan.runs) {
        // Blank rows move the location on too: at a row step of 2, 30 data rows and 150 blank ones
        // put the next run at 360.
        for (int r = 0; r < run.rows; ++r, row += rowStep) {
            for (int p : run.planes) data[p].insert(row);
        }
    }
    // Per pen and row: the passes that printed it, and each column's count.
    std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<int>> columns;
    std::map<std::pair<std::uint32_t, std::int32_t>, int> printed;
    for (const RecordedSweep& sweep : page.sweeps) {
        for (const RecordedPen& pen : sweep.pens) {
            const int plane = pen.range.plane;
            const std::int32_t pitch = native / std::max<int>(config.GetPlaneNpi(plane), 1);
            if (pen.mask == nullptr || pen.maskRows == 0) {
                fault("pen " + std::to_string(pen.penId) + " printed without a mask");
                continue;
            }
            for (std::int32_t y = pen.range.first; y <= pen.range.last; y += std::max(pen.range.step, 1)) {
                if (data[plane].count(y) == 0) continue;
                const std::int32_t penTop =
                    sweep.position + (plan.headOffsets ? config.GetPlaneNozzleOffset(plane) : 0);
                // Nozzles count from 0 here and from 1 in the record. With penTop -100 and a pitch
                // of 2, row 20 is under nozzle 60, number 61 in the record. A row outside the
                // pen's nozzles is reported and still counted.
                const std::int32_t nozzle = (y - penTop) / pitch;
                if (nozzle < static_cast<std::int32_t>(pen.firstNozzle) - 1 ||
                    nozzle > static_cast<std::int32_t>(pen.lastNozzle) - 1) {
                    fault("row " + std::to_string(y) + " printed outside nozzles " + std::to_string(pen.firstNozzle) +
                          ".." + std::to_string(pen.lastNozzle));
                }
                // maskValue shifts the mask against the nozzles and the remainder wraps it: nozzle
                // 60 with value 40 in a 96-row mask uses row 100 % 96 = 4.
                const std::uint32_t maskRow = static_cast<std::uint32_t>(nozzle + static_cast<std::int32_t>(pen.maskValue)) % pen.maskRows;
                auto& count = columns[{pen.penId, y}];
                count.resize(pen.maskColumns, 0);
                for (std::uint32_t c = 0; c < pen.maskColumns; ++c) count[c] += pen.mask[maskRow * pen.maskColumns + c] != 0;
                ++printed[{pen.penId, y}];
            }
        }
    }
    for (const auto& [plane, rows] : data) {
        std::array<std::uint32_t, 6> ids{};
        const int pens = config.GetPlanePens(plane, ids);
        for (int i = 0; i < pens; ++i) {
            // The loop goes over the data rows, not the sweeps, so a row that no sweep reached
            // shows up as printed 0 times.
            for (std::int32_t y : rows) {
                const auto key = std::make_pair(ids[static_cast<std::size_t>(i)], y);
                const int times = printed.count(key) != 0 ? printed.at(key) : 0;
                if (times != passes) {
                    std::ostringstream out;
                    out << "pen " << ids[static_cast<std::size_t>(i)] << " printed row " << y << " of plane " << plane
                        << " " << times << " times, not " << passes;
                    fault(out.str());
                    continue;
                }
                const auto& count = columns.at(key);
                // Summed over the passes, each column must be exactly 1; one mask used in two
                // passes would give 2 in the columns it fires and 0 in the others.
                if (std::any_of(count.begin(), count.end(), [](int n) { return n != 1; })) {
                    fault("pen " + std::to_string(ids[static_cast<std::size_t>(i)]) + " row " + std::to_string(y) +
                          ": the pass masks do not fire every pixel once");
                }
            }
        }
    }
    return faults;
}
