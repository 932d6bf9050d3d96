/*
 * Prints black alone through a pen printer configured once, at construction. Each Execute passes
 * the transition base's current value to the line selection, then turns the selected lines into a
 * sweep.
 */
#include "dalmor/CPrintKModElement.h"

namespace {

DalmorPenPrinterSetup BlackSetup(int mode, std::int32_t firstNozzle, std::int32_t lastNozzle,
                                 std::int32_t firingResolution, std::int32_t shingleType, std::int32_t carriageSpeed,
                                 std::int32_t direction) {
    DalmorPenPrinterSetup s;
    s.plane = 0;
    s.penKind = BlackPen;
    s.mode = mode;
    s.penIds = {0};
    s.carriageSpeed = carriageSpeed;
    // The one speed argument also caps the return, so callers cannot set the two apart.
    s.returnSpeedCap = carriageSpeed;
    s.direction = direction;
    s.spec.shingleType = shingleType;
    s.spec.firstNozzle = firstNozzle;
    s.spec.lastNozzle = lastNozzle;
    s.spec.firingResolution = firingResolution;
    return s;
}

}  // namespace

CPrintKModElement::CPrintKModElement(CModIndex* modIndex, std::span<const std::int32_t> shifts, int mode,
                                     std::int32_t firstNozzle, std::int32_t lastNozzle,
                                     std::int32_t firingResolution, std::int32_t shingleType,
                                     std::int32_t carriageSpeed, std::int32_t direction,
                                     const CPrintModeConfig* config)
    : CTableTransitionElement(modIndex, shifts),
      printer_(BlackSetup(mode, firstNozzle, lastNozzle, firingResolution, shingleType, carriageSpeed, direction),
               config) {}

std::unique_ptr<CSweep> CPrintKModElement::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) {
    // Set before the selection, so the caller has a status even when null is returned.
    status = GetStatus();
    CDalmorPenPrinter::Selection selection;
    // SelectLines fills the selection that MakeSweep consumes, so it must run first; when it
    // reports false, no sweep is made.
    if (!printer_.SelectLines(store, selection, GetCurrentValue())) return nullptr;
    return printer_.MakeSweep(cutter, store, selection);
}
