#include "zemvi_encap/CSwathBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/wintypes.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/SweepEncodeJob.h"

namespace {
constexpr std::uint32_t kUnprintable = win::ERROR_INVALID_DATA;  // 13
constexpr std::uint32_t kPlaceUnits = 4800;  // the printer's positions, per inch
}  // namespace

void CSwathBuilder::Prepare(std::uint32_t width, std::uint32_t) { ring_.Prepare(width); }

std::int32_t CSwathBuilder::BuildSweep(SweepRecord& record, const CRasterBandList& bands) {
    SweepData& scratch = ring_.Scratch();
    SlotArray<std::uint32_t> rows{};
    masker_.BuildPlanes(bands, scratch, record, rows);
    const auto header = static_cast<std::size_t>(record.headerSize);
    record.rawBytes = static_cast<std::int32_t>(scratch.Used() - header);
    record.coded = 0;

    SweepEncodeJob job;
    job.planes = slots_;
    std::uint32_t smallest = UINT32_MAX;
    for (int i = 0; i < slots_; ++i) {
        if (rows[static_cast<std::size_t>(i)] != 0) {
            smallest = std::min<std::uint32_t>(smallest, record.dataHorizontalResolution[static_cast<std::size_t>(i)]);
        }
    }
    std::uint64_t groupWords = 0;
    for (int i = 0; i < slots_; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // A column group holds whole words of every pen only when each data
        // resolution is a multiple of the smallest, and the printer places
        // data in 1/4800 inch: any other resolution would lose or misplace
        // columns, so the mode cannot print the page.
        if (rows[s] != 0 && (record.dataHorizontalResolution[s] % smallest != 0 ||
                             kPlaceUnits % record.dataHorizontalResolution[s] != 0 ||
                             kPlaceUnits % record.dataVerticalResolution[s] != 0)) {
            throw CZeltException(kUnprintable);
        }
        job.streams[s] = 1;
        if (rows[s] == 0) continue;
        const std::uint32_t subSweeps = std::max<std::uint32_t>(record.subSweeps[s], 1);
        const std::uint32_t pitch = record.nozzlesPerInch[s] / subSweeps;
        // Rows coarser than the nozzle pitch are fired by several nozzle
        // rows each: one stream.
        const std::uint32_t streams = pitch != 0 ? record.dataVerticalResolution[s] / pitch : 0;
        job.rows[s] = rows[s];
        job.streams[s] = std::max<std::uint32_t>(streams, 1);
        job.blocksPerGroup[s] = record.dataHorizontalResolution[s] / smallest;
        groupWords += static_cast<std::uint64_t>(job.rows[s]) * job.blocksPerGroup[s];
    }
    job.dataWords = static_cast<std::uint32_t>(record.rawBytes / 4);
    job.columnGroups = groupWords != 0 ? static_cast<std::uint32_t>(job.dataWords / groupWords) : 0;
    job.input = reinterpret_cast<const std::uint32_t*>(scratch.Data() + header);

    SweepData& entry = ring_.WriteEntry();
    const std::size_t worst = MaxCodedBytes(job);
    entry.Reset(header + worst);
    std::copy_n(scratch.Data(), header, entry.Data());
    job.output = entry.Data() + header;
    job.outputCapacity = worst;
    EncodeSweepPlanes(job);
    record.codedBytes = static_cast<std::int32_t>(job.total);
    entry.SetUsed(header + job.total);
    ring_.CommitWrite();
    record.coded = 1;
    for (int i = 0; i < slots_; ++i) {
        record.streamOffset[static_cast<std::size_t>(i)] = job.planeOffset[static_cast<std::size_t>(i)];
    }
    return record.codedBytes;
}
