// What every kestrin print element has besides running: it tells at set-up
// whether its record can be printed at all.  The elements take no speed
// table and no pass modifier.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

// The words a print element takes from its record besides its pen groups.
struct KestrinPrintSetup {
    int mode = 0;  // LineSelectMode of every group
    std::int32_t carriageSpeed = 0;
    std::int32_t direction = 0;
    std::int32_t returnSpeedCap = 0;
};

class CKestrinPrintElement : public CTransitionElement {
public:
    // False: a pen printer refused its record, and so is the element.
    virtual bool Usable() const = 0;
};
