// Prints one pen group through one pen printer: the black pen, the three
// colour pens or the three photo pens.
#pragma once

#include <memory>

#include "dalmor/CDalmorPenPrinter.h"
#include "dalmor/CDalmorPrintElement.h"

class CPrintModeConfig;

enum class DalmorPenGroup { Black, Colour, Photo };

class CPrintSinglePenElement : public CDalmorPrintElement {
public:
    CPrintSinglePenElement(DalmorPenGroup group, const DalmorPrintSetup& setup, const PenGroupSpec& spec,
                           const CPrintModeConfig* config);
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const override { return printer_.Usable(); }
    const CDalmorPenPrinter& Printer() const { return printer_; }

    // The group's store plane, pen ids and pen kind.
    static DalmorPenPrinterSetup SetupOf(DalmorPenGroup group, const DalmorPrintSetup& setup,
                                         const PenGroupSpec& spec);

private:
    CDalmorPenPrinter printer_;
};
