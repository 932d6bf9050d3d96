/*
 * Prepares one pen printer for plane 0 and, on a pass, lets it pick its lines from the store and
 * turn them into a sweep at the speed the transition table currently gives.
 */
#include "zemvi_encap/swath_mgr/swathcut/printk.h"

namespace {

PenPrinterSetup BlackSetup(const PrintElementSetup& setup, const PenGroupSpec& black) {
    PenPrinterSetup s;
    s.plane = 0;
    s.mode = setup.mode;
    s.penIds = {0};
    s.carriageSpeed = setup.carriageSpeed;
    s.direction = setup.direction;
    s.spec = black;
    s.returnSpeedCap = setup.returnSpeedCap;
    s.value4 = 0;
    return s;
}

}  // namespace

CPrintKElement::CPrintKElement(const PrintElementSetup& setup, const PenGroupSpec& black, CModIndex* modIndex,
                               std::span<const std::int32_t> speedTable, const CPrintModeConfig* config)
    : CTableTransitionElement(modIndex, speedTable),
      printer_(BlackSetup(setup, black), modIndex, config),
      modifierFlag_(setup.modifierFlag) {}

std::unique_ptr<CSweep> CPrintKElement::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) {
    status = GetStatus();
    const std::int32_t speed = GetCurrentValue();
    CPenPrinter::Selection selection;
    // The status is already set here, so a pass with no lines to print still reports it alongside
    // the null sweep.
    if (!printer_.SelectLines(store, selection, modifierFlag_)) return nullptr;
    return printer_.MakeSweep(cutter, store, selection, modifierFlag_, speed);
}
