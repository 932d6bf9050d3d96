/*
 * Supplies the kestrin steps of page set-up, such as plane offsets, start counters, default media
 * speed and raster-format key. Each step works from its arguments and fixed values, and
 * KestrinPageSetup hands out one shared const instance.
 */
#include "kestrin/KestrinPageSetupRules.h"

#include "zemvi_encap/RasterFormat.h"
#include "zemvi_encap/swath_mgr/CSwathManager.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

namespace {

// The pen-map entries whose values the cutter takes as the offsets of planes
// 0 and 2.
constexpr int kFirstPenEntry = 1;
constexpr int kSecondPenEntry = 4;

// Raster planes giving key entries 0 to 2, by raster-format code; -1 leaves
// the entry zero.  Entry 3 is always zero.
std::array<int, 3> KeyPlanes(int code) {
    // Code 0 and codes above 6 take the default row, so an unknown code still yields a key.
    switch (code) {
        case 1: return {0, -1, 0};
        case 2: return {-1, -1, 6};
        case 3: return {1, 1, 1};
        case 4: return {0, 1, 0};
        case 5: return {-1, 1, 6};
        case 6: return {-1, 1, 4};
        default: return {0, 1, 4};
    }
}

}  // namespace

std::array<std::int32_t, CPageSetupRules::kPlanes> KestrinPageSetupRules::InstallPlanes(CPrintModeConfig& config,
                                                                                       const PageSetup& setup) const {
    config.SetPlanesInstalled(std::array<std::uint16_t, kPlanes>{1, 1, 1, 0, 0, 0});
    std::array<std::int32_t, kPlanes> offsets{};
    // Without a pen map all offsets stay 0; with one, plane 1 still stays 0.
    if (setup.penMap != nullptr) {
        offsets[0] = setup.penMap->GetEntry(kFirstPenEntry).second;
        offsets[2] = setup.penMap->GetEntry(kSecondPenEntry).second;
    }
    return offsets;
}

bool KestrinPageSetupRules::OneDirection(const PageSetup& setup, const PageInfo&) const {
    return !setup.penMapChanged && setup.mediaCode != 0;
}

// Plane 3 repeats plane 2.
std::array<std::int32_t, CPageSetupRules::kPlanes> KestrinPageSetupRules::AdvanceCounters(const CPrintModeConfig& config,
                                                                                         const ModelRecord&,
                                                                                         std::int32_t) const {
    // An offset of 300 gives 6 and one of 290 gives -4, so the result must stay signed.
    const auto row = [&](int plane) { return static_cast<std::int32_t>(config.GetPlaneNozzleOffset(plane)) - kFirstNozzleRow; };
    return {row(0), row(1), row(2), row(2), 0, 0};
}

MediaSpeedRecord KestrinPageSetupRules::DefaultMediaSpeed() const {
    MediaSpeedRecord record;
    // Cleared first, because the bytes not set below must read as 0.
    record.Bytes().fill(0);
    record.Set32(12, 1);
    record.Set32(16, 1);
    record.Set8(48, 4);
    record.Set8(49, 4);
    record.Set8(50, 4);
    record.Set8(51, 1);
    record.Set8(53, 2);
    record.Set8(54, 60);
    record.Set8(56, 2);
    record.Set8(57, 1);
    // Bytes 68 to 89, 22 in all.
    for (std::size_t pen = 68; pen < 90; ++pen) record.Set8(pen, 1);
    return record;
}

RasterFormatKey KestrinPageSetupRules::KeyOf(const RasterFormat& format) const {
    RasterFormatKey key{};
    const std::array<int, 3> planes = KeyPlanes(format.Code());
    // Each entry takes three words of the key. Code 2 maps to planes -1, -1 and 6, so words 0 to 5
    // stay zero and plane 6 fills words 6 to 8.
    for (std::size_t entry = 0; entry < planes.size(); ++entry) {
        const int id = planes[entry];
        // Tested before the resolutions are asked for, since the id may be -1 or lie past the
        // slots this format has.
        if (id < 0 || id >= format.Slots()) continue;
        const std::uint16_t x = format.GetPlaneXResolution(id);
        const std::uint16_t y = format.GetPlaneYResolution(id);
        // A plane the page never had leaves its entry empty.
        if (x == 0 && y == 0) continue;
        key[3 * entry] = x;
        key[3 * entry + 1] = y;
        // The 1 marks a filled entry; a skipped one keeps 0 here.
        key[3 * entry + 2] = 1;
    }
    return key;
}

int KestrinPageSetupRules::MediaIndex(std::uint32_t kind) {
    return CPageSetupRules::MediaIndex(static_cast<std::int32_t>(kind));
}

const KestrinPageSetupRules& KestrinPageSetup() {
    static const KestrinPageSetupRules rules;
    return rules;
}
