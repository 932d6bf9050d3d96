// Prints black and colour planes in one pass: a black element and a colour
// element whose sweeps are merged, colour pens first.
#pragma once

#include <memory>
#include <span>

#include "kestrin/CKestrinPrintColorElement.h"
#include "kestrin/CKestrinPrintKElement.h"

class CKestrinPrintKColorElement : public CKestrinPrintElement {
public:
    CKestrinPrintKColorElement(const KestrinPrintSetup& setup, const PenGroupSpec& black,
                               std::span<const PenGroupSpec> colourGroups, const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const override { return black_.Usable() && colour_.Usable(); }
    const CKestrinPrintKElement& Black() const { return black_; }
    const CKestrinPrintColorElement& Colour() const { return colour_; }

private:
    CKestrinPrintKElement black_;
    CKestrinPrintColorElement colour_;
    const CPrintModeConfig* config_;
};
