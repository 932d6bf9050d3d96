/*
 * Turns raw record views into the in-memory uber file. DecodeUberFile reads the general record,
 * then hands each non-empty plane view to DecodePlane, so a plane without a record stays a null
 * pointer. ExpandPlaneMask turns the packed plane sets into lists of plane numbers. Record sizes
 * must have been checked before, and the values are copied without judging them; the loader
 * refuses bad ones.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/uberfile.h"

#include <algorithm>
#include <bit>

namespace {

std::unique_ptr<UberFilePlane> DecodePlane(const DbView& r) {
    auto plane = std::make_unique<UberFilePlane>();
    const std::uint32_t penMask = r.U32(0) & uberrec::kSlotMask;
    plane->addressMode = r.U32(4);
    plane->nozzleRes = r.U16(8);
    plane->maxSwath = r.U16(10);
    plane->maskWidth = r.U16(12);
    plane->overlap = r.U16(14);
    plane->staggerLength = r.U16(16);
    plane->sineAmplitude = r.U16(18);
    plane->maskerFlags = r.U16(20);
    plane->margin = r.U16(22);
    plane->subSweepAdvance = r.U16(24);
    const std::uint8_t planeFlags = r.U8(26);
    plane->fullTaper = planeFlags & 1u;
    plane->linearTaper = planeFlags & 2u;
    plane->overloadPercent = r.U8(30);
    for (std::size_t i = 0; i < 4; ++i) plane->speedList[i] = r.U8(40 + i);
    // The count runs to the last non-zero speed, not to the first gap: 30, 0, 20, 0 gives 3. With
    // nothing after the first entry it stays at its default of 1.
    for (std::uint8_t i = 1; i < 4; ++i) {
        if (plane->speedList[i] != 0) plane->speedCount = static_cast<std::uint8_t>(i + 1);
    }
    plane->passes = r.U8(44);
    plane->subSweeps = r.U8(45);
    plane->slowSpeed = r.U8(46);
    plane->dropLevelCount = r.U8(47);
    // The record holds eight levels; a larger count is refused by the loader.
    const std::size_t levels = std::min<std::size_t>(plane->dropLevelCount, 8);
    for (std::size_t i = 0; i < levels; ++i) plane->levels[i] = r.U8(32 + i);
    plane->declaredPens.reserve(static_cast<std::size_t>(std::popcount(penMask)));
    for (int s = 0; s < 28; ++s) {
        if ((penMask >> s) & 1u) plane->declaredPens.push_back(s);
    }
    return plane;
}

}  // namespace

// Bits from 6 up are ignored, so a caller may pass a word whose higher bits belong to other sets.
std::uint8_t* ExpandPlaneMask(std::uint32_t mask, std::uint8_t* out) {
    for (std::uint8_t i = 0; i < uberrec::kPlanes; ++i) {
        if ((mask >> i) & 1u) *out++ = i;
    }
    return out;
}

std::unique_ptr<UberFile> DecodeUberFile(const DbView& g, const std::array<DbView, uberrec::kPlanes>& planes) {
    auto file = std::make_unique<UberFile>();
    for (auto& list : file->planeSets) list.fill(uberrec::kNoPlane);
    file->blackDataResX = g.U16(0);
    file->blackDataResY = g.U16(2);
    file->colorDataResX = g.U16(4);
    file->colorDataResY = g.U16(6);
    file->blackBitDepth = g.U8(8);
    file->colorBitDepth = g.U8(9);
    file->stateMachineKind = g.U8(10);
    file->generalPercent = g.U8(11);
    const std::uint32_t planeSetMasks = g.U32(12);
    const std::uint8_t flags = g.U8(16);
    file->units = g.U16(18);
    file->minAdvance = g.U16(20);
    file->nozzleReplacement = flags & 1u;
    file->overloadSide = flags & 4u;
    file->memoryOption = flags & 2u;
    file->depletion = flags & 8u;
    // Each set takes six bits of the word. Bits 0 and 2 set give 0, 2 and leave 6 in the other
    // four places, which ends the list for readers.
    for (std::size_t k = 0; k < 4; ++k) ExpandPlaneMask(planeSetMasks >> (6 * k), file->planeSets[k].data());
    for (std::size_t p = 0; p < planes.size(); ++p) {
        if (!planes[p].Empty()) file->planes[p] = DecodePlane(planes[p]);
    }
    return file;
}
