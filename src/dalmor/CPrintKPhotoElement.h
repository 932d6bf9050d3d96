// Black and photo in one sweep: the photo pens, then the black pen, where
// the black pen stands.
#pragma once

#include <memory>

#include "dalmor/CPrintCompositeElement.h"
#include "dalmor/CPrintSinglePenElement.h"

class CPrintKPhotoElement : public CPrintCompositeElement {
public:
    CPrintKPhotoElement(const DalmorPrintSetup& setup, const PenGroupSpec& black, const PenGroupSpec& photo,
                        const CPrintModeConfig* config)
        : CPrintCompositeElement(std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Black, setup, black, config),
                                 std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Photo, setup, photo, config),
                                 true, Position::First, config) {}
};
