// Prints the colour planes 1 to 3 in up to three pen groups, one pen printer
// a plane; the planes that print in a pass are merged into one sweep.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "kestrin/CKestrinPenPrinter.h"
#include "kestrin/CKestrinPrintElement.h"

class CKestrinPrintColorElement : public CKestrinPrintElement {
public:
    static constexpr int kColourPlanes = 3;

    // Groups are colour masks (bit 0 plane 1) with their specs; planes not
    // installed or in no group get no printer.
    CKestrinPrintColorElement(const KestrinPrintSetup& setup, std::span<const PenGroupSpec> groups,
                              const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    // False when two groups name one plane or a printer cannot be used.
    bool Usable() const override { return usable_; }
    const CKestrinPenPrinter* Printer(int plane) const;

private:
    std::array<std::unique_ptr<CKestrinPenPrinter>, kColourPlanes> printers_;
    const CPrintModeConfig* config_;
    bool usable_ = true;
};
