// Kestrin's page set-up: planes 0 to 2 installed whatever the heads list, the
// pen map's values for pens 1 and 4 as the cutter's plane offsets, no job
// parameters, a 168 (1/2400 inch) top when the host sets no edge, planes
// starting 294 nozzle rows up, its 100-byte media speed record, and the
// raster-format key of four planes from its raster-format code.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/PageSetupRules.h"

class KestrinPageSetupRules : public CPageSetupRules {
public:
    // Nozzle row the planes' first-nozzle offsets are counted from.
    static constexpr std::int32_t kFirstNozzleRow = 294;

    std::array<std::int32_t, kPlanes> InstallPlanes(CPrintModeConfig& config, const PageSetup& setup) const override;
    bool OneDirection(const PageSetup& setup, const PageInfo& info) const override;
    void SetJobParams(PrintJobParams&, const PageSetup&, const PageInfo&, const ModelRecord&,
                      std::int32_t) const override {}
    std::int32_t DefaultVerticalOrigin() const override { return 168; }
    std::array<std::int32_t, kPlanes> AdvanceCounters(const CPrintModeConfig& config, const ModelRecord& model,
                                                      std::int32_t perNative) const override;
    MediaSpeedRecord DefaultMediaSpeed() const override;
    // The six-plane module's offsets less 4, but for byte 16.
    MediaSpeedBytes MediaBytes() const override {
        return {.byte53 = 49, .byte54 = 50, .byte57 = 53, .word58 = 54, .byte16 = 16, .word62 = 58,
                .byte52 = 48, .byte56 = 52, .nearbyTest = 51};
    }
    RasterFormatKey KeyOf(const RasterFormat& format) const override;

    // Media index of a page record's media kind (the frame always gives 101).
    static int MediaIndex(std::uint32_t kind);
};

const KestrinPageSetupRules& KestrinPageSetup();
