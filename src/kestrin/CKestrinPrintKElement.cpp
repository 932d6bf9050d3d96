/*
 * Drives a single pen printer fixed to plane 0 and pen 0. The setup is put together once at
 * construction; each Execute then selects rows and makes a sweep from them.
 */
#include "kestrin/CKestrinPrintKElement.h"

namespace {

KestrinPenPrinterSetup BlackSetup(const KestrinPrintSetup& setup, const PenGroupSpec& black) {
    KestrinPenPrinterSetup s;
    s.plane = 0;
    s.mode = setup.mode;
    s.penIds = {0};
    s.carriageSpeed = setup.carriageSpeed;
    s.direction = setup.direction;
    s.returnSpeedCap = setup.returnSpeedCap;
    s.spec = black;
    return s;
}

}  // namespace

CKestrinPrintKElement::CKestrinPrintKElement(const KestrinPrintSetup& setup, const PenGroupSpec& black,
                                             const CPrintModeConfig* config)
    : printer_(BlackSetup(setup, black), config) {}

std::unique_ptr<CSweep> CKestrinPrintKElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                       int& status) {
    status = GetStatus();
    CKestrinPenPrinter::Selection selection;
    // Nothing to print gives a null sweep, which the combined black and colour element relies on
    // to pass colour through alone.
    if (!printer_.SelectLines(store, selection)) return nullptr;
    return printer_.MakeSweep(cutter, store, selection);
}
