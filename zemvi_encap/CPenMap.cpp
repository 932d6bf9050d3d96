/*
 * Guards the pen table by index: a bad one reads zeros, and any valid set marks it changed.
 */
#include "zemvi_encap/CPenMap.h"

void CPenMap::SetEntry(int i, std::int16_t first, std::int16_t second) {
    if (i < 0 || i >= entries_) return;
    map_[static_cast<std::size_t>(i)] = {first, second};
    changed_ = true;
}

PenMapEntry CPenMap::GetEntry(int i) const {
    if (i < 0 || i >= entries_) return {};
    return map_[static_cast<std::size_t>(i)];
}
