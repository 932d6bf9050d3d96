// The Kestrin module's print mask: 32-bit geometry and no dot table.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/uber/prntmsk.h"

class CKestrinPrintMask : public PrintMaskCore<std::uint32_t> {
public:
    using PrintMaskCore::PrintMaskCore;

    // Frees the mask bytes; safe to call twice.
    void Release() { ReleaseMask(); }
};
