// Prints the black pen with its nozzle window moved down pass by pass: the
// shift of each pass comes from the element's table, chosen by the state
// machine's pass counter.
#pragma once

#include <memory>
#include <span>

#include "dalmor/CDalmorPenPrinter.h"
#include "zemvi_encap/swath_mgr/swathcut/tabelem.h"

class CPrintModeConfig;

class CPrintKModElement : public CTableTransitionElement {
public:
    static constexpr std::size_t kMaxShifts = 8;

    // The carriage speed also caps the return speed.
    CPrintKModElement(CModIndex* modIndex, std::span<const std::int32_t> shifts, int mode, std::int32_t firstNozzle,
                      std::int32_t lastNozzle, std::int32_t firingResolution, std::int32_t shingleType,
                      std::int32_t carriageSpeed, std::int32_t direction, const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const { return printer_.Usable(); }
    const CDalmorPenPrinter& Printer() const { return printer_; }

private:
    CDalmorPenPrinter printer_;
};
