// Colour and photo in one sweep: the colour pens, then the photo pens.
#pragma once

#include <memory>

#include "dalmor/CPrintCompositeElement.h"
#include "dalmor/CPrintSinglePenElement.h"

class CPrintCmyPhotoElement : public CPrintCompositeElement {
public:
    CPrintCmyPhotoElement(const DalmorPrintSetup& setup, const PenGroupSpec& colour, const PenGroupSpec& photo,
                          const CPrintModeConfig* config)
        : CPrintCompositeElement(
              std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Colour, setup, colour, config),
              std::make_unique<CPrintSinglePenElement>(DalmorPenGroup::Photo, setup, photo, config), false,
              Position::Smaller, config) {}
};
