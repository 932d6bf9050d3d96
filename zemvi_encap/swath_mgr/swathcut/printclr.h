// Prints colour planes in up to three pen groups, one pen printer a plane;
// the planes that print in a pass are merged into one sweep.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/printk.h"

class CPrintColorElement : public CTableTransitionElement {
public:
    static constexpr int kColourPlanes = 5;

    // Groups are colour masks with their specs; planes not installed or in
    // no group get no printer.
    CPrintColorElement(const PrintElementSetup& setup, std::span<const PenGroupSpec> groups, CModIndex* modIndex,
                       std::span<const std::int32_t> speedTable, const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    // False when two groups name one plane or a printer cannot be used.
    bool Usable() const { return usable_; }
    const CPenPrinter* Printer(int plane) const;

private:
    std::array<std::unique_ptr<CPenPrinter>, kColourPlanes> printers_;
    const CPrintModeConfig* config_;
    bool modifierFlag_;
    std::int32_t value4_;
    bool usable_ = true;
};
