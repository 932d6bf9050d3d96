// Prints the black plane with its one pen.
#pragma once

#include <memory>

#include "kestrin/CKestrinPenPrinter.h"
#include "kestrin/CKestrinPrintElement.h"

// Holds its printer by value, so the element is tied to one record for life and Usable can be
// asked right after construction.
class CKestrinPrintKElement : public CKestrinPrintElement {
public:
    CKestrinPrintKElement(const KestrinPrintSetup& setup, const PenGroupSpec& black, const CPrintModeConfig* config);
    // Sets status even when it returns null.
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) override;
    bool Usable() const override { return printer_.Usable(); }
    const CKestrinPenPrinter& Printer() const { return printer_; }

private:
    CKestrinPenPrinter printer_;
};
