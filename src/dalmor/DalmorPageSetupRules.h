// This module's page set-up in the swath manager: its own job set-up makes
// the configuration and the three-pen cutter and places the heads; the page
// record takes the print mode's media bytes, pen-temperature limits and
// temperatures; sweeps read media bytes 0, 3, 4 and word 8 of its media
// record; the raster-format key names its black, colour and photo pens.
#pragma once

#include "zemvi_encap/swath_mgr/PageSetupRules.h"

class DalmorPageSetupRules : public CPageSetupRules {
public:
    // The pen-map entries whose values are the black and the photo pen
    // offsets the cutter takes.
    static constexpr int kBlackOffsetEntry = 1;
    static constexpr int kPhotoOffsetEntry = 4;
    // The raster planes of the key's black, colour and photo pens.
    static constexpr int kBlackPlane = 0;
    static constexpr int kColourPlane = 1;
    static constexpr int kPhotoPlane = 4;

    bool MakesOwnEngine() const override { return true; }
    ModulePageEngine MakeEngine(const PageSetup& setup, DatFileSet& files, int variant,
                                std::uint16_t passVariant) const override;
    MediaSpeedRecord DefaultMediaSpeed() const override;
    // The media record's first bytes are media values, not a direction kind.
    MediaSpeedBytes MediaBytes() const override {
        MediaSpeedBytes bytes;
        bytes.byte52 = 0;
        bytes.byte56 = 4;
        bytes.nearbyTest = 3;
        bytes.directionWord = false;
        return bytes;
    }
    RasterFormatKey KeyOf(const RasterFormat& format) const override;
    const SwathRasterFormat* SelectRasterFormat(CSwathCutter& cutter, const RasterFormat& format,
                                                const RasterStoreInfo*& info) const override;
    std::uint32_t OneDirectionKind() const override { return 2; }
    // Colour and photo pens (slots 1 to 6) of four rows a nozzle take their
    // division from a pattern of four rows, chosen by the sweep position.
    std::optional<std::int32_t> BuiltInDivision(int slot, int rowsPerNozzle, std::uint8_t largestDivision,
                                                std::int32_t division, std::int32_t position) const override;
};

const DalmorPageSetupRules& DalmorPageSetup();
