// The packets in which this module's stream differs from the shared layouts.
#pragma once

#include <cstdint>

#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/SweepRecord.h"
#include "zemvi_encap/ZemviPackets.h"

namespace dalmor {

// What the load-sweep command takes besides the shared sweep values.
struct SweepExtent {
    bool fine = false;           // positions in 1/4800 inch, else 1/2400
    std::uint32_t leftByte = 0;  // the bands' data edges in bytes
    std::uint32_t rightByte = 0;
};

zemvi::Bytes Command11(std::uint16_t reference);
zemvi::Bytes JobStart(std::uint16_t reference, std::uint32_t jobId);
zemvi::Bytes LoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields);
// The slots a sweep's load command describes: present in the record and with
// data in the sweep's bands, so the plane bits name exactly the slots whose
// rows the sweep data holds.
std::uint32_t SlotsWithData(const SweepRecord& record, const CRasterBandList& bands);
// Command 3, header only: 37 + 29 n bytes (41 + 29 n in 1/4800 inch) for the
// n pens of `fields`; its data length is the fields' raw bytes.
zemvi::Bytes LoadSweep(std::uint16_t reference, const zemvi::LoadSweepFields& fields, const SweepExtent& extent);

}  // namespace dalmor
