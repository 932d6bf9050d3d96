/*
 * Turns a pen group into the settings of one pen printer and runs that printer for each sweep.
 * SetupOf is called from the constructor's initialiser, so the group is settled once and Execute
 * needs only the finished printer.
 */
#include "dalmor/CPrintSinglePenElement.h"

DalmorPenPrinterSetup CPrintSinglePenElement::SetupOf(DalmorPenGroup group, const DalmorPrintSetup& setup,
                                                      const PenGroupSpec& spec) {
    DalmorPenPrinterSetup s;
    switch (group) {
    // Pen ids run on across the groups, 0, then 1 to 3, then 4 to 6, so no two groups share a pen.
    case DalmorPenGroup::Black: s.plane = 0, s.penKind = BlackPen, s.penIds = {0}; break;
    case DalmorPenGroup::Colour: s.plane = 1, s.penKind = ColourPen, s.penIds = {1, 2, 3}; break;
    case DalmorPenGroup::Photo: s.plane = 2, s.penKind = PhotoPen, s.penIds = {4, 5, 6}; break;
    }
    s.mode = setup.mode;
    s.carriageSpeed = setup.carriageSpeed;
    s.returnSpeedCap = setup.returnSpeedCap;
    s.direction = setup.direction;
    s.spec = spec;
    return s;
}

CPrintSinglePenElement::CPrintSinglePenElement(DalmorPenGroup group, const DalmorPrintSetup& setup,
                                               const PenGroupSpec& spec, const CPrintModeConfig* config)
    : printer_(SetupOf(group, setup, spec), config) {}

std::unique_ptr<CSweep> CPrintSinglePenElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                        int& status) {
    // Status is written before any lines are selected, so the caller has it even when null comes
    // back.
    status = GetStatus();
    CDalmorPenPrinter::Selection selection;
    if (!printer_.SelectLines(store, selection, 0)) return nullptr;
    return printer_.MakeSweep(cutter, store, selection);
}
