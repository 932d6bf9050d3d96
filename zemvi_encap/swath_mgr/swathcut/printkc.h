// Prints black and colour planes in one pass: a black element and a colour
// element whose sweeps are merged, colour pens first.
#pragma once

#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/printclr.h"
#include "zemvi_encap/swath_mgr/swathcut/printk.h"

class CPrintKColorElement : public CTableTransitionElement {
public:
    CPrintKColorElement(const PrintElementSetup& setup, const PenGroupSpec& black,
                        std::span<const PenGroupSpec> colourGroups, CModIndex* modIndex,
                        std::span<const std::int32_t> speedTable, const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const { return black_.Usable() && colour_.Usable(); }
    const CPrintKElement& Black() const { return black_; }
    const CPrintColorElement& Colour() const { return colour_; }

private:
    CPrintKElement black_;
    CPrintColorElement colour_;
    const CPrintModeConfig* config_;
};
