// Runs two print elements and merges their sweeps into one: black with
// another group (the other group's pens first, black last), or colour with
// photo (colour first).  When only one of them prints, its sweep comes out
// as it is.
#pragma once

#include <memory>

#include "dalmor/CDalmorPrintElement.h"

class CPrintModeConfig;

class CPrintCompositeElement : public CDalmorPrintElement {
public:
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const override { return first_->Usable() && second_->Usable(); }
    const CDalmorPrintElement& First() const { return *first_; }
    const CDalmorPrintElement& Second() const { return *second_; }

protected:
    // Where the merged sweep stands: the smaller of the two positions with
    // the pen kind of the sweep there (the second's on a tie), or the first
    // (black) sweep's position and pen kind.
    enum class Position { Smaller, First };

    // `first` is the black element when `blackFirst`, else the colour one;
    // the merged sweep takes the first sweep's speeds, direction and flag.
    CPrintCompositeElement(std::unique_ptr<CDalmorPrintElement> first, std::unique_ptr<CDalmorPrintElement> second,
                           bool blackFirst, Position position, const CPrintModeConfig* config);

private:
    std::unique_ptr<CDalmorPrintElement> first_;
    std::unique_ptr<CDalmorPrintElement> second_;
    bool blackFirst_;
    Position position_;
    const CPrintModeConfig* config_;
};
