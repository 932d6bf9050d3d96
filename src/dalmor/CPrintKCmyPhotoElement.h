// All three pens in one sweep: the colour and photo pens, then the black
// pen, where the black pen stands.
#pragma once

#include <memory>

#include "dalmor/CPrintCmyPhotoElement.h"
#include "dalmor/CPrintCompositeElement.h"
#include "dalmor/CPrintSinglePenElement.h"

class CPrintKCmyPhotoElement : public CPrintCompositeElement {
public:
    CPrintKCmyPhotoElement(const DalmorPrintSetup& setup, const PenGroupSpec& black, const PenGroupSpec& colour,
                           const PenGroupSpec& photo, const CPrintModeConfig* config)
        : CPrintCompositeElement(std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Black, setup, black, config),
                                 std::make_unique<CPrintCmyPhotoElement>(setup, colour, photo, config),
                                 true, Position::First, config) {}
};
