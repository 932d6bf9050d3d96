/*
 * Adapts the shared swath cutter to three pens and a page described by six integers, two of which
 * carry a pair of 16-bit values. The constructor unpacks that geometry into the base cutter's
 * inputs, and PackGeometry produces the same layout, so the two must change together. Pen values
 * become readable only after a raster format has been selected, while the pen temperature queries
 * depend on nothing but the print mode config.
 */
#include "dalmor/CDalmorSwathCutter.h"

#include "dalmor/DalmorPrintData.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {

SwathCutterInputs InputsOf(int variant, int media, int quality, const DalmorPageGeometry& g, int jobKind,
                           std::int32_t blackOffset, std::int32_t photoOffset, const ShinglerServices* services) {
    SwathCutterInputs inputs;
    inputs.variant = variant;
    inputs.media = media;
    inputs.quality = quality;
    inputs.jobKind = jobKind;
    // Both halves come back as 0 to 65535 without sign extension, so packed resolutions and
    // vertical edges must lie in that range.
    const auto high = [](std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) >> 16); };
    const auto low = [](std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) & 0xFFFF); };
    inputs.geometry = {low(g[1]), high(g[1]), g[2], g[0], g[3], g[4], high(g[5]), low(g[5])};
    // The indices match kBlackPen and kPhotoPen; the colour entry between them stays 0 because the
    // other two offsets are measured from that pen.
    inputs.planeOffsets = {blackOffset, 0, photoOffset, 0, 0, 0};
    inputs.services = services;
    return inputs;
}

}  // namespace

CDalmorSwathCutter::CDalmorSwathCutter(int variant, int media, int quality, const DalmorPageGeometry& geometry,
                                       int jobKind, std::int32_t blackOffset, std::int32_t photoOffset,
                                       CPrintModeConfig* config, const ShinglerServices* services)
    : CSwathCutter(InputsOf(variant, media, quality, geometry, jobKind, blackOffset, photoOffset, services), config,
                   DalmorEngineProfile()) {}

DalmorPageGeometry CDalmorSwathCutter::PackGeometry(std::int32_t horizontalResolution,
                                                    std::int32_t verticalResolution, std::int32_t length,
                                                    std::int32_t width, std::int32_t leftEdge, std::int32_t rightEdge,
                                                    std::int32_t topEdge, std::int32_t bottomEdge) {
    const auto pack = [](std::int32_t high, std::int32_t low) {
        // Masking the low half keeps a negative value from overwriting the high one. Vertical 600
        // with horizontal 300 gives 600 * 65536 + 300 = 39321900.
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) & 0xFFFF) << 16 |
                                         (static_cast<std::uint32_t>(low) & 0xFFFF));
    };
    return {width, pack(verticalResolution, horizontalResolution), length, leftEdge, rightEdge,
            pack(topEdge, bottomEdge)};
}

const SwathRasterFormat* CDalmorSwathCutter::SelectRasterFormat(const RasterFormatKey& key,
                                                                const RasterStoreInfo*& info) {
    const SwathRasterFormat* format = CSwathCutter::SelectRasterFormat(key, info);
    // A failed selection leaves the values of the previous format in place. The order here must
    // follow the pen constants, which PenValue uses as indices.
    if (format != nullptr) {
        penValues_ = {dalmor::BlackPresent(key), dalmor::ColourPresent(key), dalmor::PhotoPresent(key)};
    }
    return format;
}

int CDalmorSwathCutter::PenValue(int pen) const {
    const int value = penValues_[static_cast<std::size_t>(pen)];
    ZASSERT(value >= 0, 0, "not initialized");
    return value;
}

bool CDalmorSwathCutter::GetPenTempTable(PenTempTable& out) const {
    // Returning before the descriptor is built leaves the caller's table untouched.
    if (GetConfig() == nullptr) return false;
    const CPenTempDescriptor temperatures("", GetConfig()->GetDatFileSet());
    return temperatures.CopyTable(out);
}

bool CDalmorSwathCutter::GetPenTempLimits(PenTempLimits& out) const {
    if (GetConfig() == nullptr) return false;
    const CPenTempDescriptor temperatures("", GetConfig()->GetDatFileSet());
    return temperatures.CopyLimits(out);
}
