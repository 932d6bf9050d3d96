// Black and colour in one sweep: the colour pens, then the black pen.
#pragma once

#include <memory>

#include "dalmor/CPrintCompositeElement.h"
#include "dalmor/CPrintSinglePenElement.h"

class CPrintKCmyElement : public CPrintCompositeElement {
public:
    CPrintKCmyElement(const DalmorPrintSetup& setup, const PenGroupSpec& black, const PenGroupSpec& colour,
                      const CPrintModeConfig* config)
        : CPrintCompositeElement(
              std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Black, setup, black, config),
              std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Colour, setup, colour, config), true,
              Position::Smaller, config) {}
};
