/*
 * Turns the raw bytes of a Features record into one FeaturesRecord shape, whichever layout they
 * come in. DecodeFeaturesRecord reads the two native resolutions that open every layout, hands the
 * rest to that layout's decoder, then checks the result plane by plane. It fills a local record
 * and copies it out only after the last check, so a refused record leaves the caller's one
 * unchanged.
 */
#include "zemvi_encap/swath_mgr/swathcut/features.h"

#include <array>

namespace {

// Each size is where the layout's last table ends: plane blocks up to 8 + 6 * 48 = 296 plus 4 rows
// of 24 bytes give 392; 4 + 4 * 36 = 148 plus 4 rows of 16 give 212. One test against it covers
// all the fixed offsets a decoder reads.
constexpr std::size_t kSixPlaneSize = 392;
constexpr std::size_t kFourPlaneSize = 212;
constexpr std::size_t kPenGroupSize = 16;

bool DecodeSixPlanes(const DbView& r, FeaturesRecord& out) {
    if (!r.Has(0, kSixPlaneSize)) return false;
    out.planeCount = 6;
    out.flags = r.U16(4);
    for (int p = 0; p < 6; ++p) {
        const std::size_t b = 8 + 48 * static_cast<std::size_t>(p);
        FeaturesPlane& plane = out.planes[static_cast<std::size_t>(p)];
        plane.nozzleCount = r.U16(b);
        plane.npi = r.U16(b + 2);
        plane.penPartitions = r.U16(b + 4);
        plane.nozzleOffset = r.U16(b + 6);
        plane.penCount = r.U16(b + 8);
        plane.resolution = r.U16(b + 10);
        plane.planeId = r.U8(b + 12);
        plane.columns = r.U8(b + 13);
        plane.addressModes = r.U8(b + 14);
        plane.linkedAddressModes = r.U8(b + 15);
        plane.linkedPlane = r.U8(b + 16);
        plane.auxValue = r.U16(b + 18);
        for (std::size_t i = 0; i < 6; ++i) plane.penIds[i] = r.U32(b + 24 + 4 * i);
        for (std::size_t row = 0; row < 4; ++row) {
            // The pen-set table is stored row by row with one 32-bit value per plane: row 1 of
            // plane 2 is at 296 + 24 + 8 = 328.
            out.penSets[row][static_cast<std::size_t>(p)] = r.U32(296 + 24 * row + 4 * static_cast<std::size_t>(p));
        }
    }
    return true;
}

bool DecodeFourPlanes(const DbView& r, FeaturesRecord& out) {
    if (!r.Has(0, kFourPlaneSize)) return false;
    out.planeCount = 4;
    for (int p = 0; p < 4; ++p) {
        const std::size_t b = 4 + 36 * static_cast<std::size_t>(p);
        // Fields this layout does not carry, such as nozzleCount and resolution, keep their
        // defaults, which is why the zero-resolution check at the end applies to six planes only.
        FeaturesPlane& plane = out.planes[static_cast<std::size_t>(p)];
        plane.npi = r.U16(b);
        plane.penPartitions = r.U16(b + 2);
        plane.nozzleOffset = r.U16(b + 4);
        plane.penCount = r.U16(b + 6);
        plane.planeId = r.U8(b + 8);
        for (std::size_t i = 0; i < 6; ++i) plane.penIds[i] = r.U32(b + 12 + 4 * i);
        for (std::size_t row = 0; row < 4; ++row) {
            out.penSets[row][static_cast<std::size_t>(p)] = r.U32(148 + 16 * row + 4 * static_cast<std::size_t>(p));
        }
    }
    return true;
}

bool DecodePenGroups(const DbView& r, FeaturesRecord& out) {
    if (!r.Has(0, kPenGroupSize)) return false;
    // Each pen group is one store plane (0 black, 1 colour, 2 photo), with
    // the group's nozzle pitch and partitions, and its fixed pens: black 0,
    // colour 1 to 3, photo 4 to 6.
    constexpr std::array<std::uint16_t, 3> kPens = {1, 3, 3};
    constexpr std::array<std::uint32_t, 3> kFirstPen = {0, 1, 4};
    out.planeCount = 3;
    for (std::size_t g = 0; g < 3; ++g) {
        out.groupNpi[g] = r.U16(4 + 2 * g);
        out.groupPenPartitions[g] = r.U16(10 + 2 * g);
        // Every group has pens, so one zero pitch or partition count refuses the whole record.
        if (out.groupNpi[g] == 0 || out.groupPenPartitions[g] == 0) return false;
        out.planes[g].npi = out.groupNpi[g];
        out.planes[g].penPartitions = out.groupPenPartitions[g];
        out.planes[g].planeId = static_cast<std::uint8_t>(g);
        out.planes[g].penCount = kPens[g];
        for (std::uint32_t i = 0; i < kPens[g]; ++i) out.planes[g].penIds[i] = kFirstPen[g] + i;
    }
    return true;
}

}  // namespace

bool DecodeFeaturesRecord(const DbView& record, FeaturesLayout layout, FeaturesRecord& out) {
    FeaturesRecord decoded;
    decoded.nativeHorizontalResolution = record.U16(0);
    decoded.nativeVerticalResolution = record.U16(2);
    const bool read = layout == FeaturesLayout::SixPlanes    ? DecodeSixPlanes(record, decoded)
                      : layout == FeaturesLayout::FourPlanes ? DecodeFourPlanes(record, decoded)
                                                             : DecodePenGroups(record, decoded);
    if (!read || decoded.nativeHorizontalResolution == 0 || decoded.nativeVerticalResolution == 0) return false;
    // Pen counts index the pen lists, and a pen's plane id and pen id index
    // per-plane and per-pen tables; nozzle pitch, partitions and resolution
    // divide wherever a plane has pens.
    for (int p = 0; p < decoded.planeCount; ++p) {
        const FeaturesPlane& plane = decoded.planes[static_cast<std::size_t>(p)];
        // Must come before the pen loop below, which would otherwise run past the six entries of
        // penIds.
        if (plane.penCount > FeaturesRecord::kMaxPensPerPlane) return false;
        // A plane without pens skips the remaining checks, so its zero pitch or default plane id 6
        // does not refuse the record.
        if (plane.penCount == 0) continue;
        if (plane.planeId >= decoded.planeCount) return false;
        for (std::size_t i = 0; i < plane.penCount; ++i) {
            if (plane.penIds[i] >= FeaturesRecord::kMaxPenIds) return false;
        }
        if (plane.npi == 0 || plane.penPartitions == 0) return false;
        if (layout == FeaturesLayout::SixPlanes && plane.resolution == 0) return false;
    }
    out = decoded;
    return true;
}
