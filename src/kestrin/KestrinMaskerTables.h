// The fixed tables of the kestrin masker: one period of a raised cosine that
// shapes the shifted boundary, and the random sequence its boundary, overlap
// dither and fortification draw from.  Generated masks depend on both, so
// neither may change once masks have been printed with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrin_masker {

inline constexpr std::size_t kSineEntries = 128;
inline constexpr std::size_t kRandomEntries = 256;
inline constexpr std::uint8_t kRandomLargest = 251;

// Values 0 to 256 over one period, indexed 0 to 127.
const std::array<std::uint16_t, kSineEntries>& SineTable();
// Values 0 to 251; a user keeps its own running index, masked by 255.
const std::array<std::uint8_t, kRandomEntries>& RandomTable();

}  // namespace kestrin_masker
