// Prints the black plane with its one pen.
#pragma once

#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/penprntr.h"
#include "zemvi_encap/swath_mgr/swathcut/tabelem.h"

// What every print element takes from its record besides its pen groups.
struct PrintElementSetup {
    int mode = SelectNormal;
    std::int32_t carriageSpeed = 0;
    std::int32_t direction = 0;
    std::int32_t returnSpeedCap = 0;
    bool modifierFlag = false;
    std::int32_t value4 = 0;
};

class CPrintKElement : public CTableTransitionElement {
public:
    CPrintKElement(const PrintElementSetup& setup, const PenGroupSpec& black, CModIndex* modIndex,
                   std::span<const std::int32_t> speedTable, const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const { return printer_.Usable(); }
    const CPenPrinter& Printer() const { return printer_; }

private:
    CPenPrinter printer_;
    bool modifierFlag_;
};
