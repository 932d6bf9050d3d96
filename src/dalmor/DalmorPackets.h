// The packets in which this module's stream differs from the shared layouts.
#pragma once

#include <cstdint>

#include "zemvi_encap/ZemviPackets.h"

namespace dalmor {

zemvi::Bytes Command11(std::uint16_t reference);
zemvi::Bytes JobStart(std::uint16_t reference, std::uint32_t jobId);
zemvi::Bytes LoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields);

}  // namespace dalmor
