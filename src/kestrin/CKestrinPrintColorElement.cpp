/*
 * Runs up to three colour pen printers against one store and merges what they print. The
 * constructor splits the groups into planes and builds a printer for each, gathering one usable
 * flag on the way. Execute asks the printers in plane order, so the sweeps reach the merge in that
 * order too.
 */
#include "kestrin/CKestrinPrintColorElement.h"

#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CKestrinPrintColorElement::CKestrinPrintColorElement(const KestrinPrintSetup& setup,
                                                     std::span<const PenGroupSpec> groups,
                                                     const CPrintModeConfig* config)
    : config_(config) {
    for (const ColourPlaneGroup& plane : ColourPlaneGroups(groups, kColourPlanes, config_, usable_)) {
        KestrinPenPrinterSetup s;
        s.plane = plane.plane;
        s.mode = setup.mode;
        s.penIds = plane.penIds;
        s.carriageSpeed = setup.carriageSpeed;
        s.direction = setup.direction;
        s.returnSpeedCap = setup.returnSpeedCap;
        s.spec = plane.spec;
        auto printer = std::make_unique<CKestrinPenPrinter>(s, config);
        // One refused printer makes the whole element unusable, and later good ones cannot undo
        // it.
        usable_ = usable_ && printer->Usable();
        // Planes count from 1 and slots from 0: plane 3 goes to slot 2.
        printers_[static_cast<std::size_t>(plane.plane - 1)] = std::move(printer);
    }
}

const CKestrinPenPrinter* CKestrinPrintColorElement::Printer(int plane) const {
    return plane >= 1 && plane <= kColourPlanes ? printers_[static_cast<std::size_t>(plane - 1)].get() : nullptr;
}

std::unique_ptr<CSweep> CKestrinPrintColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                           int& status) {
    status = GetStatus();
    std::vector<std::unique_ptr<CSweep>> sweeps;
    for (auto& printer : printers_) {
        CKestrinPenPrinter::Selection selection;
        // A plane without a printer or without rows in this pass adds no sweep.
        if (printer == nullptr || !printer->SelectLines(store, selection)) continue;
        if (auto sweep = printer->MakeSweep(cutter, store, selection)) sweeps.push_back(std::move(sweep));
    }
    // The merged sweep moves as the last plane's.
    return MergePlaneSweeps(cutter, sweeps, config_, 0);
}
